#pragma once

#include "core/Text.h"
#include "textarea/AccessibleEditor.h"

class TextArea;
struct VisualLine;

// What an edit of a text area took out, and how the text showed before it
// with its first characters, for an edit after which every character shows anew.
struct TextAreaChange : AccessibleChange
{
    TextView view = TextView::CodePage;
    QString opening;
};

// What assistive tools read and edit of a text area: its bytes as the
// characters it shows. In the UTF-8 view they are the text's characters and
// offsets count them in QString's units; in the code page's, one character for
// each byte, so that every offset is a position in the text. Each query reads
// only the bytes around its offset and the lines in view, and finds offsets in
// the area's index of them, so a text of many megabytes answers as quickly as a short one.
class TextAreaAccessible : public AccessibleEditor<TextArea>
{
public:
    explicit TextAreaAccessible(TextArea* area);

    // Makes Qt's accessibility give every text area this interface.
    static void install();
    // The events that tell a listening tool of an edit and of a new caret or
    // selection. An edit is read before it is made and told once it is; an event
    // carries no more than the event reach of what an edit took out and put in.
    static TextAreaChange aboutToReplace(TextArea* area, qsizetype position, qsizetype removed);
    static void notifyReplaced(TextArea* area, const TextAreaChange& change, qsizetype inserted);

    QAccessible::State state() const override;

    // QAccessibleTextInterface
    // The widget's name and description; both bases have a text(), and this one is the widget's.
    QString text(QAccessible::Text t) const override;
    using AccessibleEditor::text;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    QRect rangeRect(int startOffset, int endOffset) const override;
    QList<AccessibleSpan> spansIn(const QRect& rect, uint xClip, uint yClip) const override;

protected:
    qsizetype length() const override;
    qsizetype offsetOf(qsizetype position) const override;
    qsizetype positionOf(qsizetype offset) const override;
    QString shown(AccessibleSpan span) const override;
    AccessibleSpan unitAround(qsizetype position, QAccessible::TextBoundaryType type) const override;
    bool endsWithLineBreak() const override;

private:
    // The lines in view from the top, the last of them perhaps in part.
    template <typename Visit>
    void forLinesInView(Visit visit) const;
    // The characters of the line with where each starts and ends across it, left to right.
    template <typename Visit>
    void forCharactersOf(const VisualLine& line, Visit visit) const;
};
