// SHA-256, keys and ECDSA signatures on Linux: OpenSSL 3's libcrypto.
#include "platform/platform.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint32_t BEGUN = 0x4B564453u;  // marks a record that was begun and not yet ended

// The record holds the library's context; the library owns its memory, which Finish or End
// give back.
struct RECORD {
    uint32_t begun;
    EVP_MD_CTX* context;
};
static_assert(sizeof(RECORD) <= sizeof(PLATDIGEST::state), "the record fits");

RECORD* Of(PLATDIGEST* digest)
{
    return reinterpret_cast<RECORD*>(digest->state);
}

}  // namespace

bool PlatDigestBegin(PLATDIGEST* digest)
{
    if (!digest) return false;
    // Zeroing the whole record first leaves begun cleared, so a failure below leaves a record that
    // Add, Finish and End all refuse. A record still begun from before must be ended first, since
    // its context is not freed here.
    memset(digest, 0, sizeof *digest);
    RECORD* record = Of(digest);
    record->context = EVP_MD_CTX_new();
    if (!record->context) return false;
    // On a failed init the context is freed here, because begun stays unset and End would then
    // skip it.
    if (EVP_DigestInit_ex(record->context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(record->context);
        record->context = nullptr;
        return false;
    }
    record->begun = BEGUN;
    return true;
}

bool PlatDigestAdd(PLATDIGEST* digest, const void* bytes, size_t count)
{
    // A null pointer with a nonzero count is refused, while a null pointer with a zero count is
    // accepted as adding nothing.
    if (!digest || Of(digest)->begun != BEGUN || (!bytes && count)) return false;
    return count == 0 || EVP_DigestUpdate(Of(digest)->context, bytes, count) == 1;
}

void PlatDigestEnd(PLATDIGEST* digest)
{
    // Ending a record that was never begun, or was already ended, does nothing, so End after
    // Finish is harmless.
    if (!digest || Of(digest)->begun != BEGUN) return;
    EVP_MD_CTX_free(Of(digest)->context);
    Of(digest)->context = nullptr;
    Of(digest)->begun = 0;
}

bool PlatDigestFinish(PLATDIGEST* digest, unsigned char* out)
{
    if (!digest || !out || Of(digest)->begun != BEGUN) return false;
    unsigned int length = 0;
    // A result whose length is not PLAT_DIGEST_SIZE counts as a failure, even when the library
    // call returned 1.
    const bool finished = EVP_DigestFinal_ex(Of(digest)->context, out, &length) == 1 && length == PLAT_DIGEST_SIZE;
    // The context is freed whether or not finishing worked, so each begun record takes exactly one
    // Finish or End.
    PlatDigestEnd(digest);
    return finished;
}

// ---- Keys and signatures ----

namespace {

// Whether key is an EC key on P-256; its point then into out.
bool PointOf(EVP_PKEY* key, PLATPUBLICKEY* out)
{
    char group[32] = "";
    size_t groupLength = 0;
    unsigned char point[1 + PLAT_POINT_SIZE];
    size_t pointLength = 0;
    // A null key, a key of another type, or any curve but P-256 returns false with out left
    // untouched.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC ||
        EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength) != 1 ||
        strcmp(group, "prime256v1") != 0)
        return false;
    // The uncompressed form: 0x04, X, Y.
    if (EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed") != 1 ||
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointLength) != 1 ||
        pointLength != sizeof point || point[0] != 0x04)
        return false;
    // The 0x04 prefix is dropped, so out gets X followed by Y, PLAT_POINT_SIZE bytes in all.
    memcpy(out->point, point + 1, PLAT_POINT_SIZE);
    return true;
}

// The library's key for a point, or null when it is no point of P-256.
EVP_PKEY* KeyOf(const PLATPUBLICKEY* key)
{
    // This rebuilds the uncompressed encoding that PointOf stripped, so a point taken from PointOf
    // round-trips through here.
    unsigned char point[1 + PLAT_POINT_SIZE];
    point[0] = 0x04;
    memcpy(point + 1, key->point, PLAT_POINT_SIZE);
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context) != 1 ||
        EVP_PKEY_fromdata(context, &made, EVP_PKEY_PUBLIC_KEY, params) != 1)
        made = nullptr;
    // Any failure leaves made null, and the context is freed either way; the caller owns and must
    // free the returned key.
    EVP_PKEY_CTX_free(context);
    return made;
}

// Opens an existing plain file for reading, never through a link at its name.
FILE* OpenKeyFile(const char* path)
{
    if (!path) return nullptr;
    // O_NONBLOCK keeps open from stalling on a FIFO placed at the name. Once fstat shows a plain
    // file, setting the flags to 0 restores ordinary blocking reads.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    // If fdopen fails it does not own the descriptor, so it is closed here; on success fclose
    // closes both.
    if (!file) close(fd);
    return file;
}

// Creates a new file with the mode, never through a link, and writes the key to it.
bool WriteNewKeyFile(const char* path, mode_t mode, EVP_PKEY* key, bool privateKey)
{
    // O_EXCL with O_CREAT refuses any existing name, a dangling link included, so a key never
    // overwrites anything.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode itself, whatever the process's umask.
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (!file) {
        close(fd);
        // The file just created is removed, so a failed setup leaves no empty key file behind.
        unlink(path);
        return false;
    }
    const bool written = privateKey ? PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                                    : PEM_write_PUBKEY(file, key) == 1;
    // fsync puts the key on disk before success is reported; any failed step unlinks the partial
    // file below.
    const bool synced = written && fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = fclose(file) == 0;
    if (written && synced && closed) return true;
    unlink(path);
    return false;
}

bool Exists(const char* path)
{
    struct stat st;
    // Any lstat error other than ENOENT, such as EACCES, counts as existing, so a path whose state
    // is uncertain is never written.
    return lstat(path, &st) == 0 || errno != ENOENT;
}

}  // namespace

PLATKEYRESULT PlatReadPublicKey(const char* path, PLATPUBLICKEY* key)
{
    if (!key) return PLAT_KEY_WRONG;
    memset(key, 0, sizeof *key);
    FILE* file = OpenKeyFile(path);
    if (!file) return PLAT_KEY_UNREADABLE;
    // An unparseable file gives null, which PointOf refuses, so it comes out as PLAT_KEY_WRONG
    // rather than UNREADABLE.
    EVP_PKEY* read = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    fclose(file);
    const bool p256 = PointOf(read, key);
    EVP_PKEY_free(read);
    if (!p256) memset(key, 0, sizeof *key);
    return p256 ? PLAT_KEY_DONE : PLAT_KEY_WRONG;
}

bool PlatVerifyDigest(const PLATPUBLICKEY* key, const unsigned char* digest, const unsigned char* signature,
                      size_t length)
{
    if (!key || !digest || !signature || length == 0 || length > PLAT_SIGNATURE_LIMIT) return false;
    EVP_PKEY* publicKey = KeyOf(key);
    if (!publicKey) return false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
    // Verification takes the precomputed digest, not the message; setting SHA-256 as the signature
    // digest tells the library what those bytes are. Only a return of 1 counts as valid.
    const bool verified = context && EVP_PKEY_verify_init(context) == 1 &&
                          EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
                          EVP_PKEY_verify(context, signature, length, digest, PLAT_DIGEST_SIZE) == 1;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(publicKey);
    return verified;
}

PLATKEYRESULT PlatLoadSigner(const char* path, PLATSIGNER* signer)
{
    if (!signer) return PLAT_KEY_WRONG;
    memset(signer, 0, sizeof *signer);
    FILE* file = OpenKeyFile(path);
    if (!file) return PLAT_KEY_UNREADABLE;
    // A key protected by a passphrase is not asked for one: it counts as the wrong kind.
    static char noPassphrase[] = "";
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, noPassphrase);
    fclose(file);
    // The public point comes from the private key itself. On failure the signer is zeroed again,
    // so no partial point is left.
    if (!PointOf(key, &signer->publicKey)) {
        EVP_PKEY_free(key);
        memset(signer, 0, sizeof *signer);
        return PLAT_KEY_WRONG;
    }
    // The signer owns the key from here until PlatReleaseSigner frees it.
    signer->key = key;
    return PLAT_KEY_DONE;
}

bool PlatSignDigest(const PLATSIGNER* signer, const unsigned char* digest, unsigned char* signature, size_t* length)
{
    if (!signer || !signer->key || !digest || !signature || !length) return false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(signer->key), nullptr);
    size_t room = PLAT_SIGNATURE_LIMIT;
    // The first sign call, with a null buffer, only asks for the maximum size. Checking it against
    // PLAT_SIGNATURE_LIMIT keeps the second call within the caller's buffer, and that call sets
    // room to the actual DER length, which can be shorter.
    const bool signedDigest = context && EVP_PKEY_sign_init(context) == 1 &&
                              EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
                              EVP_PKEY_sign(context, nullptr, &room, digest, PLAT_DIGEST_SIZE) == 1 &&
                              room <= PLAT_SIGNATURE_LIMIT &&
                              EVP_PKEY_sign(context, signature, &room, digest, PLAT_DIGEST_SIZE) == 1;
    EVP_PKEY_CTX_free(context);
    if (signedDigest) *length = room;
    return signedDigest;
}

void PlatReleaseSigner(PLATSIGNER* signer)
{
    if (!signer) return;
    EVP_PKEY_free(static_cast<EVP_PKEY*>(signer->key));
    // Zeroing leaves key null, so a later sign is refused and a second release frees nothing.
    memset(signer, 0, sizeof *signer);
}

PLATKEYRESULT PlatMakeKeyPair(const char* privatePath, const char* publicPath, PLATPUBLICKEY* key)
{
    if (!privatePath || !publicPath || !key) return PLAT_KEY_UNREADABLE;
    memset(key, 0, sizeof *key);
    // The early check avoids generating a key for nothing; O_EXCL in WriteNewKeyFile still catches
    // a name created in between.
    if (Exists(privatePath) || Exists(publicPath)) return PLAT_KEY_EXISTS;
    EVP_PKEY* made = EVP_EC_gen("P-256");
    if (!made || !PointOf(made, key)) {
        EVP_PKEY_free(made);
        return PLAT_KEY_UNREADABLE;
    }
    PLATKEYRESULT result = PLAT_KEY_DONE;
    // The private key is owner read-write only, while the public key below is also readable by
    // group and others.
    if (!WriteNewKeyFile(privatePath, S_IRUSR | S_IWUSR, made, true)) {
        // If the name appeared after the check, EXISTS is reported; a write that failed and was
        // unlinked reports UNREADABLE.
        result = Exists(privatePath) ? PLAT_KEY_EXISTS : PLAT_KEY_UNREADABLE;
    } else if (!WriteNewKeyFile(publicPath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, made, false)) {
        // The private file is removed so that a failed public write leaves neither half of the
        // pair.
        unlink(privatePath);
        result = PLAT_KEY_UNREADABLE;
    }
    EVP_PKEY_free(made);
    // The key is zeroed on failure, so callers never see a point whose files were not both
    // written.
    if (result != PLAT_KEY_DONE) memset(key, 0, sizeof *key);
    return result;
}
