#pragma once

#include "textarea/WrapLayout.h"

#include <optional>

class QScrollBar;

// The text area's scroll model: the line at the top of the view, and the scroll
// bar that shows where it is. The bar counts lines once the layout has settled,
// and bytes before, as until then the number of lines is a guess and the bytes
// are not; its steps move by lines either way. It draws nothing: the view
// repaints after each call that moves the top.
class TextScroll
{
public:
    TextScroll(const PieceTable& text, const WrapLayout& layout, QScrollBar* bar);

    qsizetype top() const { return m_top; }
    // The rows that the view shows in full.
    int rows() const { return m_rows; }
    void setRows(int rows) { m_rows = std::max(1, rows); }
    bool countsLines() const { return m_byLines; }

    // The start of the text at the top, for a new text.
    void reset() { m_top = 0; }
    // The top no further than the last screenful; the bar follows.
    void setTop(qsizetype top);
    void scrollLines(qsizetype lines);
    // Scrolls as little as shows the line in full; false where it already showed.
    bool ensureVisible(const VisualLine& line);
    // The row of the line that starts at start, where it shows in full.
    std::optional<qsizetype> rowOf(qsizetype start) const;

    // The top line starts where a new layout puts it.
    void relaidOut();
    // The top line starts where it did, unless the edit reached it.
    void edited(qsizetype position, qsizetype removed, qsizetype inserted);
    void updateBar();
    // The bar moved by the user's hand: true where the top followed it.
    bool followBar();
    // A step or a page of the bar while it counts bytes, taken as lines: true where the top moved.
    bool stepBar(int action);

private:
    // The top line of the last screenful.
    qsizetype lastTop() const;
    // While the bar counts bytes, the byte it counts up to: the last screenful's
    // top once found, and a guess from the estimated line count before, as finding
    // it may walk a long line to its end.
    qsizetype byteScale() const;
    // The top no further than the last screenful's, which is looked for only where the view reaches the end.
    qsizetype clamped(qsizetype top) const;
    // The bar's value for a top line, and the top line for a value.
    int barValueOf(qsizetype top) const;
    qsizetype topOf(int value) const;

    const PieceTable& m_text;
    const WrapLayout& m_layout;
    QScrollBar* m_bar;
    int m_rows = 1;
    // The start of the line at the top of the view.
    qsizetype m_top = 0;
    // The top of the last screenful, once found; -1 when an edit or a new layout may have moved it.
    mutable qsizetype m_lastTop = -1;
    bool m_byLines = true;
    bool m_settingBar = false;
};
