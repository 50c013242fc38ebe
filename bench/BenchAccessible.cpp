// What a screen reader asks of the text area in the middle of 64 MB (and of
// 1 KB beside it): the character count, the caret and the selection, the
// character, word and line at the caret and the caret's box, against a
// keystroke with its repaint, as the keyboard costs; then the keystroke again
// while a screen reader listens and so hears its events. Run with
// QT_QPA_PLATFORM=offscreen.
#include "bench/Median.h"
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

namespace {

constexpr qsizetype MB = 1024 * 1024;
constexpr int Samples = 25;

// The median of a few runs, in milliseconds.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < Samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

// Words and blanks in lines of about 80 characters, or one line with neither, as an enciphered text.
Text textOf(qsizetype size, bool lines)
{
    QRandomGenerator random(1);
    Text text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        text[i] = static_cast<char>(lines ? 'a' + random.bounded(26) : random.bounded(33, 256));
        if (lines && i % 7 == 6) {
            text[i] = ' ';
        }
        if (lines && i % 80 == 79 && i > 0) {
            text[i - 1] = '\r';
            text[i] = '\n';
        }
    }
    return text;
}

const char* const Queries[] = {"count", "caret", "selection", "char", "word", "line", "box"};

void listen(bool on)
{
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        accessibility->setActive(on);
    }
}

struct Figures
{
    std::vector<double> queries;
    double keystroke = 0;
    double keystrokeHeard = 0;
};

Figures measure(const Text& text)
{
    TextArea area;
    area.resize(600, 400);
    area.show();
    area.setContent(text);
    QCoreApplication::processEvents();
    const qsizetype middle = text.size() / 2;
    area.setSelection(middle, middle);
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&area)->textInterface();
    const int at = reader->cursorPosition();
    int start = 0;
    int end = 0;
    const auto type = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&area, &press);
        area.viewport()->repaint();
    };
    Figures figures;
    figures.queries = {
        medianMs([&] { reader->characterCount(); }),
        medianMs([&] { reader->cursorPosition(); }),
        medianMs([&] { reader->selection(0, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::CharBoundary, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::WordBoundary, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::LineBoundary, &start, &end); }),
        medianMs([&] { reader->characterRect(at); }),
    };
    figures.keystroke = medianMs(type);
    listen(true);
    figures.keystrokeHeard = medianMs(type);
    listen(false);
    return figures;
}

void report(const char* kind, bool lines)
{
    const Figures big = measure(textOf(64 * MB, lines));
    const Figures small = measure(textOf(1024, lines));
    std::printf("%s; the baseline is a keystroke with its repaint at 64 MB, %.3f ms (%.3f ms at 1 KB)\n",
                kind,
                big.keystroke,
                small.keystroke);
    for (std::size_t i = 0; i < big.queries.size(); ++i) {
        std::printf("  %-10s 64 MB %8.4f ms   1 KB %8.4f ms   ratio %6.3f (goal <= 1)\n",
                    Queries[i],
                    big.queries[i],
                    small.queries[i],
                    big.queries[i] / big.keystroke);
    }
    std::printf("  keystroke while a screen reader listens: 64 MB %.3f ms   1 KB %.3f ms   ratio %.2f (goal <= 2)\n",
                big.keystrokeHeard,
                small.keystrokeHeard,
                big.keystrokeHeard / big.keystroke);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("A screen reader's queries in the middle of the text area, median of %d:\n", Samples);
    report("Words in CR LF lines", true);
    report("One line without blanks", false);
    return 0;
}
