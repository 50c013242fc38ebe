#pragma once

#include "core/Text.h"

#include <QString>
#include <memory>
#include <optional>

class QMimeData;

// The clipboard and drag format that carries the bytes themselves between the
// program's fields, beside a readable text for other programs.
namespace ByteClipboard {

QString mimeType();
std::unique_ptr<QMimeData> mimeFor(const Text& bytes, const QString& readable);
// The bytes that one of the program's fields put there, if one did.
std::optional<Text> bytesIn(const QMimeData* data);

} // namespace ByteClipboard
