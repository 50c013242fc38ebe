// The cipher against copying the same bytes, from 1 MB to 256 MB: into a buffer
// already in memory (the floor) and into a new one, as the cipher's result is;
// and the cipher of the same text in pieces, as an edit leaves it.
#include "cipher/Cipher.h"

#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

template <typename F>
double bestSeconds(F&& run)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void keep(const char* data)
{
    asm volatile("" : : "r"(data) : "memory");
}

} // namespace

int main()
{
    const Key key("a typed key of some length");
    const EventPump noPump = [] { return true; };
    std::printf("best of 5; ratios are times against a copy into a buffer already in memory\n");
    std::printf("%8s %12s %12s %12s %12s %12s %12s\n",
                "size",
                "warm copy",
                "new copy",
                "Encrypt",
                "Decrypt",
                "pumping",
                "in pieces");
    double firstEncrypt = 0;
    double lastEncrypt = 0;
    for (qsizetype mb : {1, 16, 64, 256}) {
        const qsizetype size = mb * 1024 * 1024;
        Text text(size, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32*>(text.data()), size / 4);
        Text warm(size, '\0');
        const double warmCopy = bestSeconds([&] {
            std::memcpy(warm.data(), text.constData(), size);
            keep(warm.constData());
        });
        const double newCopy = bestSeconds([&] {
            Text result(size, Qt::Uninitialized);
            std::memcpy(result.data(), text.constData(), size);
            keep(result.constData());
        });
        Text encrypted;
        const double encrypt = bestSeconds([&] { encrypted = EncryptText(text, key, noPump); });
        const double decrypt = bestSeconds([&] { keep(DecryptText(encrypted, key, noPump).constData()); });
        const double pumped = bestSeconds([&] { keep(EncryptText(text, key).constData()); });
        // A character typed in the middle: the text's halves around it.
        const Text typed("x");
        const TextPieces pieces(
            {{text.constData(), size / 2}, {typed.constData(), 1}, {text.constData() + size / 2, size / 2}}, {});
        const double inPieces = bestSeconds([&] { keep(EncryptText(pieces, key, noPump).constData()); });
        if (DecryptText(encrypted, key, noPump) != text
            || EncryptText(pieces, key, noPump) != EncryptText(pieces.toText(), key, noPump)) {
            std::printf("the round trip lost bytes at %lld MB\n", static_cast<long long>(mb));
            return 1;
        }
        std::printf("%5lld MB %9.2f ms %11.2fx %11.2fx %11.2fx %11.2fx %11.2fx\n",
                    static_cast<long long>(mb),
                    warmCopy * 1e3,
                    newCopy / warmCopy,
                    encrypt / warmCopy,
                    decrypt / warmCopy,
                    pumped / warmCopy,
                    inPieces / warmCopy);
        firstEncrypt = firstEncrypt == 0 ? encrypt / mb : firstEncrypt;
        lastEncrypt = encrypt / mb;
    }
    std::printf("Encrypt's time per MB at 256 MB is %.2f of that at 1 MB\n", lastEncrypt / firstEncrypt);
    return 0;
}
