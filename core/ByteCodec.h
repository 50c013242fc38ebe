#pragma once

#include "core/Text.h"

#include <QString>

// Maps the bytes of a Text to the characters a widget shows and back, so that
// every byte survives the trip. Codes 32 to 255 are Windows-1252; its five
// unassigned codes, DEL and the control codes show as visible symbols.
namespace ByteCodec {

enum class Breaks {
    Symbols, // every control code is a symbol: for single-line fields
    Kept, // tab, CR and LF stay themselves: for the text area
};

// The character shown for one byte.
QChar toChar(unsigned char byte, Breaks breaks);
// The byte for one character: the inverse of toChar, or '?' where the code page has none.
unsigned char toByte(char32_t character);

QString decode(const Text& text, Breaks breaks);
// A surrogate pair is one character, and so one byte.
Text encode(QStringView string);

} // namespace ByteCodec
