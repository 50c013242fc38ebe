#pragma once

#include "core/Text.h"

#include <QString>

// Characters from the keyboard, the clipboard or another program as the text
// area's bytes, and its bytes as readable text for other programs.
namespace TypedText {

// Every line break becomes CR LF, and a character the code page lacks becomes "?".
Text toBytes(QStringView string);
// Each line break is one newline.
QString toReadable(const Text& bytes);

} // namespace TypedText
