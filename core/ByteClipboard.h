#pragma once

#include "core/Text.h"

#include <QString>
#include <optional>

class QMimeData;

// The clipboard and drag format that carries the bytes themselves between the
// program's fields; textarea/ByteMimeData puts it on the clipboard beside a
// readable text for other programs.
namespace ByteClipboard {

QString mimeType();
// The bytes that one of the program's fields put there, if one did.
std::optional<Text> bytesIn(const QMimeData* data);

} // namespace ByteClipboard
