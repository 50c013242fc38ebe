/*
 * Finds line starts by measuring bytes, with walk as the single step the other methods repeat.
 * Sorted marks keep the line number and position of some starts; lookups binary search them and
 * walk on from there. relayout must set the glyphs and width before non-empty text is walked, and
 * update expects the buffer to hold the edit already.
 */
#include "widgets/WrapLayout.h"

#include <algorithm>

namespace {

// Lines between two kept starts.
constexpr qsizetype Step = 32;

} // namespace

WrapLayout::WrapLayout(const GapBuffer& text)
    : m_text(text)
{ }

VisualLine WrapLayout::walk(qsizetype start) const
{
    const qsizetype size = m_text.size();
    double x = 0;
    for (qsizetype i = start; i < size; ++i) {
        const unsigned char byte = m_text.at(i);
        double w = m_glyphs->width(byte);
        // A negative width is a marker: a tab's advance depends on x, and any other marker ends
        // the line.
        if (w < 0) {
            if (w != ByteGlyphs::Tab) {
                const bool pair = w == ByteGlyphs::CarriageReturn && i + 1 < size && m_text.at(i + 1) == '\n';
                return {start, i, i + (pair ? 2 : 1), true};
            }
            w = m_glyphs->tabAdvance(x);
        }
        x += w;
        // A line takes at least one byte however narrow the width, so walking on from next moves
        // forward.
        if (x > m_width && i > start) {
            return {start, i, i, false};
        }
    }
    return {start, size, size, false};
}

void WrapLayout::relayout(const ByteGlyphs* glyphs, double width)
{
    m_glyphs = glyphs;
    m_width = width;
    m_marks.assign(1, {0, 0});
    qsizetype line = 0;
    for (VisualLine v = walk(0);; v = walk(v.next)) {
        ++line;
        if (isLast(v)) {
            break;
        }
        if (line % Step == 0) {
            m_marks.push_back({line, v.next});
        }
    }
    m_lineCount = line;
}

void WrapLayout::update(qsizetype position, qsizetype removed, qsizetype inserted)
{
    const qsizetype delta = inserted - removed;
    const auto byPosition = [](const Mark& mark, qsizetype p) { return mark.position < p; };
    // The last kept start before the edit is still a line start; so is every old
    // one after the edit that the new lines meet exactly.
    const auto first = std::lower_bound(m_marks.begin(), m_marks.end(), position, byPosition);
    // Goes back to a mark strictly before the edit, or to the one at 0, since an edit at a line
    // start can change where the line before it ends.
    const qsizetype from = std::max<qsizetype>(0, first - m_marks.begin() - 1);
    auto again = std::lower_bound(m_marks.begin() + from + 1, m_marks.end(), position + removed, byPosition);

    std::vector<Mark> fresh;
    qsizetype line = m_marks[from].line;
    qsizetype sinceMark = 0;
    for (VisualLine v = walk(m_marks[from].position);; v = walk(v.next)) {
        ++line;
        if (isLast(v)) {
            again = m_marks.end();
            m_lineCount = line;
            break;
        }
        while (again != m_marks.end() && again->position + delta < v.next) {
            ++again;
        }
        if (again != m_marks.end() && again->position + delta == v.next) {
            const qsizetype shift = line - again->line;
            for (auto mark = again; mark != m_marks.end(); ++mark) {
                mark->line += shift;
                mark->position += delta;
            }
            m_lineCount += shift;
            break;
        }
        if (++sinceMark == Step) {
            fresh.push_back({line, v.next});
            sinceMark = 0;
        }
    }
    // The fresh marks replace the stale ones in place, which keeps the order the searches rely on.
    const auto kept = m_marks.erase(m_marks.begin() + from + 1, again);
    m_marks.insert(kept, fresh.begin(), fresh.end());
}

VisualLine WrapLayout::line(qsizetype index) const
{
    const auto byLine = [](qsizetype l, const Mark& mark) { return l < mark.line; };
    const auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), index, byLine) - 1;
    VisualLine v = walk(mark->position);
    // An index past the end gives the last line.
    for (qsizetype l = mark->line; l < index && !isLast(v); ++l) {
        v = walk(v.next);
    }
    return v;
}

qsizetype WrapLayout::lineOf(qsizetype position) const
{
    const auto byPosition = [](qsizetype p, const Mark& mark) { return p < mark.position; };
    const auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), position, byPosition) - 1;
    qsizetype index = mark->line;
    // A position equal to next belongs to the following line, but the end of the text stays on the
    // last one.
    for (VisualLine v = walk(mark->position); position >= v.next && !isLast(v); v = walk(v.next)) {
        ++index;
    }
    return index;
}
