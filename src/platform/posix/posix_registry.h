// The file-backed registry store on POSIX (see posix_registry.cpp); the Plat* registry
// functions of the desktop backend forward here, as the headless backend's do when asked to.
#ifndef KV_POSIX_REGISTRY_H
#define KV_POSIX_REGISTRY_H

#include "platform/platform.h"

bool PosixRegOpenKey(const char* path, uint32_t access, PLATKEY* key);
bool PosixRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size);
bool PosixRegCreateKey(const char* path, uint32_t access, PLATKEY* key);
bool PosixRegSetValue(PLATKEY key, const char* name, const char* text);
bool PosixRegFlushKey(PLATKEY key);
void PosixRegCloseKey(PLATKEY key);
// For root: the store's folders down to the key at path, and the values there, belong to root
// and are written by nobody else. For any other user: true (the store is the user's own).
bool PosixRegTrusted(const char* path);
// The lock of the processes that change an installation: flock on "kvupdate.lock" in the
// store's folder, created when absent and never through a link.
PLATLOCK PosixLockUpdates();
void PosixUnlockUpdates();
bool PosixUpdatesLocked();

#endif
