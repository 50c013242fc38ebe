// The cipher core against copying the same bytes into a new buffer, on 64 MB.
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
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    constexpr qsizetype Size = 64 * 1024 * 1024;
    Text text(Size, Qt::Uninitialized);
    QRandomGenerator random(1);
    random.fillRange(reinterpret_cast<quint32*>(text.data()), Size / 4);
    const Key key("a typed key of some length");
    const EventPump noPump = [] { return true; };

    const double copy = bestSeconds([&] {
        Text result(text.size(), Qt::Uninitialized);
        std::memcpy(result.data(), text.constData(), text.size());
        asm volatile("" : : "r"(result.data()) : "memory");
    });
    const double encrypt = bestSeconds([&] { EncryptText(text, key, noPump); });
    const double decrypt = bestSeconds([&] { DecryptText(text, key, noPump); });
    const double pumped = bestSeconds([&] { EncryptText(text, key); });

    const double mb = Size / 1e6;
    std::printf("64 MB, best of 7\n");
    std::printf("%-24s %8.1f MB/s  1.00 of copy\n", "copy into new buffer", mb / copy);
    std::printf("%-24s %8.1f MB/s  %.2f of copy\n", "EncryptText", mb / encrypt, copy / encrypt);
    std::printf("%-24s %8.1f MB/s  %.2f of copy\n", "DecryptText", mb / decrypt, copy / decrypt);
    std::printf("%-24s %8.1f MB/s  %.2f of copy\n", "EncryptText, pumping", mb / pumped, copy / pumped);
    return 0;
}
