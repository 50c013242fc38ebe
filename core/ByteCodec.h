#pragma once

#include "core/Text.h"

#include <QString>
#include <optional>
#include <vector>

// Maps the bytes of a Text to the characters a widget shows and back, so that
// every byte survives the trip. Codes 32 to 255 are those of the code page in
// use (CodePages::current()); the codes it leaves unassigned, DEL and the
// control codes show as visible symbols.
namespace ByteCodec {

enum class Breaks {
    Symbols, // every control code is a symbol: for single-line fields
    Kept, // tab, CR and LF stay themselves: for the text area
};

// The character shown for one byte.
QChar toChar(unsigned char byte, Breaks breaks);
// The byte for one character, the inverse of toChar; nothing where the code page has none.
std::optional<unsigned char> byteOf(char32_t character);
// As byteOf, with '?' where the code page has none.
unsigned char toByte(char32_t character);

// Appends the bytes that hold the character, one or, for a letter the page
// holds as a base and combining marks, more; false, with nothing appended,
// where the page cannot hold it.
bool appendExactly(Text& bytes, char32_t character);
// As appendExactly, with '?' where the page cannot hold the character.
void append(Text& bytes, char32_t character);

QString decode(const Text& text, Breaks breaks);
// The characters of valid UTF-8 bytes as the UTF-8 view shows them: ASCII as
// decode() shows it, every other character as itself.
QString decodeUtf8(QByteArrayView bytes, Breaks breaks);
// The same, with where in the bytes each of the characters' UTF-16 units stands.
struct Utf8Characters
{
    QString characters;
    // The byte offset of each unit and, last, the bytes' size.
    std::vector<qsizetype> offsets;

    // The unit at a byte offset, or the first after it where the offset stands inside a sequence.
    qsizetype indexOf(qsizetype offset) const;
};
Utf8Characters charactersOf(QByteArrayView bytes, Breaks breaks);
// Each character as append() gives it: a surrogate pair is one character, and so one byte.
Text encode(QStringView string);

} // namespace ByteCodec
