/*
 * Tells the program's own bytes from other clipboard data by the format name alone; null data
 * gives nothing.
 */
#include "core/ByteClipboard.h"

#include <QMimeData>

namespace ByteClipboard {

QString mimeType()
{
    return QStringLiteral("application/x-scrivlock-bytes");
}

std::optional<Text> bytesIn(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType())) {
        return std::nullopt;
    }
    return data->data(mimeType());
}

} // namespace ByteClipboard
