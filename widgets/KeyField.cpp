#include "widgets/KeyField.h"

#include "core/ByteCodec.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

namespace {

// An eye, struck through while the key is hidden.
QIcon eyeIcon(bool struck)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.4));
    QPainterPath lid;
    lid.moveTo(1.5, 8);
    lid.quadTo(8, 1, 14.5, 8);
    lid.quadTo(8, 15, 1.5, 8);
    painter.drawPath(lid);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    if (struck) {
        painter.setPen(QPen(QColor(60, 60, 60), 1.6));
        painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    return QIcon(pixmap);
}

} // namespace

KeyField::KeyField(QWidget* parent)
    : QLineEdit(parent)
    , m_revealAction(addAction(eyeIcon(true), QLineEdit::TrailingPosition))
{
    // A QLineEdit cuts its text at 32767 characters unless told otherwise.
    setMaxLength(std::numeric_limits<int>::max());
    m_revealAction->setObjectName(QStringLiteral("revealKey"));
    m_revealAction->setCheckable(true);
    connect(m_revealAction, &QAction::toggled, this, &KeyField::setRevealed);
    connect(this, &QLineEdit::textEdited, this, &KeyField::showAsStored);
    connect(this, &QLineEdit::textChanged, this, &KeyField::contentChanged);
    setRevealed(false);
}

Key KeyField::content() const
{
    return ByteCodec::encode(text());
}

void KeyField::setContent(const Key& key)
{
    setText(ByteCodec::decode(key, ByteCodec::Breaks::Symbols));
}

void KeyField::showAsStored()
{
    // What the user typed or pasted shows as the bytes it becomes: a character
    // the code page lacks as "?", a pasted line break as its symbols.
    const QString shown = ByteCodec::decode(content(), ByteCodec::Breaks::Symbols);
    if (shown != text()) {
        const int cursor = cursorPosition();
        setText(shown);
        setCursorPosition(std::min<int>(cursor, int(shown.size())));
    }
}

void KeyField::keyPressEvent(QKeyEvent* event)
{
    // Alt with a letter is a window's command, never a character of the key;
    // AltGr characters come without the Alt modifier.
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier)
        && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KeyField::setRevealed(bool revealed)
{
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    m_revealAction->setChecked(revealed);
    m_revealAction->setIcon(eyeIcon(!revealed));
    m_revealAction->setToolTip(revealed ? QStringLiteral("Hide the key") : QStringLiteral("Show the key"));
}
