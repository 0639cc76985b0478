// Build-time tool: turns the public keys a build takes packages from (PEM "PUBLIC KEY" files of
// P-256 keys) into C++: the points the platform's verifier takes, X then Y, 32 bytes each.
//
//   mkkeys OUTPUT.cpp [KEY.pem ...]     at most four keys; none makes a build that takes any
//                                       whole package
//
// A file that is not such a key, or a fifth key, ends the build with a message.
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string>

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
        // Read as the program reads a key given at run time (the Linux backend's own reader).
        PLATPUBLICKEY key;
        const PLATKEYRESULT read = PlatReadPublicKey(argv[k + 2], &key);
        if (read != PLAT_KEY_DONE) {
            fprintf(stderr, "mkkeys: %s %s\n", argv[k + 2],
                    read == PLAT_KEY_UNREADABLE ? "cannot be read" : "is not a PEM public key on the curve P-256");
            return 1;
        }
        const unsigned char* point = key.point;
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
