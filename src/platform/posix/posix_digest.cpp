// SHA-256 on Linux: nettle's, a plain structure with no memory of its own.
#include "platform/platform.h"

#include <nettle/sha2.h>

#include <cstring>

static_assert(sizeof(sha256_ctx) + 8 <= sizeof(PLATDIGEST::state), "a nettle context fits the record");

namespace {

const uint32_t BEGUN = 0x4B564453u;  // marks a record that was begun and not yet ended

struct RECORD {
    uint32_t begun;
    sha256_ctx context;
};

RECORD* Of(PLATDIGEST* digest)
{
    return reinterpret_cast<RECORD*>(digest->state);
}

}  // namespace

bool PlatDigestBegin(PLATDIGEST* digest)
{
    if (!digest) return false;
    RECORD* record = Of(digest);
    memset(digest, 0, sizeof *digest);
    sha256_init(&record->context);
    record->begun = BEGUN;
    return true;
}

bool PlatDigestAdd(PLATDIGEST* digest, const void* bytes, size_t count)
{
    if (!digest || Of(digest)->begun != BEGUN || (!bytes && count)) return false;
    if (count) sha256_update(&Of(digest)->context, count, static_cast<const uint8_t*>(bytes));
    return true;
}

bool PlatDigestFinish(PLATDIGEST* digest, unsigned char* out)
{
    if (!digest || !out || Of(digest)->begun != BEGUN) return false;
    sha256_digest(&Of(digest)->context, PLAT_DIGEST_SIZE, out);
    Of(digest)->begun = 0;
    return true;
}

void PlatDigestEnd(PLATDIGEST* digest)
{
    if (digest) Of(digest)->begun = 0;
}
