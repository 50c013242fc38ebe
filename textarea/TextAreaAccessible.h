#pragma once

#include "core/Text.h"
#include "textarea/AccessibleEditor.h"

class TextArea;

// What assistive tools read and edit of a text area: its bytes as the
// characters it shows, one character for each byte, so that every offset is a
// position in the text. Each query reads only the bytes around its offset, so a
// text of many megabytes answers as quickly as a short one.
class TextAreaAccessible : public AccessibleEditor<TextArea>
{
public:
    explicit TextAreaAccessible(TextArea* area);

    // Makes Qt's accessibility give every text area this interface.
    static void install();
    // The events that tell a listening tool of an edit and of a new caret or selection.
    static void notifyReplaced(TextArea* area, qsizetype position, const Text& removed, const Text& inserted);
    static void notifyMoved(TextArea* area, qsizetype oldAnchor, qsizetype oldCursor);

    QAccessible::State state() const override;

    // QAccessibleTextInterface
    // The widget's name and description; both bases have a text(), and this one is the widget's.
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset,
                             QAccessible::TextBoundaryType boundaryType,
                             int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset,
                            QAccessible::TextBoundaryType boundaryType,
                            int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset,
                         QAccessible::TextBoundaryType boundaryType,
                         int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    struct Span
    {
        qsizetype start;
        qsizetype end;
    };

    // The unit of that kind around position, which lies within the text.
    Span spanAt(qsizetype position, QAccessible::TextBoundaryType boundaryType) const;
    // The same at every offset, and after the last character the unit that the caret stands in there.
    Span unitAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const;
    QString textOf(std::optional<Span> span, int* startOffset, int* endOffset) const;
};
