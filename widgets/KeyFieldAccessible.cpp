#include "widgets/KeyFieldAccessible.h"

#include "core/ByteCodec.h"
#include "widgets/KeyField.h"

#include <algorithm>

KeyFieldAccessible::KeyFieldAccessible(KeyField* field)
    : AccessibleEditor(field)
    , m_length(field->content().size())
{
    // The interface lives as long as the field, which ends the connection.
    QObject::connect(field, &KeyField::contentChanged, field, [this] { announce(); });
}

QAccessibleInterface* KeyFieldAccessible::create(const QString&, QObject* object)
{
    auto* field = qobject_cast<KeyField*>(object);
    return field ? new KeyFieldAccessible(field) : nullptr;
}

bool KeyFieldAccessible::hidden() const
{
    return !editor()->isRevealed();
}

QString KeyFieldAccessible::mask(qsizetype length) const
{
    return QString(length, editor()->maskCharacter());
}

// An edit leaves the cursor after what it put in, and where it took something
// out; what was taken out of a shown key is gone, so only the caret is told.
void KeyFieldAccessible::announce()
{
    const qsizetype length = editor()->content().size();
    const qsizetype change = length - m_length;
    m_length = length;
    if (change == 0 || !QAccessible::isActive()) {
        return;
    }
    const int cursor = int(editor()->cursorPosition());
    if (change > 0) {
        const int start = std::max(0, cursor - int(change));
        QAccessibleTextInsertEvent event(editor(), start, hidden() ? mask(change) : text(start, cursor));
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else if (hidden()) {
        QAccessibleTextRemoveEvent event(editor(), cursor, mask(-change));
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(editor(), cursor);
        QAccessible::updateAccessibility(&event);
    }
}

QAccessible::State KeyFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.passwordEdit = hidden();
    return state;
}

QString KeyFieldAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Value) {
        return QAccessibleWidget::text(type);
    }
    return hidden() ? mask(characterCount()) : text(0, characterCount());
}

QString KeyFieldAccessible::text(int startOffset, int endOffset) const
{
    if (hidden() || startOffset > endOffset) {
        return {};
    }
    return ByteCodec::decode(editor()->content().mid(startOffset, endOffset - startOffset), ByteCodec::Breaks::Symbols);
}

// While the key is hidden, no boundary gives away what it holds.
QString KeyFieldAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    if (hidden()) {
        *start = *end = -1;
        return {};
    }
    return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
}

QString KeyFieldAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    if (hidden()) {
        *start = *end = -1;
        return {};
    }
    return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
}

QString KeyFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const
{
    if (hidden()) {
        *start = *end = -1;
        return {};
    }
    return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
}

int KeyFieldAccessible::characterCount() const
{
    // As many as the mask shows, as far as the interface can count.
    return AccessibleOffset(editor()->content().size());
}

QRect KeyFieldAccessible::characterRect(int) const
{
    return {};
}

int KeyFieldAccessible::offsetAtPoint(const QPoint&) const
{
    return -1;
}

void KeyFieldAccessible::scrollToSubstring(int startIndex, int)
{
    setCursorPosition(startIndex);
}

QString KeyFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

void KeyFieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void KeyFieldAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

// What a screen reader types goes in as the field takes a paste.
void KeyFieldAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    editor()->setSelection(startOffset, endOffset);
    editor()->insertText(text);
}
