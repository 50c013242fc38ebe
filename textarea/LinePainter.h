#pragma once

#include "textarea/ByteGlyphs.h"
#include "textarea/LineShapes.h"
#include "textarea/PieceTable.h"
#include "textarea/WrapLayout.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QPainter;

// Draws the text area's lines as its view shows them, apart from its input: the
// glyphs by font in runs, the selection and the input method's text in progress
// at the cursor. In the UTF-8 view a line beyond ASCII is drawn as Qt lays it out.
class LinePainter
{
public:
    LinePainter(const PieceTable& text,
                const ByteGlyphs& glyphs,
                const LineShapes* shapes,
                const QFont& font,
                const QPalette& palette,
                double pixelRatio,
                double left,
                qsizetype selectionStart,
                qsizetype selectionEnd,
                qsizetype cursor,
                const QString& preedit)
        : m_text(text)
        , m_glyphs(glyphs)
        , m_shapes(shapes)
        , m_font(font)
        , m_palette(palette)
        , m_pixelRatio(pixelRatio)
        , m_left(left)
        , m_selectionStart(selectionStart)
        , m_selectionEnd(selectionEnd)
        , m_cursor(cursor)
        , m_preedit(preedit)
    { }

    // One line with its top at y; holdsCaret draws the text in progress there.
    void draw(QPainter& painter, const VisualLine& line, int y, bool holdsCaret) const;

private:
    void drawShaped(QPainter& painter, const VisualLine& line, int y, bool composing) const;
    // The end of the combining marks from position on in the line.
    qsizetype marksAfter(const VisualLine& line, qsizetype position) const;

    const PieceTable& m_text;
    const ByteGlyphs& m_glyphs;
    // None in the code-page view.
    const LineShapes* m_shapes;
    const QFont& m_font;
    const QPalette& m_palette;
    double m_pixelRatio;
    double m_left;
    qsizetype m_selectionStart;
    qsizetype m_selectionEnd;
    qsizetype m_cursor;
    const QString& m_preedit;
};
