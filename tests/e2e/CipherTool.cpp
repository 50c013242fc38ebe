// Enciphers or deciphers standard input with a key, for the end-to-end test to
// know the bytes the program must write: CipherTool encrypt|decrypt KEY.
#include "cipher/Cipher.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: %s encrypt|decrypt KEY < text > result\n", argv[0]);
        return 2;
    }
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const Text text(input.data(), qsizetype(input.size()));
    const Key key(argv[2]);
    const auto noPump = [] { return true; };
    const Text result
        = std::strcmp(argv[1], "encrypt") == 0 ? EncryptText(text, key, noPump) : DecryptText(text, key, noPump);
    std::fwrite(result.constData(), 1, size_t(result.size()), stdout);
    return 0;
}
