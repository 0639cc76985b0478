#include "base/bytecopy.h"

bool CopyBytes(FILE* from, int64_t size, unsigned char* buffer, size_t bufferSize, FILE* to, PLATDIGEST* digest,
               unsigned char* fault)
{
    unsigned char whose = 0;
    // No room to read into: nothing can be copied (and the loop would never end).
    bool ok = size <= 0 || (buffer && bufferSize > 0);
    while (ok && size > 0) {
        const size_t chunk = size > static_cast<int64_t>(bufferSize) ? bufferSize : static_cast<size_t>(size);
        if (fread(buffer, 1, chunk, from) != chunk) {
            whose = 1;
            ok = false;
        } else if ((to && fwrite(buffer, 1, chunk, to) != chunk) || (digest && !PlatDigestAdd(digest, buffer, chunk))) {
            ok = false;
        }
        size -= static_cast<int64_t>(chunk);
    }
    if (!ok && fault) *fault = whose;
    return ok;
}
