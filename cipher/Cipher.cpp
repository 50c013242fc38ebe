#include "cipher/Cipher.h"

#include "core/TextMemory.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

// Characters converted between two looks at the clock.
constexpr qsizetype ChunkSize = 64 * 1024;
constexpr auto PumpInterval = std::chrono::milliseconds(5);

using Core = void (*)(const unsigned char*, const unsigned char*, unsigned char*, qsizetype);

// The key as the text meets it: the key itself, shared, where it is as long as
// the text (a long key costs nothing on a short text); else repeated so that
// any key position can start a chunk without wrapping.
QByteArray keyStream(const Key& key, qsizetype textSize)
{
    if (key.size() >= textSize) {
        return key;
    }
    // As much as one chunk of the text needs, doubled from the key, so that a
    // short key on a short text costs a few copies rather than one per repetition.
    const qsizetype size = key.size() + std::min(ChunkSize, textSize);
    QByteArray repeated(size, Qt::Uninitialized);
    std::memcpy(repeated.data(), key.constData(), key.size());
    for (qsizetype filled = key.size(); filled < size;) {
        const qsizetype copied = std::min(filled, size - filled);
        std::memcpy(repeated.data() + filled, repeated.constData(), copied);
        filled += copied;
    }
    return repeated;
}

Text convert(const TextPieces& text, const Key& key, const EventPump& pump, Core core)
{
    if (text.isEmpty() || key.isEmpty()) {
        return {};
    }
    const QByteArray keys = keyStream(key, text.size());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(keys.constData());
    Text result = AllocateText(text.size());
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    FaultAhead faulting(result.data(), result.size());

    using Clock = std::chrono::steady_clock;
    auto lastPump = Clock::now();
    bool pumped = false;
    qsizetype pos = 0;
    for (const TextPieces::Span& span : text.spans()) {
        const auto* in = reinterpret_cast<const unsigned char*>(span.data);
        for (qsizetype offset = 0; offset < span.size; offset += ChunkSize) {
            const qsizetype size = std::min(ChunkSize, span.size - offset);
            core(in + offset, keyBytes + pos % key.size(), out + pos, size);
            pos += size;
            faulting.reached(pos);
            const auto now = Clock::now();
            if (!pumped || now - lastPump >= PumpInterval) {
                // The pump may run other handlers; this run keeps its own copies.
                if (!pump()) {
                    return {};
                }
                pumped = true;
                lastPump = Clock::now();
            }
        }
    }
    return result;
}

inline unsigned char encryptOne(unsigned char p, unsigned char k)
{
    const unsigned char sum = p + k;
    // A sum above 255 wrapped by 256; the cipher subtracts 255, one less.
    const unsigned char c = sum + (sum < p ? 1 : 0);
    return p == 0 ? 0 : c;
}

inline unsigned char decryptOne(unsigned char p, unsigned char k)
{
    const unsigned char difference = p - k;
    // A difference below 1 wrapped by 256; the cipher adds 255, one less.
    const unsigned char d = difference - (p <= k ? 1 : 0);
    return p == 0 ? 0 : d;
}

template <unsigned char (*Shift)(unsigned char, unsigned char)>
[[gnu::always_inline]] inline void
shiftAll(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = Shift(in[i], key[i]);
    }
}

// The same loops built for AVX2, used where the processor has it.
[[gnu::target("avx2")]] void
encryptAvx2(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    shiftAll<encryptOne>(in, key, out, size);
}

[[gnu::target("avx2")]] void
decryptAvx2(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    shiftAll<decryptOne>(in, key, out, size);
}

std::atomic<bool> avx2Allowed{true};

bool useAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && avx2Allowed.load(std::memory_order_relaxed);
}

} // namespace

void AllowCipherAvx2(bool allowed)
{
    avx2Allowed = allowed;
}

void EncryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    if (useAvx2()) {
        encryptAvx2(in, key, out, size);
    } else {
        shiftAll<encryptOne>(in, key, out, size);
    }
}

void DecryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    if (useAvx2()) {
        decryptAvx2(in, key, out, size);
    } else {
        shiftAll<decryptOne>(in, key, out, size);
    }
}

Text EncryptText(const TextPieces& text, const Key& key, const EventPump& pump)
{
    return convert(text, key, pump, EncryptBytes);
}

Text DecryptText(const TextPieces& text, const Key& key, const EventPump& pump)
{
    return convert(text, key, pump, DecryptBytes);
}
