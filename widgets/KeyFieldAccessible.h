#pragma once

#include "textarea/AccessibleEditor.h"

class KeyField;

// What a screen reader is told of the key field: an editable text, named by its
// label, which while the key is hidden gives nothing but its mask and, shown,
// the key's characters as the field shows them.
class KeyFieldAccessible : public AccessibleEditor<KeyField>
{
public:
    explicit KeyFieldAccessible(KeyField* field);

    // For QAccessible::installFactory().
    static QAccessibleInterface* create(const QString& className, QObject* object);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    bool hidden() const;
    QString mask(qsizetype length) const;
    // Tells the bus what an edit put in or took out, as dots while the key is hidden.
    void announce();

    qsizetype m_length;
};
