#include "textarea/WrapLayout.h"

#include <algorithm>
#include <limits>

namespace {

// Lines between two kept starts.
constexpr qsizetype Step = 32;
// Bytes an edit lays out before it leaves the rest to settle later.
constexpr qsizetype EditBudget = 16 * 1024;
constexpr qsizetype Everything = std::numeric_limits<qsizetype>::max();

} // namespace

WrapLayout::WrapLayout(const GapBuffer& text)
    : m_text(text)
{ }

VisualLine WrapLayout::walk(qsizetype start) const
{
    const qsizetype size = m_text.size();
    double x = 0;
    // Where the last word of the line starts, after blanks.
    qsizetype wordStart = start;
    for (qsizetype i = start; i < size; ++i) {
        const unsigned char byte = m_text.at(i);
        double w = m_glyphs->width(byte);
        if (w < 0) {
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
        } else if (x > m_width && i > start) {
            // A word longer than the line breaks where it no longer fits.
            const qsizetype end = wordStart > start ? wordStart : i;
            return {start, end, end, false};
        }
    }
    return {start, size, size, false};
}

void WrapLayout::relayout(const ByteGlyphs* glyphs, double width)
{
    m_glyphs = glyphs;
    m_width = width;
    m_marks.assign(1, {0, 0});
    m_firstStale = 1;
    m_frontier = {0, 0};
    m_sinceMark = 0;
    m_settled = false;
    m_lineCount = 0;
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
    const auto kept = m_marks.erase(m_marks.begin() + m_firstStale, stale);
    m_marks.insert(kept, fresh.begin(), fresh.end());
    m_firstStale = m_settled ? static_cast<qsizetype>(m_marks.size()) : m_firstStale + qsizetype(fresh.size());
}

void WrapLayout::aboutToReplace(qsizetype position, qsizetype removed)
{
    // The old bytes are walked while they are still there, so that the edit happens before the frontier.
    settle(0, position + removed, -1);
}

void WrapLayout::replaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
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
    settle(EditBudget, position + inserted, -1);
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
