/*
 * Keeps a byte text and paints it from its start, wrapped, in the viewport; setting new text
 * schedules a repaint and signals the change.
 */
#include "widgets/TextArea.h"

#include "widgets/ByteCodec.h"

#include <QPainter>

TextArea::TextArea(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

Text TextArea::content() const
{
    return m_text;
}

void TextArea::setContent(const Text& text)
{
    m_text = text;
    viewport()->update();
    // Sent on each call, even when the new text equals the old.
    Q_EMIT contentChanged();
}

qsizetype TextArea::length() const
{
    return m_text.size();
}

void TextArea::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setPen(palette().text().color());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    // At most the first 65536 bytes are decoded, which bounds the work of each repaint.
    painter.drawText(QRectF(viewport()->rect().adjusted(2, 2, -2, -2)),
                     ByteCodec::decode(m_text.left(64 * 1024), ByteCodec::Breaks::Kept),
                     option);
}
