// The cipher against copying the same bytes, from 1 MB to 256 MB: into a buffer
// already in memory (the floor) and into a new one, as the cipher's result is;
// and the cipher of the same text in pieces, as an edit leaves it.
#include "cipher/Cipher.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The first run of a size has no result of that size freed before it to reuse.
struct Seconds
{
    double first;
    double median;
};

template <typename F>
Seconds timesOf(F&& run)
{
    std::array<double, 5> times;
    for (double& time : times) {
        const auto start = std::chrono::steady_clock::now();
        run();
        time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    return {first, times[times.size() / 2]};
}

template <typename F>
double medianSeconds(F&& run)
{
    return timesOf(run).median;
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
    std::printf(
        "medians of 5, the first runs included; ratios are times against a copy into a buffer already in memory;\n"
        "the first Encrypt of a size is its first run, before any other of that size has freed its result\n");
    std::printf("%8s %12s %12s %12s %14s %12s %12s %12s\n",
                "size",
                "warm copy",
                "new copy",
                "Encrypt",
                "first Encrypt",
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
        const double warmCopy = medianSeconds([&] {
            std::memcpy(warm.data(), text.constData(), size);
            keep(warm.constData());
        });
        Text encrypted;
        const Seconds encrypt = timesOf([&] { encrypted = EncryptText(text, key, noPump); });
        const double newCopy = medianSeconds([&] {
            Text result(size, Qt::Uninitialized);
            std::memcpy(result.data(), text.constData(), size);
            keep(result.constData());
        });
        const double decrypt = medianSeconds([&] { keep(DecryptText(encrypted, key, noPump).constData()); });
        const double pumped = medianSeconds([&] { keep(EncryptText(text, key).constData()); });
        // A character typed in the middle: the text's halves around it.
        const Text typed("x");
        const TextPieces pieces(
            {{text.constData(), size / 2}, {typed.constData(), 1}, {text.constData() + size / 2, size / 2}}, {});
        const double inPieces = medianSeconds([&] { keep(EncryptText(pieces, key, noPump).constData()); });
        if (DecryptText(encrypted, key, noPump) != text
            || EncryptText(pieces, key, noPump) != EncryptText(pieces.toText(), key, noPump)) {
            std::printf("the round trip lost bytes at %lld MB\n", static_cast<long long>(mb));
            return 1;
        }
        std::printf("%5lld MB %9.2f ms %11.2fx %11.2fx %13.2fx %11.2fx %11.2fx %11.2fx\n",
                    static_cast<long long>(mb),
                    warmCopy * 1e3,
                    newCopy / warmCopy,
                    encrypt.median / warmCopy,
                    encrypt.first / warmCopy,
                    decrypt / warmCopy,
                    pumped / warmCopy,
                    inPieces / warmCopy);
        firstEncrypt = firstEncrypt == 0 ? encrypt.median / mb : firstEncrypt;
        lastEncrypt = encrypt.median / mb;
    }
    std::printf("Encrypt's time per MB at 256 MB is %.2f of that at 1 MB\n", lastEncrypt / firstEncrypt);
    return 0;
}
