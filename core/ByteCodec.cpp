#include "core/ByteCodec.h"

#include <QHash>
#include <QStringView>
#include <array>

namespace {

constexpr char16_t ControlPictures = 0x2400; // U+2400 to U+241F stand for codes 0 to 31
constexpr char16_t DeletePicture = 0x2421;
constexpr unsigned char Unknown = '?';

// Windows-1252 from 0x80 to 0x9F. Its five unassigned codes show as the
// remaining pictures of the control-picture block, U+2422 to U+2426.
constexpr std::array<char16_t, 32> HighControls
    = {0x20AC, 0x2422, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x2423, 0x017D, 0x2424, 0x2425, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x2426, 0x017E, 0x0178};

char16_t shown(unsigned char byte)
{
    if (byte < 0x20) {
        return char16_t(ControlPictures + byte);
    }
    if (byte == 0x7F) {
        return DeletePicture;
    }
    if (byte >= 0x80 && byte < 0xA0) {
        return HighControls[byte - 0x80];
    }
    return byte;
}

// Every character that some byte shows as, mapped back to that byte.
const QHash<char32_t, unsigned char>& reverseTable()
{
    static const QHash<char32_t, unsigned char> table = [] {
        QHash<char32_t, unsigned char> t;
        for (int byte = 0; byte < 256; ++byte) {
            t.insert(shown(static_cast<unsigned char>(byte)), static_cast<unsigned char>(byte));
        }
        return t;
    }();
    return table;
}

bool isKeptBreak(unsigned char byte)
{
    return byte == '\t' || byte == '\r' || byte == '\n';
}

} // namespace

namespace ByteCodec {

QChar toChar(unsigned char byte, Breaks breaks)
{
    if (breaks == Breaks::Kept && isKeptBreak(byte)) {
        return QChar(char16_t(byte));
    }
    return QChar(shown(byte));
}

unsigned char toByte(char32_t character)
{
    // ASCII, real control characters (a pasted tab or line break) included, and
    // Latin-1 above the C1 range are their own codes.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<unsigned char>(character);
    }
    return reverseTable().value(character, Unknown);
}

QString decode(const Text& text, Breaks breaks)
{
    QString string(text.size(), Qt::Uninitialized);
    QChar* out = string.data();
    for (const char byte : text) {
        *out++ = toChar(static_cast<unsigned char>(byte), breaks);
    }
    return string;
}

Text encode(QStringView string)
{
    Text text;
    text.reserve(string.size());
    for (const char32_t character : string.toUcs4()) {
        text.append(static_cast<char>(toByte(character)));
    }
    return text;
}

} // namespace ByteCodec
