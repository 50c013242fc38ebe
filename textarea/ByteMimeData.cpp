#include "textarea/ByteMimeData.h"

#include "core/ByteClipboard.h"
#include "core/ByteCodec.h"
#include "textarea/TypedText.h"

namespace {

const auto PlainText = QStringLiteral("text/plain");

} // namespace

ByteMimeData::ByteMimeData(const Text& bytes, TextShape shape, TextView view)
    : m_bytes(bytes)
    , m_shape(shape)
    , m_view(view)
{
    if (shape == TextShape::OneLine) {
        m_readable = ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
    }
}

QStringList ByteMimeData::formats() const
{
    return {ByteClipboard::mimeType(), PlainText};
}

QVariant ByteMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == ByteClipboard::mimeType()) {
        return m_bytes;
    }
    if (mimeType == PlainText) {
        const QString text = m_shape == TextShape::OneLine ? m_readable : TypedText::toReadable(m_bytes, m_view);
        return type.id() == QMetaType::QByteArray ? QVariant(text.toUtf8()) : QVariant(text);
    }
    return {};
}
