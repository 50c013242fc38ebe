// Compares the text area in a screenshot of the main window with the lines of a
// UTF-8 file drawn by Qt's own layout in the window's font, as the text area
// draws a UTF-8 text, and saves both side by side:
// LinesByQt SHOT LEFT TOP WIDTH HEIGHT FILE PICTURE, where LEFT TOP WIDTH HEIGHT
// is the text area's place in SHOT, frame included. Exits 1 where they differ.
#include "appearance/Appearance.h"
#include "tests/support/QtLines.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <cstdio>
#include <limits>

namespace {

// The text area draws its lines two units in from the edges of its viewport.
constexpr int Margin = 2;
// The widest frame a style may put around the viewport.
constexpr int FrameWidest = 4;
// Room beside the lines, short of the scroll bar and the area's end.
constexpr int Room = 6;

struct Match
{
    int apart = std::numeric_limits<int>::max();
    QImage shown;
    QImage expected;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s SHOT LEFT TOP WIDTH HEIGHT FILE PICTURE\n", argv[0]);
        return 2;
    }
    const QImage shot = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QRect area(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    QFile file(QString::fromLocal8Bit(argv[6]));
    if (shot.isNull() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[6]);
        return 2;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    const QFont font = FormFont();
    for (const QString& line : lines) {
        if (!QtLines::withoutGlyphs(line, font).isEmpty()) {
            std::fprintf(stderr, "no face has %s\n", qPrintable(QtLines::withoutGlyphs(line, font)));
            return 1;
        }
    }
    // The part of the viewport that holds the lines, inside the area's frame.
    double widest = 0;
    for (const QString& line : lines) {
        QTextLayout layout(QtLines::shown(line));
        widest = std::max(widest, QtLines::layOut(layout, font).naturalTextWidth());
    }
    const QSize part(int(widest) + Margin + Room, int(lines.size()) * QFontMetrics(font).lineSpacing() + Margin + Room);
    Match best;
    for (int frame = 0; frame <= FrameWidest; ++frame) {
        if (part.width() > area.width() - 2 * frame || part.height() > area.height() - 2 * frame) {
            std::fprintf(stderr, "the lines do not fit the text area\n");
            return 2;
        }
        const QImage shown = shot.copy(QRect(area.topLeft() + QPoint(frame, frame), part));
        const QImage expected
            = QtLines::draw(lines, font, QApplication::palette(), shown.size(), 1, QPoint(Margin, Margin));
        const int apart = QtLines::pixelsApart(shown, expected);
        if (apart < best.apart) {
            best = {apart, shown, expected};
        }
    }
    QtLines::besideEachOther(best.shown, best.expected).save(QString::fromLocal8Bit(argv[7]));
    if (!QtLines::agree(best.shown, best.expected)) {
        std::fprintf(stderr,
                     "%d and %d pixels of ink in the text area and in Qt's lines have no match in the other, "
                     "%d of Qt's %d dark pixels are far apart; see %s\n",
                     QtLines::inkWithoutMatch(best.shown, best.expected),
                     QtLines::inkWithoutMatch(best.expected, best.shown),
                     best.apart,
                     QtLines::inkOf(best.expected),
                     argv[7]);
        return 1;
    }
    return 0;
}
