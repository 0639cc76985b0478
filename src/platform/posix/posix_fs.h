// POSIX file-system helpers shared by the desktop and headless backends. Each backend's
// Plat* file functions forward here; the headless backend puts its failure switches in front.
#ifndef KV_POSIX_FS_H
#define KV_POSIX_FS_H

#include "platform/platform.h"

bool PosixGetCurrentDirectory(char* buffer, size_t capacity);
PLATFIND PosixFindFirst(const char* pattern, char* name, size_t capacity);
bool PosixFindNext(PLATFIND search, char* name, size_t capacity);
void PosixFindClose(PLATFIND search);
bool PosixCloseFile(FILE* file);
PLATFOUND PosixFindPath(const char* path);
bool PosixSyncFile(FILE* file);
bool PosixFreeSpace(const char* path, uint64_t* bytes);
FILE* PosixOpenFile(const char* path, const char* mode);
bool PosixSameFolder(const char* a, const char* b);

// Names inside a folder, reached without links (see the PlatXxxIn calls).
PLATFOUND PosixFindIn(const char* folder, const char* name);
bool PosixLinkIn(const char* folder, const char* name);
bool PosixOtherNamesIn(const char* folder, const char* name);
FILE* PosixOpenIn(const char* folder, const char* name, const char* mode);
// The move puts its folders on the disk too unless syncFolder is false (the tests' double,
// whose files need not outlive the machine).
bool PosixMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace,
                 bool syncFolder = true);
bool PosixDeleteIn(const char* folder, const char* name);
bool PosixMakeWritableIn(const char* folder, const char* name);
bool PosixCopyPermissionsIn(const char* folder, const char* from, const char* to);
PLATFILEUSE PosixCheckReplaceableIn(const char* folder, const char* name);

bool PosixUtcNow(PLATTIME* now);

#endif
