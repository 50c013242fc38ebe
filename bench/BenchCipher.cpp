// The cipher against copying the same bytes, from 1 MB to 256 MB: into a buffer
// already in memory (the floor) and into a new one, as the cipher's result is;
// and the cipher of the same text in pieces, as an edit leaves it.
#include "bench/Median.h"
#include "cipher/Cipher.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Times the cipher in memory, without files or windows, and sets each figure against a copy of the
// same bytes into a warm buffer. One helper times a single run, the other takes the median of
// five, and keep() stops the compiler from dropping work whose result goes unused. The order
// within a size matters, as the first Encrypt must come before runs that free blocks of that size.
// After its timings each size is checked for correct bytes, and a mismatch ends the program with 1
// before that size's row is printed.
template <typename F>
double secondsOf(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double medianSeconds(F&& run)
{
    std::array<double, 5> times;
    for (double& time : times) {
        time = secondsOf(run);
    }
    return Median(times);
}

// The empty asm emits no instruction, but tells the compiler that the pointer and all memory may
// be read here, so the bytes must really have been written.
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
        "the first Encrypt of a size is one run before any other of that size\n");
    std::printf("%8s %12s %12s %12s %14s %12s %12s %12s\n",
                "size",
                "warm copy",
                "new copy",
                "Encrypt",
                "first Encrypt",
                "Decrypt",
                "pumping",
                "in pieces");
    double perMBAtFirstSize = 0;
    double perMBAtLastSize = 0;
    for (qsizetype mb : {1, 16, 64, 256}) {
        const qsizetype size = mb * 1024 * 1024;
        Text text(size, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32*>(text.data()), size / 4);
        // Filling it with zeros touches every page, so that the timed copies meet no first-use
        // page faults.
        Text warm(size, '\0');
        const double warmCopy = medianSeconds([&] {
            std::memcpy(warm.data(), text.constData(), size);
            keep(warm.constData());
        });
        // Before any other run of this size has freed memory that its result could reuse.
        const double firstEncrypt = secondsOf([&] { keep(EncryptText(text, key, noPump).constData()); });
        // Allocating and freeing the buffer are inside the timing, unlike in the warm copy.
        const double newCopy = medianSeconds([&] {
            Text result(size, Qt::Uninitialized);
            std::memcpy(result.data(), text.constData(), size);
            keep(result.constData());
        });
        Text encrypted;
        // Keeps the result for the Decrypt runs and the check below. From the second run on, the
        // assignment also releases the previous result within the timing.
        const double encrypt = medianSeconds([&] { encrypted = EncryptText(text, key, noPump); });
        const double decrypt = medianSeconds([&] { keep(DecryptText(encrypted, key, noPump).constData()); });
        // Leaves out noPump, so the default pump runs; the gap to the Encrypt column is its cost.
        const double pumped = medianSeconds([&] { keep(EncryptText(text, key).constData()); });
        // A character typed in the middle: the text's halves around it.
        const Text typed("x");
        // The pieces point into text and typed, which must stay alive and unchanged. At 1 MB they
        // are 524,288 + 1 + 524,288 bytes, one more than the text.
        const TextPieces pieces(
            {{text.constData(), size / 2}, {typed.constData(), 1}, {text.constData() + size / 2, size / 2}}, {});
        const double inPieces = medianSeconds([&] { keep(EncryptText(pieces, key, noPump).constData()); });
        // Pieces must give the same bytes as the joined text, wherever the cuts fall.
        if (DecryptText(encrypted, key, noPump) != text
            || EncryptText(pieces, key, noPump) != EncryptText(pieces.toText(), key, noPump)) {
            std::printf("the round trip lost bytes at %lld MB\n", static_cast<long long>(mb));
            return 1;
        }
        std::printf("%5lld MB %9.2f ms %11.2fx %11.2fx %13.2fx %11.2fx %11.2fx %11.2fx\n",
                    static_cast<long long>(mb),
                    warmCopy * 1e3,
                    newCopy / warmCopy,
                    encrypt / warmCopy,
                    firstEncrypt / warmCopy,
                    decrypt / warmCopy,
                    pumped / warmCopy,
                    inPieces / warmCopy);
        // Zero means not yet set, so only the 1 MB pass fills it in, while the line below is
        // overwritten at each size. With 2 ms at 1 MB and 512 ms at 256 MB, both are 2 ms per MB
        // and the last line prints 1.00.
        perMBAtFirstSize = perMBAtFirstSize == 0 ? encrypt / mb : perMBAtFirstSize;
        perMBAtLastSize = encrypt / mb;
    }
    std::printf("Encrypt's time per MB at 256 MB is %.2f of that at 1 MB\n", perMBAtLastSize / perMBAtFirstSize);
    return 0;
}
