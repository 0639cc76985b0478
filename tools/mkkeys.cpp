// Build-time tool: turns the public keys a build takes packages from (PEM "PUBLIC KEY" files of
// P-256 keys) into C++: the points the platform's verifier takes, X then Y, 32 bytes each.
//
//   mkkeys OUTPUT.cpp [KEY.pem ...]     at most four keys; none makes a build that takes any
//                                       whole package
//
// A file that is not such a key, or a fifth key, ends the build with a message.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool PointOf(const char* path, unsigned char* point)
{
    FILE* file = fopen(path, "r");
    if (!file) {
        fprintf(stderr, "mkkeys: %s cannot be read\n", path);
        return false;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    fclose(file);
    char group[32] = "";
    size_t groupLength = 0, pointLength = 0;
    unsigned char uncompressed[65];
    const bool p256 =
        key && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
        EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength) == 1 &&
        strcmp(group, "prime256v1") == 0 &&
        EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed") == 1 &&
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, uncompressed, sizeof uncompressed,
                                        &pointLength) == 1 &&
        pointLength == sizeof uncompressed && uncompressed[0] == 0x04;
    EVP_PKEY_free(key);
    if (!p256) {
        fprintf(stderr, "mkkeys: %s is not a PEM public key on the curve P-256\n", path);
        return false;
    }
    memcpy(point, uncompressed + 1, 64);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mkkeys OUTPUT.cpp [KEY.pem ...]\n");
        return 2;
    }
    const int count = argc - 2;
    if (count > 4) {
        fprintf(stderr, "mkkeys: at most four keys, %d given\n", count);
        return 1;
    }
    std::string text = "// Made by mkkeys from the build's package keys; not to be edited.\n"
                       "#include \"engine/package.h\"\n\n"
                       "const PACKAGEKEYS BuildPackageKeys = {" + std::to_string(count) + ", {";
    for (int k = 0; k < count; ++k) {
        unsigned char point[64];
        if (!PointOf(argv[k + 2], point)) return 1;
        text += "\n    {{ // " + std::string(argv[k + 2]) + "\n     ";
        for (int i = 0; i < 64; ++i) {
            char byte[16];
            snprintf(byte, sizeof byte, "0x%02x,%s", point[i], i % 16 == 15 && i < 63 ? "\n     " : "");
            text += byte;
        }
        text += "}},";
    }
    text += "}};\n";
    FILE* out = fopen(argv[1], "w");
    if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) {
        fprintf(stderr, "mkkeys: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
