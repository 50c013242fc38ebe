#pragma once

#include <QAccessibleWidget>
#include <algorithm>
#include <limits>

// A position in a text as an accessible offset; a text beyond int's range
// answers at its last offset.
inline int AccessibleOffset(qsizetype position)
{
    return static_cast<int>(std::min<qsizetype>(position, std::numeric_limits<int>::max()));
}

// What the byte-exact editors tell assistive tools in common: an editable text
// with one selection from an anchor to a cursor, whose offsets are positions in
// the text. Editor has anchorPosition(), cursorPosition() and
// setSelection(anchor, cursor); the reading and the editing are each editor's own.
template <typename Editor>
class AccessibleEditor : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface
{
public:
    explicit AccessibleEditor(Editor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText)
    { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    int selectionCount() const override { return anchor() != cursor() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && selectionCount() == 1) {
            *startOffset = std::min(anchor(), cursor());
            *endOffset = std::max(anchor(), cursor());
        }
    }
    // The editor has one selection: a new one takes its place.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            setCursorPosition(cursorPosition());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            editor()->setSelection(startOffset, endOffset);
        }
    }
    int cursorPosition() const override { return cursor(); }
    void setCursorPosition(int position) override { editor()->setSelection(position, position); }

protected:
    Editor* editor() const { return static_cast<Editor*>(widget()); }

private:
    int anchor() const { return AccessibleOffset(editor()->anchorPosition()); }
    int cursor() const { return AccessibleOffset(editor()->cursorPosition()); }
};
