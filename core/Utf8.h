#pragma once

#include <QByteArrayView>
#include <QString>

// Reading bytes as UTF-8, the character set of the locale on nearly every
// system: where a sequence starts and ends, how many are malformed, and what
// the characters are. A malformed sequence counts as Unicode's "maximal
// subpart" rule counts it, so that a count over a range is the sum of the
// counts over its pieces wherever they are cut at the start of a sequence.
namespace Utf8 {

// A byte that continues a sequence, 10xxxxxx.
constexpr bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
// The UTF-16 code units of the character a byte starts: 2 for one beyond the
// Basic Multilingual Plane, 0 for a continuation byte, 1 otherwise; summed
// over a valid text, its length in QString's terms.
constexpr int unitsOf(unsigned char byte)
{
    return isContinuation(byte) ? 0 : (byte >= 0xF0 ? 2 : 1);
}

// Long bytes are read on threads of their own, or on the calling thread alone
// where one asks for it: for an edit, which may come when memory runs short.
enum class Threads {
    Many,
    One,
};

// The number of malformed sequences in the bytes, read from their start.
qsizetype errorsIn(QByteArrayView bytes, Threads threads = Threads::Many);
// Where the first malformed sequence starts, or -1 for none: a quick answer
// for bytes that are not UTF-8 at all, such as an enciphered text.
qsizetype firstErrorIn(QByteArrayView bytes, Threads threads = Threads::Many);
inline bool isValid(QByteArrayView bytes)
{
    return firstErrorIn(bytes) < 0;
}

// The range of a sequence's second byte, which some leads narrow from the usual 80 to BF.
struct SecondByte
{
    unsigned char low;
    unsigned char high;
};

// The continuation bytes a lead takes, or -1 for a byte that starts no sequence.
constexpr int continuationsOf(unsigned char lead, SecondByte& second)
{
    second = {0x80, 0xBF};
    if (lead < 0x80) {
        return 0;
    }
    if (lead < 0xC2 || lead > 0xF4) {
        return -1;
    }
    if (lead < 0xE0) {
        return 1;
    }
    if (lead < 0xF0) {
        second = lead == 0xE0 ? SecondByte{0xA0, 0xBF} : (lead == 0xED ? SecondByte{0x80, 0x9F} : second);
        return 2;
    }
    second = lead == 0xF0 ? SecondByte{0x90, 0xBF} : (lead == 0xF4 ? SecondByte{0x80, 0x8F} : second);
    return 3;
}

// The length of the well-formed sequence at the start of the bytes, or 0 where
// none starts there; character receives its code point. Inline, as the wrap
// and the decoding of a row read every character through it.
inline int sequenceAt(QByteArrayView bytes, char32_t* character = nullptr)
{
    if (bytes.isEmpty()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    SecondByte second;
    const int continuations = continuationsOf(p[0], second);
    if (continuations < 0 || bytes.size() <= continuations
        || (continuations > 0 && (p[1] < second.low || p[1] > second.high))) {
        return 0;
    }
    char32_t decoded = continuations == 0 ? p[0] : p[0] & (0x3F >> continuations);
    for (int n = 1; n <= continuations; ++n) {
        if (!isContinuation(p[n])) {
            return 0;
        }
        decoded = (decoded << 6) | (p[n] & 0x3F);
    }
    if (character) {
        *character = decoded;
    }
    return continuations + 1;
}

// Whether texts of this locale ("de_DE.UTF-8", "ru_RU.CP1251", "C") are UTF-8:
// those that name it, and those with no language (C, POSIX, none), as Qt 6
// takes them; a language with no character set, or with another, keeps its
// single-byte one.
bool isLocaleUtf8(QStringView locale);
// The same for the locale in use (the first of LC_ALL, LC_CTYPE and LANG that
// is set), chosen when first asked.
bool isSystemUtf8();

} // namespace Utf8
