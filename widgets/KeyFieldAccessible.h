#pragma once

#include "textarea/AccessibleEditor.h"

class KeyField;

// What a screen reader is told of the key field: an editable text, named by its
// label. While the key is hidden it is a password text that gives nothing but
// its mask, one mask character for each of the key's characters, in its text,
// its boundaries and its events; shown, it gives the key's characters as the
// field shows them.
class KeyFieldAccessible : public AccessibleEditor<KeyField>
{
public:
    explicit KeyFieldAccessible(KeyField* field);

    // Makes Qt's accessibility give every key field this interface.
    static void install();
    // The events that tell a listening tool of an edit, a new caret or selection
    // and a hidden or shown key; an edit is read before it is made and told once it is.
    static AccessibleChange aboutToReplace(KeyField* field, qsizetype position, qsizetype removed);
    static void notifyReplaced(KeyField* field, const AccessibleChange& change, qsizetype inserted);
    static void notifyRevealed(KeyField* field);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    using AccessibleEditor::text;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    QRect rangeRect(int startOffset, int endOffset) const override;
    QList<AccessibleSpan> spansIn(const QRect& rect, uint xClip, uint yClip) const override;

protected:
    qsizetype length() const override;
    QString shown(AccessibleSpan span) const override;
    AccessibleSpan unitAround(qsizetype position, QAccessible::TextBoundaryType type) const override;

private:
    bool hidden() const;
    // The characters in view and where the first of them starts.
    AccessibleSpan inView() const;
    // Where the character at position starts, unrounded.
    qreal leftOf(qsizetype position) const;
    QRect boxOf(qsizetype from, qsizetype to) const;
};
