#include "cipher/Cipher.h"

#include "core/TextMemory.h"

#include <chrono>
#include <cstring>
#include <optional>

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
    std::optional<FaultAhead> faulting(std::in_place, result.data(), result.size());

    using Clock = std::chrono::steady_clock;
    auto lastPump = Clock::now();
    // Where the run last pumped; nowhere yet.
    qsizetype pumpedAt = -1;
    qsizetype pos = 0;
    for (const TextPieces::Span& span : text.spans()) {
        const auto* in = reinterpret_cast<const unsigned char*>(span.data);
        for (qsizetype offset = 0; offset < span.size; offset += ChunkSize) {
            const qsizetype size = std::min(ChunkSize, span.size - offset);
            core(in + offset, keyBytes + pos % key.size(), out + pos, size);
            pos += size;
            faulting->reached(pos);
            const auto now = Clock::now();
            if (pumpedAt < 0 || now - lastPump >= PumpInterval) {
                // The pump may run other handlers; this run keeps its own copies.
                if (!pump()) {
                    return {};
                }
                pumpedAt = pos;
                lastPump = Clock::now();
            }
        }
    }
    // The run ends on a pump, its faulting threads joined: what the caller does with
    // the result follows a pump, not the last few milliseconds of the run's own work.
    faulting.reset();
    if (pumpedAt < pos && !pump()) {
        return {};
    }
    return result;
}

} // namespace

void EncryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char p = in[i];
        const unsigned char sum = p + key[i];
        // A sum above 255 wrapped by 256; the cipher subtracts 255, one less.
        const unsigned char c = sum + (sum < p ? 1 : 0);
        out[i] = p == 0 ? 0 : c;
    }
}

void DecryptBytes(const unsigned char* in, const unsigned char* key, unsigned char* out, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char p = in[i];
        const unsigned char k = key[i];
        const unsigned char difference = p - k;
        // A difference below 1 wrapped by 256; the cipher adds 255, one less.
        const unsigned char d = difference - (p <= k ? 1 : 0);
        out[i] = p == 0 ? 0 : d;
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
