// A run of bytes read from an open file through a caller's buffer, on its way to another file,
// a digest, or both.
#ifndef KV_BYTECOPY_H
#define KV_BYTECOPY_H

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads size bytes from the position of `from`, at most bufferSize at a time into buffer,
// writing each piece to `to` and adding it to `digest`, each when given. Stops at the first
// failure and returns false; *fault (when given) then says whose it was: 1 `from` ended early
// or could not be read, 0 `to` or the digest failed. On success *fault is left as it was.
bool CopyBytes(FILE* from, int64_t size, unsigned char* buffer, size_t bufferSize, FILE* to, PLATDIGEST* digest,
               unsigned char* fault);

#endif
