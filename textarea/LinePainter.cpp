#include "textarea/LinePainter.h"

#include "core/ByteCodec.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>
#include <vector>

void LinePainter::draw(QPainter& painter, const VisualLine& line, int y, bool holdsCaret) const
{
    // The input method's text in progress stands at the caret, and the rest of the line makes room for it.
    const bool composing = holdsCaret && !m_preedit.isEmpty();
    // An empty text draws nothing, and so needs no glyphs yet.
    if (line.start == line.textEnd && !line.hasBreak && !composing) {
        return;
    }
    if (m_shapes && LineShapes::needsShaping(m_text, line)) {
        drawShaped(painter, line, y, composing);
        return;
    }
    const QFontMetricsF metrics(m_font);
    const double preeditWidth = composing ? metrics.horizontalAdvance(m_preedit) : 0;
    double preeditLeft = 0;
    const qsizetype selectedFrom = std::clamp(m_selectionStart, line.start, line.textEnd);
    const qsizetype selectedTo = std::clamp(m_selectionEnd, line.start, line.textEnd);
    // Runs of glyphs by font, unselected ones first and then selected ones.
    const qsizetype fonts = m_glyphs.fonts().size();
    std::vector<QList<quint32>> glyphs(2 * fonts);
    std::vector<QList<QPointF>> positions(2 * fonts);
    // Glyphs stand on half pixels of the screen. Qt draws a glyph anew at every
    // fraction of a pixel it meets, so an edit that shifts the rest of its line
    // would otherwise pay for nearly every glyph there; half a pixel keeps the
    // spacing even to the eye.
    const double halfPixels = 2 * m_pixelRatio;
    // Letters with combining marks, drawn after the runs.
    struct Cluster
    {
        double x;
        QList<QGlyphRun> runs;
        bool selected;
    };
    std::vector<Cluster> clusters;
    double x = 0;
    double selectionLeft = 0;
    double selectionRight = 0;
    for (qsizetype i = line.start; i < line.textEnd; ++i) {
        const unsigned char byte = m_text.at(i);
        if (composing && i == m_cursor) {
            preeditLeft = x;
            x += preeditWidth;
        }
        if (i == selectedFrom) {
            selectionLeft = x;
        }
        const bool selected = i >= selectedFrom && i < selectedTo;
        // A letter with its combining marks, or marks with no letter before them
        // in the line, shaped together as Qt shapes them; every byte stays a step of the caret.
        const bool mark = m_glyphs.isMark(byte);
        const bool glyph = !mark && m_glyphs.width(byte) >= 0;
        const bool leadingMark = mark && (i == line.start || m_glyphs.width(m_text.at(i - 1)) < 0);
        const qsizetype clusterEnd = glyph ? marksAfter(line, i + 1) : (leadingMark ? marksAfter(line, i) : i);
        if (clusterEnd > i + (glyph ? 1 : 0)) {
            QString characters;
            for (qsizetype c = i; c < clusterEnd; ++c) {
                characters.append(ByteCodec::toChar(m_text.at(c), ByteCodec::Breaks::Kept));
            }
            clusters.push_back({std::round(x * halfPixels) / halfPixels, m_glyphs.cluster(characters), selected});
        } else if (glyph) {
            const qsizetype run = m_glyphs.fontIndex(byte) + (selected ? fonts : 0);
            glyphs[run].append(m_glyphs.glyph(byte));
            positions[run].append(QPointF(std::round(x * halfPixels) / halfPixels, 0));
        }
        x += m_glyphs.advance(byte, x);
        if (selected && i + 1 == selectedTo) {
            selectionRight = x;
        }
    }
    // A selected line break shows as a little selected room after the line.
    if (line.hasBreak && m_selectionStart <= line.textEnd && m_selectionEnd > line.textEnd) {
        selectionLeft = selectedFrom == line.textEnd ? x : selectionLeft;
        selectionRight = x + m_glyphs.width(' ');
    }
    if (selectionRight > selectionLeft) {
        painter.fillRect(QRectF(m_left + selectionLeft, y, selectionRight - selectionLeft, m_glyphs.lineHeight()),
                         m_palette.highlight());
    }
    for (qsizetype run = 0; run < 2 * fonts; ++run) {
        if (glyphs[run].isEmpty()) {
            continue;
        }
        QGlyphRun glyphRun;
        glyphRun.setRawFont(m_glyphs.fonts()[run % fonts]);
        glyphRun.setGlyphIndexes(glyphs[run]);
        glyphRun.setPositions(positions[run]);
        painter.setPen(run < fonts ? m_palette.text().color() : m_palette.highlightedText().color());
        painter.drawGlyphRun(QPointF(m_left, y + m_glyphs.ascent()), glyphRun);
    }
    for (const Cluster& cluster : clusters) {
        painter.setPen(cluster.selected ? m_palette.highlightedText().color() : m_palette.text().color());
        for (const QGlyphRun& run : cluster.runs) {
            painter.drawGlyphRun(QPointF(m_left + cluster.x, y + m_glyphs.ascent()), run);
        }
    }
    if (composing) {
        preeditLeft = m_cursor >= line.textEnd ? x : preeditLeft;
        // One unbroken underline, whatever fonts the characters come from.
        const QPointF origin(m_left + preeditLeft, y + m_glyphs.ascent());
        painter.setFont(m_font);
        painter.setPen(m_palette.text().color());
        painter.drawText(origin, m_preedit);
        const double thickness = std::max(1.0, metrics.lineWidth());
        painter.fillRect(QRectF(origin.x(), origin.y() + metrics.underlinePos(), preeditWidth, thickness),
                         m_palette.text());
    }
}

void LinePainter::drawShaped(QPainter& painter, const VisualLine& line, int y, bool composing) const
{
    const std::shared_ptr<const ShapedLine> shaped = composing
        ? m_shapes->composed(m_text, line, m_cursor - line.start, m_preedit)
        : m_shapes->shape(m_text, line);
    const QTextLine textLine = shaped->line();
    QList<QTextLayout::FormatRange> selections;
    const qsizetype from = std::clamp(m_selectionStart, line.start, line.textEnd) - line.start;
    const qsizetype to = std::clamp(m_selectionEnd, line.start, line.textEnd) - line.start;
    if (to > from) {
        // Composing, the selection is gone: the input method's text replaces it.
        QTextLayout::FormatRange selected{
            static_cast<int>(shaped->indexOf(from)), static_cast<int>(shaped->indexOf(to) - shaped->indexOf(from)), {}};
        selected.format.setBackground(m_palette.highlight());
        selected.format.setForeground(m_palette.highlightedText());
        selections.append(selected);
    }
    // The baseline where the code-page view has it, whatever fonts the line falls back on.
    painter.setPen(m_palette.text().color());
    shaped->layout.draw(&painter, QPointF(m_left, y + m_glyphs.ascent() - textLine.ascent()), selections);
    if (line.hasBreak && m_selectionStart <= line.textEnd && m_selectionEnd > line.textEnd) {
        const double x = textLine.naturalTextWidth();
        painter.fillRect(QRectF(m_left + x, y, m_glyphs.width(' '), m_glyphs.lineHeight()), m_palette.highlight());
    }
}

qsizetype LinePainter::marksAfter(const VisualLine& line, qsizetype position) const
{
    while (position < line.textEnd && m_glyphs.isMark(m_text.at(position))) {
        ++position;
    }
    return position;
}
