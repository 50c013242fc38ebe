#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QTextLayout>

// Lines as Qt itself lays them out, drawn as the text area draws the lines of a
// UTF-8 text, and the comparison of such pictures with what is on screen.
namespace QtLines {

// The characters of a line as the text area shows them: C0 controls but the tab, and DEL, as their pictures.
QString shown(const QString& line);
// The layout's text as the text area lays out a line: in the font without kerning,
// unwrapped, with tab stops every 8 spaces, left aligned.
QTextLine layOut(QTextLayout& layout, const QFont& font);
// Characters from to to (UTF-16 units) of a row, selected.
struct Selected
{
    qsizetype row = -1;
    int from = 0;
    int to = 0;
};
// The lines on the palette's base in its text colour, each laid out so, from origin's x and
// on its row's baseline as the font has it, whatever fonts the line falls back on; a
// selected part in the palette's colours of a selection.
QImage draw(const QStringList& lines,
            const QFont& font,
            const QPalette& palette,
            QSize size,
            double pixelRatio,
            QPoint origin,
            Selected selected = {});
// The characters that no face at hand has a glyph for, which would show as boxes
// (of the line as shown).
QString withoutGlyphs(const QString& line, const QFont& font);
// The dark pixels of image that have no dark pixel at their place, or a pixel beside
// it in the same row, in other: glyphs may stand a fraction of a pixel apart.
int inkWithoutMatch(const QImage& image, const QImage& other);
// The pixels whose grey differs by more than a quarter of the scale.
int pixelsApart(const QImage& image, const QImage& other);
// The dark pixels.
int inkOf(const QImage& image);
// Whether two pictures of lines agree: each one's ink lies within a pixel of the
// other's, and few pixels differ much, where a line shifted by half a pixel
// would differ in a quarter of its ink or more.
bool agree(const QImage& image, const QImage& other);
// Both images side by side, for a person to compare.
QImage besideEachOther(const QImage& left, const QImage& right);

} // namespace QtLines
