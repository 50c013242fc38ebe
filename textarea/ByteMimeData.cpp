/*
 * Offers one set of bytes in two formats, the program's own and plain text. Both answers draw on
 * bytes(), which joins the pieces at its first call and keeps the result for later ones. For a
 * one-line text the constructor already makes that call and stores the decoded string, so a later
 * request converts nothing.
 */
#include "textarea/ByteMimeData.h"

#include "core/ByteClipboard.h"
#include "core/ByteCodec.h"
#include "textarea/TypedText.h"

namespace {

const auto PlainText = QStringLiteral("text/plain");

} // namespace

ByteMimeData::ByteMimeData(const TextPieces& bytes, TextShape shape, TextView view)
    : m_pieces(bytes)
    , m_shape(shape)
    , m_view(view)
{
    if (shape == TextShape::OneLine) {
        m_readable = ByteCodec::decode(this->bytes(), ByteCodec::Breaks::Kept);
    }
}

const Text& ByteMimeData::bytes() const
{
    if (!m_bytes) {
        m_bytes = m_pieces.toText();
    }
    return *m_bytes;
}

bool ByteMimeData::holdsBytes(const QMimeData* data)
{
    // Null or data of another class casts to null and gives false.
    const auto* own = qobject_cast<const ByteMimeData*>(data);
    return own && !own->m_pieces.isEmpty();
}

QStringList ByteMimeData::formats() const
{
    return {ByteClipboard::mimeType(), PlainText};
}

QVariant ByteMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    // Asked for from the event loop, where nothing would catch it.
    try {
        if (mimeType == ByteClipboard::mimeType()) {
            return bytes();
        }
        if (mimeType == PlainText) {
            const QString text = m_shape == TextShape::OneLine ? m_readable : TypedText::toReadable(bytes(), m_view);
            // A caller that asks for a QByteArray gets UTF-8, any other a QString.
            return type.id() == QMetaType::QByteArray ? QVariant(text.toUtf8()) : QVariant(text);
        }
    } catch (const std::bad_alloc&) { }
    return {};
}
