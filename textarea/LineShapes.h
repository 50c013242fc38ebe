#pragma once

#include "core/ByteCodec.h"
#include "textarea/PieceTable.h"
#include "textarea/WrapLayout.h"

#include <QFont>
#include <QHash>
#include <QTextLayout>
#include <memory>
#include <vector>

// A row of a UTF-8 text as Qt lays it out: shaped, in its line's reading order,
// with fallback fonts; what the text area draws, and where its caret and clicks fall.
// Its characters' offsets count from the row's start.
struct ShapedLine : ByteCodec::Utf8Characters
{
    QTextLayout layout;

    QTextLine line() const { return layout.lineAt(0); }
};

// The lines of a UTF-8 text that show, laid out once and kept by their bytes,
// so that an edit or a scroll lays out only the lines it changes.
class LineShapes
{
public:
    void reset(const QFont& font, double tabStop);
    // A character as a line shows it: Unicode's line separator, which Qt's layout
    // would break the line at, as a blank, as the line breaks only at CR and LF.
    static QString shownAs(char32_t character);
    // Whether a line needs Qt's layout in the UTF-8 view: one of ASCII alone is
    // drawn as in the code-page view, a glyph a byte.
    static bool needsShaping(const PieceTable& text, const VisualLine& line);
    // The row laid out, or as kept; laidOut, where given, tells which.
    std::shared_ptr<const ShapedLine>
    shape(const PieceTable& text, const VisualLine& line, bool* laidOut = nullptr) const;
    // The direction of the line break the row is a part of, from its first letter
    // that has one, as Qt and every editor of the system take it.
    static Qt::LayoutDirection directionOf(const PieceTable& text, const VisualLine& row);
    // The line with the input method's text in progress at a byte offset, underlined; not kept.
    std::shared_ptr<const ShapedLine>
    composed(const PieceTable& text, const VisualLine& line, qsizetype offset, const QString& preedit) const;

private:
    std::shared_ptr<ShapedLine>
    layOut(QByteArrayView bytes, Qt::LayoutDirection direction, qsizetype preeditOffset, const QString& preedit) const;

    QFont m_font;
    double m_tabStop = 1;
    mutable QHash<Text, std::shared_ptr<const ShapedLine>> m_lines;
};
