// POSIX file-system helpers shared by the desktop and headless backends. Each backend's
// Plat* file functions forward here; the headless backend puts its failure switches in front.
#ifndef KV_POSIX_FS_H
#define KV_POSIX_FS_H

#include "platform/platform.h"

bool PosixGetCurrentDirectory(char* buffer, size_t capacity);
bool PosixMakeWritable(const char* path);
bool PosixDeleteFile(const char* path);
// The moves put the folder on the disk too unless syncFolder is false (the tests' double,
// whose files need not outlive the machine).
bool PosixRenameFile(const char* from, const char* to, bool syncFolder = true);
bool PosixReplaceFile(const char* from, const char* to, bool syncFolder = true);
PLATFIND PosixFindFirst(const char* pattern, char* name, size_t capacity);
bool PosixFindNext(PLATFIND search, char* name, size_t capacity);
void PosixFindClose(PLATFIND search);
bool PosixCloseFile(FILE* file);
PLATFILEUSE PosixCheckReplaceable(const char* path);
PLATFOUND PosixFindPath(const char* path);
bool PosixSyncFile(FILE* file);
bool PosixSyncFolderOf(const char* path);
bool PosixCopyPermissions(const char* from, const char* to);
bool PosixFreeSpace(const char* path, uint64_t* bytes);
// fopen, with the mode "w+x": a new file, never through a link (see PlatOpenFile).
FILE* PosixOpenFile(const char* path, const char* mode);
bool PosixSameFolder(const char* a, const char* b);
bool PosixIsLink(const char* path);
bool PosixHasOtherNames(const char* path);

#endif
