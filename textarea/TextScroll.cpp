/*
 * Keeps the byte offset of the view's top line and the scroll bar in agreement, both ways.
 * scrollLines and ensureVisible end in setTop, which limits the offset and writes the bar through
 * updateBar; the user's moves of the bar come back through followBar or stepBar. The last
 * screenful's top is kept in m_lastTop until relaidOut or edited drops it. After edited, the bar
 * is stale until updateBar runs.
 */
#include "textarea/TextScroll.h"

#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace {

// The scroll bar's steps while it counts bytes.
constexpr qsizetype ByteSteps = 1 << 24;

int clampToInt(qsizetype value)
{
    return static_cast<int>(std::clamp<qsizetype>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

TextScroll::TextScroll(const PieceTable& text, const WrapLayout& layout, QScrollBar* bar)
    : m_text(text)
    , m_layout(layout)
    , m_bar(bar)
{ }

void TextScroll::updateBar()
{
    // Setting the range can change the value and signal it while the bar is half set up; followBar
    // ignores the bar until this guard goes.
    const QScopedValueRollback guard(m_settingBar, true);
    const qsizetype visible = m_rows;
    m_byLines = m_layout.isSettled();
    if (m_byLines) {
        m_bar->setRange(0, clampToInt(m_layout.lineCount() - visible));
        m_bar->setPageStep(static_cast<int>(visible));
        m_bar->setSingleStep(1);
    } else {
        const qsizetype steps = std::min(byteScale(), ByteSteps);
        // With 16777216 steps, 40 rows and an estimated 1000000 lines, a page is 671 steps and a
        // single step 16.
        const qsizetype page = steps * visible / std::max<qsizetype>(1, m_layout.estimatedLineCount());
        m_bar->setRange(0, static_cast<int>(steps));
        m_bar->setPageStep(clampToInt(std::max<qsizetype>(1, page)));
        m_bar->setSingleStep(clampToInt(std::max<qsizetype>(1, page / visible)));
    }
    m_bar->setValue(barValueOf(m_top));
}

bool TextScroll::stepBar(int action)
{
    if (m_byLines) {
        return false;
    }
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollLines(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        scrollLines(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scrollLines(m_rows);
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollLines(-m_rows);
        break;
    default:
        return false;
    }
    // Qt moves the slider position before it announces an action and takes the value from it
    // afterwards; placed at the new top's value, it does not move the top again.
    m_bar->setSliderPosition(barValueOf(m_top));
    return true;
}

bool TextScroll::followBar()
{
    // A value that is not the top's own came from the user.
    const int value = m_bar->value();
    // Many tops can share one bar value, so an equal value keeps the exact top unrounded.
    if (m_settingBar || value == barValueOf(m_top)) {
        return false;
    }
    m_top = clamped(topOf(value));
    return true;
}

qsizetype TextScroll::lastTop() const
{
    if (m_lastTop < 0) {
        const qsizetype last = m_layout.lineAround(m_text.size()).start;
        m_lastTop = m_layout.linesBefore(last, m_rows - 1).first;
    }
    return m_lastTop;
}

qsizetype TextScroll::byteScale() const
{
    if (m_lastTop >= 0) {
        return m_lastTop;
    }
    const qsizetype lines = std::max<qsizetype>(1, m_layout.estimatedLineCount());
    return std::max<qsizetype>(0, m_text.size() - m_text.size() * m_rows / lines);
}

qsizetype TextScroll::clamped(qsizetype top) const
{
    top = std::clamp<qsizetype>(top, 0, m_text.size());
    VisualLine line = m_layout.walk(top);
    for (int row = 1; row < m_rows && !m_layout.isLast(line); ++row) {
        line = m_layout.walk(line.next);
    }
    return m_layout.isLast(line) ? std::min(top, lastTop()) : top;
}

int TextScroll::barValueOf(qsizetype top) const
{
    if (m_byLines) {
        return clampToInt(m_layout.lineOf(top));
    }
    const qsizetype last = byteScale();
    // With last at 33554432 and a maximum of 16777216, top 1000 gives 500. A guessed scale may
    // fall short of the top, hence the cap.
    return last == 0 ? 0 : static_cast<int>(std::min(top, last) * m_bar->maximum() / last);
}

qsizetype TextScroll::topOf(int value) const
{
    if (m_byLines) {
        return m_layout.line(value).start;
    }
    const int steps = m_bar->maximum();
    // The bar's end means the true last screenful even while the scale is a guess; other values go
    // back to the start of their line.
    return value >= steps ? lastTop() : m_layout.lineAround(byteScale() * value / std::max(1, steps)).start;
}

void TextScroll::setTop(qsizetype top)
{
    m_top = clamped(top);
    updateBar();
}

void TextScroll::scrollLines(qsizetype lines)
{
    qsizetype top = m_top;
    if (lines < 0) {
        top = m_layout.linesBefore(top, -lines).first;
    }
    for (VisualLine line = m_layout.walk(top); lines > 0 && !m_layout.isLast(line); --lines) {
        top = line.next;
        line = m_layout.walk(top);
    }
    setTop(top);
}

std::optional<qsizetype> TextScroll::rowOf(qsizetype start) const
{
    VisualLine line = m_layout.walk(m_top);
    for (qsizetype row = 0; row < m_rows && line.start <= start; ++row) {
        if (line.start == start) {
            return row;
        }
        if (m_layout.isLast(line)) {
            break;
        }
        line = m_layout.walk(line.next);
    }
    return std::nullopt;
}

bool TextScroll::ensureVisible(const VisualLine& line)
{
    if (rowOf(line.start)) {
        return false;
    }
    setTop(line.start < m_top ? line.start : m_layout.linesBefore(line.start, m_rows - 1).first);
    return true;
}

void TextScroll::relaidOut()
{
    m_top = m_layout.lineAround(std::min(m_top, m_text.size())).start;
    m_lastTop = -1;
    updateBar();
}

void TextScroll::edited(qsizetype position, qsizetype removed, qsizetype inserted)
{
    // Top 500 shifts to 485 when 5 bytes replace 20 at 100, and to 490 when 30 bytes at 490 go.
    // lineAround takes offsets in the new text, so the layout must know the edit first.
    if (m_top >= position) {
        // What goes in at the top's own start shows there, rather than pushing the view down.
        const qsizetype shifted
            = m_top > position && m_top >= position + removed ? m_top + inserted - removed : position;
        m_top = m_layout.lineAround(shifted).start;
    }
    m_lastTop = -1;
}
