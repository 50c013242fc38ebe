#include "core/Utf8.h"

#include "core/CodePages.h"

#include <cstring>

namespace {

// The range of the byte after a lead, where it narrows the usual 80 to BF.
struct Second
{
    unsigned char low;
    unsigned char high;
};

// The continuation bytes a lead takes, or -1 for a byte that starts no sequence.
int continuationsOf(unsigned char lead, Second& second)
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
        second = lead == 0xE0 ? Second{0xA0, 0xBF} : (lead == 0xED ? Second{0x80, 0x9F} : second);
        return 2;
    }
    second = lead == 0xF0 ? Second{0x90, 0xBF} : (lead == 0xF4 ? Second{0x80, 0x8F} : second);
    return 3;
}

// The length of the sequence at i, well-formed or the maximal subpart of one,
// and whether it is well-formed.
int unitAt(const unsigned char* bytes, qsizetype i, qsizetype size, bool& wellFormed, char32_t& character)
{
    Second second;
    const int continuations = continuationsOf(bytes[i], second);
    character = bytes[i];
    wellFormed = continuations == 0;
    if (continuations <= 0) {
        return 1;
    }
    character &= 0x3F >> continuations;
    for (int n = 1; n <= continuations; ++n) {
        const unsigned char low = n == 1 ? second.low : 0x80;
        const unsigned char high = n == 1 ? second.high : 0xBF;
        if (i + n >= size || bytes[i + n] < low || bytes[i + n] > high) {
            return n;
        }
        character = (character << 6) | (bytes[i + n] & 0x3F);
    }
    wellFormed = true;
    return continuations + 1;
}

bool isAsciiWord(const unsigned char* bytes)
{
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

namespace Utf8 {

qsizetype errorsIn(QByteArrayView view)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(view.data());
    const qsizetype size = view.size();
    qsizetype errors = 0;
    for (qsizetype i = 0; i < size;) {
        // Most texts are mostly ASCII, which is read eight bytes at a time.
        if (i + 8 <= size && isAsciiWord(bytes + i)) {
            i += 8;
            continue;
        }
        bool wellFormed = false;
        char32_t character = 0;
        i += unitAt(bytes, i, size, wellFormed, character);
        errors += wellFormed ? 0 : 1;
    }
    return errors;
}

int sequenceAt(QByteArrayView view, char32_t* character)
{
    if (view.isEmpty()) {
        return 0;
    }
    bool wellFormed = false;
    char32_t decoded = 0;
    const int length = unitAt(reinterpret_cast<const unsigned char*>(view.data()), 0, view.size(), wellFormed, decoded);
    if (!wellFormed) {
        return 0;
    }
    if (character) {
        *character = decoded;
    }
    return length;
}

bool isLocaleUtf8(QStringView locale)
{
    // language[_territory][.codeset][@modifier]
    const qsizetype at = locale.indexOf(u'@');
    const QStringView name = at < 0 ? locale : locale.left(at);
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) {
        return name.isEmpty() || name == u"C" || name == u"POSIX";
    }
    const QStringView codeset = name.mid(dot + 1);
    return codeset.compare(u"UTF-8", Qt::CaseInsensitive) == 0 || codeset.compare(u"utf8", Qt::CaseInsensitive) == 0;
}

bool isSystemUtf8()
{
    static const bool utf8 = isLocaleUtf8(CodePages::systemLocale());
    return utf8;
}

} // namespace Utf8
