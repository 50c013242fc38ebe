#pragma once

#include "textarea/ByteGlyphs.h"
#include "textarea/PieceTable.h"
#include "textarea/TextView.h"

#include <optional>
#include <utility>
#include <vector>

// One line on screen: the bytes from start to textEnd show, those from textEnd
// to next are its line break (none where the line wraps).
struct VisualLine
{
    qsizetype start = 0;
    qsizetype textEnd = 0;
    qsizetype next = 0;
    bool hasBreak = false;
};

// Wraps a text at a width: after the blanks before a word that no longer fits,
// and inside a word only where the word is longer than the line. Only the start of every few lines is kept;
// the lines between are found again by walking their bytes. A new text is laid
// out only as far as a screenful; an edit lays out again from shortly before it
// until the lines fall back into step with the old ones. What is left (the rest
// of a new text, or of a long line of a repeated pattern after an edit) settles
// a little at a time in the background, and at once as far as a query needs;
// meanwhile the line count is an estimate. Lines beyond what has settled are
// laid out where they are needed exactly as they will settle, so that settling
// never moves what shows: from the line break before them, or in a long stretch
// without one from where the lines that may lead there fall into step; where
// they do not, the stretch is walked once and its line starts kept on the way.
class WrapLayout
{
public:
    explicit WrapLayout(const PieceTable& text);

    void relayout(const ByteGlyphs* glyphs, double width, TextView view = TextView::CodePage);
    // Before and after the bytes from position are replaced: removed old ones by inserted new ones.
    void aboutToReplace(qsizetype position, qsizetype removed);
    void replaced(qsizetype position, qsizetype removed, qsizetype inserted);
    bool isSettled() const { return m_settled; }
    // Lays out about this many more bytes of what is not settled yet.
    void settleSome(qsizetype bytes) const { settle(bytes, -1, -1); }

    // Exact, settling the whole text if need be.
    qsizetype lineCount() const;
    // Exact once settled, and close to it before.
    qsizetype estimatedLineCount() const { return m_lineCount; }
    VisualLine line(qsizetype index) const;
    qsizetype lineOf(qsizetype position) const;
    // The line that starts at start.
    VisualLine walk(qsizetype start) const;
    // The line that holds position, found from the nearest line start before it
    // that is known: a kept start, or the byte after a line break.
    VisualLine lineAround(qsizetype position) const;
    // The start of the line count lines before the one at start, and how many lines that is.
    std::pair<qsizetype, qsizetype> linesBefore(qsizetype start, qsizetype count) const;
    bool isLast(const VisualLine& line) const { return !line.hasBreak && line.next >= m_text.size(); }

private:
    struct Mark
    {
        qsizetype line;
        qsizetype position;
    };

    // Walks on from the frontier until it has walked budget bytes and is past both limits.
    void settle(qsizetype budget, qsizetype beyondPosition, qsizetype beyondLine) const;
    qsizetype knownStartBefore(qsizetype position) const;
    // Where a line from start with no blank to wrap at breaks before the character
    // at position that no longer fits: at Unicode's last chance to break a line,
    // or else between characters.
    qsizetype breakInWord(qsizetype start, qsizetype position) const;
    // In the UTF-8 view, whether a grapheme cluster starts at position, which a blank comes before.
    bool startsClusterAfterBlank(qsizetype position) const;
    // The byte after the last line break from from up to position, or -1.
    qsizetype startAfterBreakIn(qsizetype from, qsizetype position) const;
    // A line start after known, up to position and near it, found from the bytes
    // there alone; nothing where the lines there do not fall into step.
    std::optional<qsizetype> startMetNear(qsizetype known, qsizetype position) const;
    // The first byte after known whose line reaches past from: the line that holds
    // from starts there at the soonest, as a line that starts later ends no sooner.
    // Known itself where its line reaches past from, as it then holds from.
    qsizetype firstStartPast(qsizetype known, qsizetype from) const;
    // A line start up to position where the lines from every start from first to
    // last lead, line after line; nothing where they do not before it, or before
    // they have walked budget bytes, which counts down.
    std::optional<qsizetype>
    startWhereLinesMeet(qsizetype first, qsizetype last, qsizetype position, qsizetype& budget) const;
    // The first byte from position on that a line may start at: in the UTF-8 view, none inside a sequence.
    qsizetype mayStartFrom(qsizetype position) const;
    // Where the line from there ends.
    qsizetype endOfLineFrom(qsizetype position) const { return walk(mayStartFrom(position)).next; }
    // Adds to starts, in order and once each, where the lines from first to last end, given where those two end.
    void nextStartsFrom(
        qsizetype first, qsizetype firstNext, qsizetype last, qsizetype lastNext, std::vector<qsizetype>& starts) const;
    std::vector<Mark>::iterator settledEnd() const { return m_marks.begin() + m_firstStale; }

    const PieceTable& m_text;
    const ByteGlyphs* m_glyphs = nullptr;
    double m_width = 0;
    TextView m_view = TextView::CodePage;
    // Settled marks, then from m_firstStale on the shifted marks of an older layout,
    // numbered as m_lineCount counts until they settle.
    mutable std::vector<Mark> m_marks{{0, 0}};
    mutable qsizetype m_firstStale = 1;
    // The start of a line up to which the layout is settled, and the lines since the last mark.
    mutable Mark m_frontier{0, 0};
    mutable qsizetype m_sinceMark = 0;
    // Line starts beyond the frontier met walking a long stretch without a line break, in order.
    mutable std::vector<qsizetype> m_walked;
    mutable bool m_settled = true;
    mutable qsizetype m_lineCount = 1;
};
