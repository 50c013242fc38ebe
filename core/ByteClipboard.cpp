#include "core/ByteClipboard.h"

#include <QMimeData>

namespace ByteClipboard {

QString mimeType()
{
    return QStringLiteral("application/x-scrivlock-bytes");
}

std::unique_ptr<QMimeData> mimeFor(const Text& bytes, const QString& readable)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(readable);
    data->setData(mimeType(), bytes);
    return data;
}

std::optional<Text> bytesIn(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType())) {
        return std::nullopt;
    }
    return data->data(mimeType());
}

} // namespace ByteClipboard
