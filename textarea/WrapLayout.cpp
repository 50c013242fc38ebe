#include "textarea/WrapLayout.h"

#include "core/ByteCodec.h"
#include "core/Utf8.h"
#include "textarea/CharacterBreaks.h"
#include "textarea/LineBreak.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace {

// Lines between two kept starts.
constexpr qsizetype Step = 32;
// Bytes an edit lays out before it leaves the rest to settle later.
constexpr qsizetype EditBudget = 16 * 1024;
constexpr qsizetype Everything = std::numeric_limits<qsizetype>::max();
// Beyond the settled lines, a line start is kept every this many bytes of a
// long stretch without a line break once it has been walked, so that the start
// of a line near any place walked before is found within about this many bytes.
constexpr qsizetype Reach = 4 * 1024;
// The most bytes a row holds: characters of no width (joiners, marks) would
// otherwise make a row of however many there are, laid out whole on every key.
constexpr qsizetype LongestRow = 4 * 1024;
// The most bytes before a jump from which the lines from every start that a line
// there may have are followed until they fall into step.
constexpr qsizetype MeetWithin = 4 * 1024 * 1024;
// The bytes after a break inside a word that decide where it goes: a dictionary
// finds the words of scripts without blanks only in the whole of their letters.
constexpr qsizetype LookAhead = 128;

} // namespace

WrapLayout::WrapLayout(const PieceTable& text)
    : m_text(text)
{ }

VisualLine WrapLayout::walk(qsizetype start) const
{
    const qsizetype size = m_text.size();
    const std::array<double, 256>& widths = m_glyphs->widths();
    const bool characters = m_view == TextView::Utf8;
    double x = 0;
    // Where the last word of the line starts, after blanks.
    qsizetype wordStart = start;
    for (qsizetype i = start; i < size;) {
        // A run of bytes at a time, as long lines are walked often.
        const QByteArrayView run = m_text.runFrom(i);
        const auto* bytes = reinterpret_cast<const unsigned char*>(run.data()) - i;
        for (const qsizetype end = i + run.size(); i < end;) {
            const unsigned char byte = bytes[i];
            double w = widths[byte];
            qsizetype length = 1;
            if (characters && byte >= 0x80) {
                char32_t character = 0;
                // A sequence across pieces is put together.
                const int found = end - i >= 4 ? Utf8::sequenceAt(QByteArrayView(bytes + i, 4), &character)
                                               : m_text.sequenceAt(i, size, &character);
                if (found > 0) {
                    length = found;
                    w = m_glyphs->characterWidth(character);
                }
            } else if (w < 0) {
                if (w != ByteGlyphs::Tab) {
                    const bool pair = w == ByteGlyphs::CarriageReturn && m_text.isLineBreakPair(i + 1);
                    return {start, i, i + (pair ? 2 : 1), true};
                }
                w = m_glyphs->tabAdvance(x);
            }
            x += w;
            if (byte == ' ' || byte == '\t') {
                // Blanks at the end of a line hang past its width.
                wordStart = i + 1;
            } else if ((x > m_width && i > start && w > 0) || i - start >= LongestRow) {
                // A word longer than the line breaks where it no longer fits.
                qsizetype wrap = wordStart > start ? wordStart : (characters ? breakInWord(start, i) : i);
                // A mark or a skin tone after a blank is a part of the blank's character.
                if (characters && wrap == wordStart && !startsClusterAfterBlank(wrap)) {
                    wrap = breakInWord(start, i);
                }
                return {start, wrap, wrap, false};
            }
            i += length;
        }
    }
    return {start, size, size, false};
}

bool WrapLayout::startsClusterAfterBlank(qsizetype position) const
{
    if (position >= m_text.size() || m_text.at(position) < 0x80) {
        return true;
    }
    char32_t character = 0;
    const int length = m_text.sequenceAt(position, m_text.size(), &character);
    return length == 0 || !CharacterBreaks::joinsBlank(char(m_text.at(position - 1)), character);
}

qsizetype WrapLayout::breakInWord(qsizetype start, qsizetype position) const
{
    // The break may depend on the characters after the one that does not fit.
    qsizetype end = std::min(m_text.size(), position + LookAhead);
    while (end < m_text.size() && Utf8::isContinuation(m_text.at(end))) {
        ++end;
    }
    const ByteCodec::Utf8Characters shown
        = ByteCodec::charactersOf(m_text.mid(start, end - start), ByteCodec::Breaks::Kept);
    const QString& characters = shown.characters;
    const qsizetype at = shown.indexOf(position - start);
    // Unicode's line breaks may part a character, such as a letter from a skin tone after it.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, characters);
    lines.setPosition(at);
    qsizetype before = lines.isAtBoundary() ? at : lines.toPreviousBoundary();
    while (before > 0 && !CharacterBreaks::isBoundary(characters, before)) {
        before = lines.toPreviousBoundary();
    }
    if (before <= 0) {
        before = CharacterBreaks::isBoundary(characters, at) ? at : CharacterBreaks::previous(characters, at);
    }
    // One character wider than the line stands on a line of its own.
    return start + shown.offsets[before > 0 ? before : CharacterBreaks::next(characters, 0)];
}

void WrapLayout::relayout(const ByteGlyphs* glyphs, double width, TextView view)
{
    m_glyphs = glyphs;
    m_width = width;
    m_view = view;
    m_marks.assign(1, {0, 0});
    m_firstStale = 1;
    m_frontier = {0, 0};
    m_sinceMark = 0;
    m_settled = false;
    m_lineCount = 0;
    m_walked.clear();
    settle(EditBudget, -1, -1);
    if (!m_settled) {
        // Until the rest settles, the lines laid out so far tell how many there will be.
        const double perByte = double(m_frontier.line) / std::max<qsizetype>(1, m_frontier.position);
        m_lineCount = m_frontier.line + qsizetype(perByte * double(m_text.size() - m_frontier.position)) + 1;
    }
}

void WrapLayout::settle(qsizetype budget, qsizetype beyondPosition, qsizetype beyondLine) const
{
    const auto done = [&](qsizetype walked, qsizetype start, qsizetype line) {
        return walked >= budget && start > beyondPosition && line > beyondLine;
    };
    if (m_settled || done(0, m_frontier.position, m_frontier.line)) {
        return;
    }
    std::vector<Mark> fresh;
    auto stale = m_marks.begin() + m_firstStale;
    qsizetype line = m_frontier.line;
    qsizetype start = m_frontier.position;
    qsizetype walked = 0;
    while (true) {
        const VisualLine v = walk(start);
        ++line;
        walked += v.next - start + 1;
        if (isLast(v)) {
            stale = m_marks.end();
            m_lineCount = line;
            m_settled = true;
            break;
        }
        start = v.next;
        while (stale != m_marks.end() && stale->position < start) {
            ++stale;
        }
        // Meeting an old start exactly, the old lines from there on hold again.
        if (stale != m_marks.end() && stale->position == start) {
            const qsizetype shift = line - stale->line;
            for (auto mark = stale; mark != m_marks.end(); ++mark) {
                mark->line += shift;
            }
            m_lineCount += shift;
            m_settled = true;
            break;
        }
        if (++m_sinceMark == Step) {
            fresh.push_back({line, start});
            m_sinceMark = 0;
        }
        if (done(walked, start, line)) {
            break;
        }
    }
    m_frontier = {line, start};
    m_walked.erase(m_walked.begin(), std::lower_bound(m_walked.begin(), m_walked.end(), start));
    const auto kept = m_marks.erase(m_marks.begin() + m_firstStale, stale);
    m_marks.insert(kept, fresh.begin(), fresh.end());
    m_firstStale = m_settled ? static_cast<qsizetype>(m_marks.size()) : m_firstStale + qsizetype(fresh.size());
}

void WrapLayout::aboutToReplace(qsizetype position, qsizetype removed)
{
    if (m_settled || position + removed <= m_frontier.position) {
        // The old bytes are walked while they are still there, so that the edit happens before the frontier.
        settle(0, position + removed, -1);
        return;
    }
    // An edit beyond the frontier leaves the old lines after it out of step with
    // the rest; they settle afresh rather than be walked up to now.
    m_marks.erase(settledEnd(), m_marks.end());
}

void WrapLayout::replaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    // The last start walked to before the edit may not be one now (see below), nor
    // perhaps the one before it where lines are long; those after it are walked again.
    const auto walked = std::lower_bound(m_walked.begin(), m_walked.end(), position);
    m_walked.erase(m_walked.begin() + std::max<qsizetype>(0, walked - m_walked.begin() - 2), m_walked.end());
    // Past the frontier, no settled line holds a byte of the edit.
    if (!m_settled && position > m_frontier.position) {
        return;
    }
    const qsizetype delta = inserted - removed;
    const auto byPosition = [](const Mark& mark, qsizetype p) { return mark.position < p; };
    // The last but one mark before the edit is still a line start: the last one may
    // not be, where the edit lets the word at its start fit onto the line before.
    // Every old one after the edit may be met again. Unsettled marks count lines as
    // m_lineCount does, so settled ones after the edit give way to them.
    const auto first = std::lower_bound(m_marks.begin(), settledEnd(), position, byPosition);
    const qsizetype from = std::max<qsizetype>(0, first - m_marks.begin() - 2);
    auto old = std::lower_bound(m_marks.begin() + from + 1, settledEnd(), position + removed, byPosition);
    if (!m_settled) {
        old = m_marks.begin() + m_firstStale;
    }
    for (auto mark = old; mark != m_marks.end(); ++mark) {
        mark->position += delta;
    }
    m_marks.erase(m_marks.begin() + from + 1, old);
    m_firstStale = from + 1;
    m_frontier = m_marks[from];
    m_sinceMark = 0;
    m_settled = false;
    // A long insert, such as an undone deletion of the whole text, settles in
    // the background as a loaded text does.
    settle(EditBudget, position + std::min(inserted, EditBudget), -1);
}

qsizetype WrapLayout::lineCount() const
{
    settle(Everything, -1, -1);
    return m_lineCount;
}

VisualLine WrapLayout::line(qsizetype index) const
{
    settle(0, -1, index);
    const auto byLine = [](qsizetype l, const Mark& mark) { return l < mark.line; };
    const auto mark = std::upper_bound(m_marks.begin(), settledEnd(), index, byLine) - 1;
    VisualLine v = walk(mark->position);
    for (qsizetype l = mark->line; l < index && !isLast(v); ++l) {
        v = walk(v.next);
    }
    return v;
}

qsizetype WrapLayout::lineOf(qsizetype position) const
{
    settle(0, position, -1);
    const auto byPosition = [](qsizetype p, const Mark& mark) { return p < mark.position; };
    const auto mark = std::upper_bound(m_marks.begin(), settledEnd(), position, byPosition) - 1;
    qsizetype index = mark->line;
    for (VisualLine v = walk(mark->position); position >= v.next && !isLast(v); v = walk(v.next)) {
        ++index;
    }
    return index;
}

qsizetype WrapLayout::knownStartBefore(qsizetype position) const
{
    const qsizetype frontier = m_frontier.position;
    if (m_settled || position <= frontier) {
        const auto byPosition = [](qsizetype p, const Mark& mark) { return p < mark.position; };
        return (std::upper_bound(m_marks.begin(), settledEnd(), position, byPosition) - 1)->position;
    }
    // Beyond it: the end of the nearest line break after the frontier or a start walked to before.
    const auto walked = std::upper_bound(m_walked.begin(), m_walked.end(), position);
    const qsizetype known = walked == m_walked.begin() ? frontier : std::max(frontier, *(walked - 1));
    const qsizetype near = std::max(known, position - Reach);
    qsizetype start = startAfterBreakIn(near, position);
    if (start < 0 && near == known) {
        start = known;
    }
    if (start >= 0) {
        return start;
    }
    // Lines are laid out from where they truly start, so that they show as they
    // will once settled: found close by where the lines there fall into step,
    // and otherwise from their start however far back that is, walked once.
    std::vector<qsizetype> fresh;
    if (const std::optional<qsizetype> met = startMetNear(known, position)) {
        start = *met;
        if (start > known) {
            fresh.push_back(start);
        }
    } else {
        start = startAfterBreakIn(known, near);
        start = start < 0 ? known : start;
    }
    for (VisualLine v = walk(start); v.next <= position && !isLast(v); v = walk(v.next)) {
        if (v.next - start >= Reach) {
            start = v.next;
            fresh.push_back(start);
        }
    }
    m_walked.insert(m_walked.begin() + (walked - m_walked.begin()), fresh.begin(), fresh.end());
    return start;
}

qsizetype WrapLayout::startAfterBreakIn(qsizetype from, qsizetype position) const
{
    for (qsizetype i = position - 1;; --i) {
        i = m_text.lastBreakByteIn(from, i + 1);
        if (i < 0) {
            return -1;
        }
        // Not the CR of a pair that position splits.
        if (m_text.at(i) == '\n' || !m_text.isLineBreakPair(i + 1)) {
            return i + 1;
        }
    }
}

std::optional<qsizetype> WrapLayout::startMetNear(qsizetype known, qsizetype position) const
{
    // From close by first, as the lines fall into step within a few lines in most
    // texts; in all, walking a fraction of what a walk from known would.
    qsizetype budget = (position - known) / 4;
    for (qsizetype back = Reach; back <= MeetWithin && position - back > known && budget > 0; back *= 4) {
        const qsizetype from = mayStartFrom(position - back);
        const qsizetype first = firstStartPast(known, from);
        if (first == known) {
            return known;
        }
        if (const std::optional<qsizetype> met = startWhereLinesMeet(first, from, position, budget)) {
            return met;
        }
    }
    return std::nullopt;
}

qsizetype WrapLayout::firstStartPast(qsizetype known, qsizetype from) const
{
    qsizetype passes = from;
    qsizetype before = from;
    for (qsizetype span = Reach;; span *= 2) {
        before = std::max(known, from - span);
        if (endOfLineFrom(before) <= from) {
            break;
        }
        if (before == known) {
            return known;
        }
        passes = before;
    }
    while (passes - before > 1) {
        const qsizetype middle = before + (passes - before) / 2;
        (endOfLineFrom(middle) > from ? passes : before) = middle;
    }
    return mayStartFrom(passes);
}

std::optional<qsizetype>
WrapLayout::startWhereLinesMeet(qsizetype first, qsizetype last, qsizetype position, qsizetype& budget) const
{
    // Where the lines from each of them end, and the lines after those, until they
    // are lines of one run, one after another: whichever the true start was, the
    // last of them is then a line start.
    std::vector<qsizetype> starts;
    nextStartsFrom(first, walk(first).next, last, walk(last).next, starts);
    // Where the lines from the starts before end, as many of them start again.
    std::vector<qsizetype> ends;
    std::vector<qsizetype> startsBefore;
    std::vector<qsizetype> endsBefore;
    while (starts.back() <= position && budget > 0) {
        ends.clear();
        bool run = true;
        auto before = startsBefore.cbegin();
        for (qsizetype i = 0; i < qsizetype(starts.size()); ++i) {
            before = std::lower_bound(before, startsBefore.cend(), starts[i]);
            if (before != startsBefore.cend() && *before == starts[i]) {
                ends.push_back(endsBefore[before - startsBefore.cbegin()]);
            } else {
                const VisualLine v = walk(starts[i]);
                if (isLast(v)) {
                    return std::nullopt;
                }
                budget -= v.next - v.start;
                ends.push_back(v.next);
            }
            run = run && (i + 1 == qsizetype(starts.size()) || ends.back() == starts[i + 1]);
        }
        if (run) {
            return starts.back();
        }
        startsBefore.swap(starts);
        endsBefore.swap(ends);
        starts.clear();
        for (const qsizetype end : endsBefore) {
            if (starts.empty() || starts.back() != end) {
                starts.push_back(end);
            }
        }
    }
    return std::nullopt;
}

void WrapLayout::nextStartsFrom(
    qsizetype first, qsizetype firstNext, qsizetype last, qsizetype lastNext, std::vector<qsizetype>& starts) const
{
    // A line that starts later ends no sooner, so the lines between two that end together end there too.
    if (firstNext == lastNext || last - first <= 1) {
        for (const qsizetype next : {firstNext, lastNext}) {
            if (starts.empty() || starts.back() != next) {
                starts.push_back(next);
            }
        }
        return;
    }
    const qsizetype middle = first + (last - first) / 2;
    const qsizetype middleNext = endOfLineFrom(middle);
    nextStartsFrom(first, firstNext, middle, middleNext, starts);
    nextStartsFrom(middle, middleNext, last, lastNext, starts);
}

qsizetype WrapLayout::mayStartFrom(qsizetype position) const
{
    position = std::max<qsizetype>(0, position);
    if (m_view == TextView::Utf8) {
        while (position < m_text.size() && Utf8::isContinuation(m_text.at(position))) {
            ++position;
        }
    }
    return position;
}

VisualLine WrapLayout::lineAround(qsizetype position) const
{
    VisualLine v = walk(knownStartBefore(position));
    while (position >= v.next && !isLast(v)) {
        v = walk(v.next);
    }
    return v;
}

std::pair<qsizetype, qsizetype> WrapLayout::linesBefore(qsizetype start, qsizetype count) const
{
    qsizetype moved = 0;
    std::vector<qsizetype> starts;
    while (moved < count && start > 0) {
        starts.clear();
        for (VisualLine v = walk(knownStartBefore(start - 1)); v.start < start; v = walk(v.next)) {
            starts.push_back(v.start);
            if (isLast(v)) {
                break;
            }
        }
        const qsizetype back = std::min<qsizetype>(count - moved, static_cast<qsizetype>(starts.size()));
        start = starts[starts.size() - back];
        moved += back;
    }
    return {start, moved};
}
