#pragma once

#include "core/Text.h"
#include "textarea/TextView.h"

#include <QString>
#include <optional>

// Characters from the keyboard, the clipboard or another program as the text
// area's bytes, and its bytes as readable text for other programs.
namespace TypedText {

// Every line break becomes CR LF; the rest is UTF-8 in the UTF-8 view and the
// code page's bytes otherwise, and nothing where the page lacks a character.
std::optional<Text> toBytes(QStringView string, TextView view);
// The characters as the view shows them; each line break is one newline.
QString toReadable(const Text& bytes, TextView view);

} // namespace TypedText
