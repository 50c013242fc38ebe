/*
 * Draws rows of text through QTextLayout and compares pictures by their grey values. draw() first
 * replaces control characters through shown(), then lays each row out with layOut(), and
 * withoutGlyphs() takes the same path one character at a time. agree() rests on three pixel
 * counts, for ink out of place, for strong differences and for ink in total, and besideEachOther()
 * makes a picture for a person once a comparison has failed or is in doubt.
 */
#include "tests/support/QtLines.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace QtLines {

// The returned line refers to the layout's own data, so the layout must outlive it.
QTextLine layOut(QTextLayout& layout, const QFont& font)
{
    QFont unkerned = font;
    unkerned.setKerning(false);
    layout.setFont(unkerned);
    // At the left, in the direction of the line's first letter that has one.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(layout.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    // The advance is kept as a fraction: a space 7.5 units wide puts the stops 60 units apart,
    // where one rounded to 8 would put them at 64 and drift from column to column.
    option.setTabStopDistance(8 * QFontMetricsF(unkerned).horizontalAdvance(QLatin1Char(' ')));
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

QString shown(const QString& line)
{
    QString characters = line;
    for (QChar& c : characters) {
        if (c == QLatin1Char('\x7f')) {
            c = QChar(0x2421);
        } else if (c.unicode() < 0x20 && c != QLatin1Char('\t')) {
            // The pictures stand in the order of the controls, so code 0x1B becomes U+241B. One
            // UTF-16 unit replaces one, which keeps selection offsets into the original line
            // valid.
            c = QChar(0x2400 + c.unicode());
        }
    }
    return characters;
}

QImage draw(const QStringList& lines,
            const QFont& font,
            const QPalette& palette,
            QSize size,
            double pixelRatio,
            QPoint origin,
            Selected selected)
{
    // The size is in logical units: 100 by 20 at a ratio of 2 gives 200 by 40 pixels, while the
    // painter goes on working in units.
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(palette.base().color());
    QPainter painter(&image);
    painter.setPen(palette.text().color());
    const QFontMetrics metrics(font);
    const int height = std::max(1, metrics.lineSpacing());
    for (qsizetype row = 0; row < lines.size(); ++row) {
        QTextLayout layout(shown(lines[row]));
        const QTextLine line = layOut(layout, font);
        QList<QTextLayout::FormatRange> selections;
        if (row == selected.row) {
            QTextLayout::FormatRange range{selected.from, selected.to - selected.from, {}};
            range.format.setBackground(palette.highlight());
            range.format.setForeground(palette.highlightedText());
            selections.append(range);
        }
        // A fallback font can raise the line's ascent above that of the main font, so the
        // difference is taken off. With a row height of 16, a font ascent of 12 and a line ascent
        // of 15, row 2 is drawn at 29 below the origin, and its baseline falls on 44, as it would
        // without the fallback.
        layout.draw(
            &painter, QPointF(origin.x(), origin.y() + row * height + metrics.ascent() - line.ascent()), selections);
    }
    return image;
}

QString withoutGlyphs(const QString& line, const QFont& font)
{
    QString missing;
    for (const char32_t character : shown(line).toUcs4()) {
        // Joiners and variation selectors have no glyph of their own.
        if (QChar::category(character) == QChar::Other_Format || (character >= 0xFE00 && character <= 0xFE0F)) {
            continue;
        }
        QTextLayout layout(QString::fromUcs4(&character, 1));
        layOut(layout, font);
        for (const QGlyphRun& run : layout.glyphRuns()) {
            // Glyph 0 is the one a font shows for characters it lacks, and the layout has tried
            // its fallback fonts by now.
            if (run.glyphIndexes().contains(0)) {
                missing.append(QString::fromUcs4(&character, 1));
            }
        }
    }
    return missing;
}

int inkWithoutMatch(const QImage& image, const QImage& other)
{
    int unmatched = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 128) {
                continue;
            }
            bool matched = false;
            for (int near = std::max(0, x - 1); near <= std::min(other.width() - 1, x + 1) && y < other.height();
                 ++near) {
                // The match is looser than the test for ink: a pixel of grey 120 counts as ink and
                // is matched by one of 180, since antialiasing may spread a stroke over two
                // pixels. Ink below the other picture's last row finds no match.
                matched = matched || qGray(other.pixel(near, y)) < 192;
            }
            unmatched += !matched;
        }
    }
    return unmatched;
}

int pixelsApart(const QImage& image, const QImage& other)
{
    int apart = 0;
    for (int y = 0; y < std::min(image.height(), other.height()); ++y) {
        for (int x = 0; x < std::min(image.width(), other.width()); ++x) {
            // Only the area common to both pictures is compared.
            apart += std::abs(qGray(image.pixel(x, y)) - qGray(other.pixel(x, y))) > 64;
        }
    }
    return apart;
}

int inkOf(const QImage& image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ink += qGray(image.pixel(x, y)) < 128;
        }
    }
    return ink;
}

bool agree(const QImage& image, const QImage& other)
{
    // Ink is matched both ways, since one way alone would miss extra strokes in the other picture.
    // With 500 dark pixels in other, up to 50 pixels may differ strongly; with none, no pixel may.
    return inkWithoutMatch(image, other) == 0 && inkWithoutMatch(other, image) == 0
        && 10 * pixelsApart(image, other) <= inkOf(other);
}

QImage besideEachOther(const QImage& left, const QImage& right)
{
    const int gap = 8;
    QImage both(left.width() + gap + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::gray);
    QPainter painter(&both);
    // Pixel for pixel, whatever the pictures' ratio of pixels to units.
    for (const auto& [image, x] : {std::pair(left, 0), std::pair(right, left.width() + gap)}) {
        QImage pixels = image;
        // Otherwise a picture with a ratio of 2 would be drawn at half its size. The ratio is set
        // on a copy, so the caller's image keeps its own.
        pixels.setDevicePixelRatio(1);
        painter.drawImage(x, 0, pixels);
    }
    return both;
}

} // namespace QtLines
