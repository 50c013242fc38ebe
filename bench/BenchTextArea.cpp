// The text area at 64 MB against Qt's own editor and Scintilla, measured in one
// run, and Encrypt in the main window on 10 MB. Run with QT_QPA_PLATFORM=offscreen.
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>
#ifdef SCRIVLOCK_HAVE_QSCINTILLA
// Its headers spell Qt's keywords, which this project switches off.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots
#endif

namespace {

constexpr qsizetype MB = 1024 * 1024;
constexpr qsizetype Size = 64 * MB;
const Key TheKey("a typed key of some length");

double seconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

double best(int runs, const std::function<void()>& run)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i) {
        fastest = std::min(fastest, seconds(run));
    }
    return fastest;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Shape { OneLine, RandomBytes, TextLines };
const char* const ShapeNames[] = {"one line, no break", "random bytes 0-255", "text in CR LF lines"};

Text makeText(Shape shape, qsizetype size)
{
    Text text(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(text.data()), size / 4);
    if (shape == Shape::OneLine) {
        // Enciphered text without its rare line-break codes.
        for (char& c : text) {
            c = c == '\r' || c == '\n' ? 'x' : c;
        }
    } else if (shape == Shape::TextLines) {
        const Text line = "Scrivlock enciphers and deciphers plain text with a key the user chooses.\r\n";
        for (qsizetype i = 0; i < size; ++i) {
            text[i] = line[i % line.size()];
        }
    }
    return text;
}

// The same number of characters as Qt's editor shows them best: 80-character lines.
QString plainLines(qsizetype size)
{
    QString string(size, u'a');
    for (qsizetype i = 80; i < size; i += 81) {
        string[i] = u'\n';
    }
    return string;
}

QString latin1(const Text& text)
{
    return QString::fromLatin1(text);
}

void expose(QWidget* widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget)) {
        qFatal("the window did not show");
    }
}

template <typename Editor>
void showNow(Editor* editor)
{
    editor->viewport()->repaint();
    QCoreApplication::processEvents();
}

template <typename Editor>
Editor* newEditor()
{
    auto* editor = new Editor;
    editor->resize(489, 153);
    expose(editor);
    return editor;
}

#ifdef SCRIVLOCK_HAVE_QSCINTILLA
QsciScintilla* newScintilla()
{
    auto* editor = new QsciScintilla;
    editor->resize(489, 153);
    editor->setWrapMode(QsciScintilla::WrapCharacter);
    expose(editor);
    return editor;
}

// Setting and showing a text, and then a key typed in its middle.
QByteArray scintillaSetAndShow(const QString& text)
{
    QsciScintilla* editor = newScintilla();
    const double set = seconds([&] {
        editor->setText(text);
        showNow(editor);
    });
    const int line = editor->lines() / 2;
    editor->setCursorPosition(line, editor->text(line).size() / 2);
    QTest::keyClick(editor, Qt::Key_A);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        times.push_back(seconds([&] {
            QTest::keyClick(editor, Qt::Key_A);
            showNow(editor);
        }));
    }
    delete editor;
    return QByteArray::number(set, 'f', 3) + " s, typing " + QByteArray::number(median(times) * 1e3, 'f', 3) + " ms";
}
#else
QByteArray scintillaSetAndShow(const QString&)
{
    return "not found";
}
#endif

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Median time of one key press, with the repaint it causes, at the middle of the text.
template <typename Editor>
double keystroke(Editor* editor, Qt::Key key, int presses)
{
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        times.push_back(seconds([&] {
            QTest::keyClick(editor, key);
            showNow(editor);
        }));
    }
    return median(times);
}

void placeInMiddle(TextArea* area)
{
    area->setSelection(area->length() / 2, area->length() / 2);
}

void placeInMiddle(QPlainTextEdit* edit)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(cursor);
}

struct KeyTimes
{
    double first;
    double type;
    double enter;
    double backspace;
};

template <typename Editor>
KeyTimes keystrokes(Editor* editor, int presses)
{
    placeInMiddle(editor);
    // The first press moves the edit point there; the others type on from it.
    const double first = keystroke(editor, Qt::Key_A, 1);
    return {first,
            keystroke(editor, Qt::Key_A, presses),
            keystroke(editor, Qt::Key_Return, presses),
            keystroke(editor, Qt::Key_Backspace, presses)};
}

// Setting a text and showing it, and then laying out the rest that settles in the background.
void setAndSettle(TextArea* area, const Text& text)
{
    area->setContent(text);
    showNow(area);
    area->lineCount();
}

struct CipherRun
{
    double command = 0;
    double setResult = 0;
    double setResultSettled = 0;
    double longestPumpGap = 0;
    double lastPumpToResult = 0;
    int pumps = 0;
};

// A cipher command from the menu, from the command to the result on screen,
// against putting that result into the text area alone. A zero timer fires at
// every pump, so the gaps between its ticks are the gaps between pumps.
CipherRun runFromMenu(Crypt& window, const char* command)
{
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    auto* action = window.findChild<QAction*>(QLatin1String(command));
    CipherRun run;
    std::vector<qint64> ticks;
    qint64 resultAt = -1;
    QElapsedTimer clock;
    QTimer pumpWatch;
    pumpWatch.setInterval(0);
    QObject::connect(&pumpWatch, &QTimer::timeout, [&] {
        if (resultAt < 0) {
            ticks.push_back(clock.nsecsElapsed());
        }
    });
    const auto connection = QObject::connect(area, &TextArea::contentChanged, [&] { resultAt = clock.nsecsElapsed(); });
    pumpWatch.start();
    clock.start();
    run.command = seconds([&] {
        action->trigger();
        showNow(area);
    });
    pumpWatch.stop();
    QObject::disconnect(connection);
    for (size_t i = 1; i < ticks.size(); ++i) {
        run.longestPumpGap = std::max(run.longestPumpGap, (ticks[i] - ticks[i - 1]) / 1e6);
    }
    run.pumps = static_cast<int>(ticks.size());
    run.lastPumpToResult = ticks.empty() ? 0 : (resultAt - ticks.back()) / 1e6;
    const Text result = area->content();
    run.setResult = best(3, [&] {
        area->setContent(result);
        showNow(area);
    });
    run.setResultSettled = best(3, [&] { setAndSettle(area, result); });
    return run;
}

void printCipherRun(const char* name, const CipherRun& run, double goal)
{
    std::printf("  %-8s from the menu %7.3f s   setContent of the result: shown %6.2f ms, ratio %6.1f;  fully laid "
                "out %7.3f s, ratio %5.2f  (goal <= %.0f)\n",
                name,
                run.command,
                run.setResult * 1e3,
                run.command / run.setResult,
                run.setResultSettled,
                run.command / run.setResultSettled,
                goal);
}

void mainWindowAt(qsizetype size, bool withPumpGaps)
{
    Crypt window;
    expose(&window);
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(TheKey);
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    area->setContent(makeText(Shape::TextLines, size));
    showNow(area);
    const CipherRun encrypt = runFromMenu(window, "sEncrypt");
    const CipherRun decrypt = runFromMenu(window, "sDecrypt");
    std::printf("Main window, %lld MB of text:\n", static_cast<long long>(size / MB));
    printCipherRun("Encrypt", encrypt, 3);
    printCipherRun("Decrypt", decrypt, 3);
    if (withPumpGaps) {
        std::printf("  longest gap between two pumps while the cipher runs: %.2f ms over %d pumps (goal < 10 ms)\n",
                    std::max(encrypt.longestPumpGap, decrypt.longestPumpGap),
                    std::min(encrypt.pumps, decrypt.pumps));
        std::printf("  from the last pump to the result in the text area (finishing the run, setContent): %.1f ms\n",
                    std::max(encrypt.lastPumpToResult, decrypt.lastPumpToResult));
    }
}

template <typename Editor, typename Content>
double setAndShow(Editor* editor, const Content& content, void (Editor::*set)(const Content&), int runs)
{
    return best(runs, [&] {
        (editor->*set)(content);
        showNow(editor);
    });
}

void printKeys(const char* name, const KeyTimes& big, const KeyTimes& small, const char* smallName)
{
    std::printf("  %-28s type %8.3f ms  Enter %8.3f ms  Backspace %8.3f ms\n",
                name,
                big.type * 1e3,
                big.enter * 1e3,
                big.backspace * 1e3);
    std::printf("  %-28s type %8.3f ms  Enter %8.3f ms  Backspace %8.3f ms\n",
                smallName,
                small.type * 1e3,
                small.enter * 1e3,
                small.backspace * 1e3);
    std::printf("  (the first key press in the 64 MB line, which opens the gap there: %.3f ms)\n", big.first * 1e3);
    std::printf("  %-28s type %8.2f     Enter %8.2f     Backspace %8.2f     (goal <= 2)\n",
                "ratio",
                big.type / small.type,
                big.enter / small.enter,
                big.backspace / small.backspace);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    constexpr int Presses = 25;

    // First, while nothing else has grown the process: the main window with 64 MB.
    const double before = peakMegabytes();
    mainWindowAt(Size, true);
    const double peak = peakMegabytes();
    std::printf(
        "  peak memory of the whole program: %.0f MB (%.0f MB before the text) = %.2f x the text (goal <= 10)\n\n",
        peak,
        before,
        peak / (Size / double(MB)));

    mainWindowAt(10 * MB, false);
    std::printf("\n");

    std::printf(
        "setContent and show, 64 MB: TextArea best of 3; the baseline is QPlainTextEdit with the same number "
        "of characters in 80-char lines;\nthe peers get the same text (QPlainTextEdit not for the one line: see "
        "below)\n");
    {
        auto* plain = newEditor<QPlainTextEdit>();
        const double qt = setAndShow(plain, plainLines(Size), &QPlainTextEdit::setPlainText, 1);
        auto* area = newEditor<TextArea>();
        for (const Shape shape : {Shape::OneLine, Shape::RandomBytes, Shape::TextLines}) {
            const Text text = makeText(shape, Size);
            const double ours = setAndShow(area, text, &TextArea::setContent, 3);
            const double settled = best(3, [&] { setAndSettle(area, text); });
            area->setContent({});
            const QByteArray whole = shape == Shape::OneLine
                ? QByteArray("(below)")
                : QByteArray::number(setAndShow(plain, latin1(text), &QPlainTextEdit::setPlainText, 1), 'f', 3) + " s";
            plain->clear();
            std::printf("  %-20s TextArea shown %5.2f ms, laid out %6.3f s  baseline %6.3f s  ratios %6.4f, %5.3f "
                        "(goal <= 2)  QPlainTextEdit %s  QScintilla %s\n",
                        ShapeNames[int(shape)],
                        ours * 1e3,
                        settled,
                        qt,
                        ours / qt,
                        settled / qt,
                        whole.constData(),
                        scintillaSetAndShow(latin1(text)).constData());
        }
        delete area;
        delete plain;
    }

    std::printf("\nKeystrokes in the middle, with the repaint, median of %d:\n", Presses);
    {
        auto* area = newEditor<TextArea>();
        setAndSettle(area, makeText(Shape::OneLine, Size));
        const KeyTimes big = keystrokes(area, Presses);
        setAndSettle(area, makeText(Shape::OneLine, 1024));
        const KeyTimes small = keystrokes(area, Presses);
        printKeys("TextArea, 64 MB line", big, small, "TextArea, 1 KB line");
        // A repeated letter never falls back into step after an edit: the worst case.
        setAndSettle(area, Text(Size, 'm'));
        const KeyTimes same = keystrokes(area, Presses);
        setAndSettle(area, Text(1024, 'm'));
        const KeyTimes sameSmall = keystrokes(area, Presses);
        printKeys("TextArea, 64 MB of one letter", same, sameSmall, "TextArea, 1 KB of one letter");
        delete area;
    }

    // The peers cannot hold 64 MB in one line in reasonable time; they get a smaller one.
    const qsizetype peerSize = 4 * MB;
    std::printf("\nPeers given the whole text, one line of %lld MB (TextArea with the same for comparison):\n",
                static_cast<long long>(peerSize / MB));
    {
        const Text line = makeText(Shape::OneLine, peerSize);
        auto* area = newEditor<TextArea>();
        const double ours = seconds([&] { setAndSettle(area, line); });
        const KeyTimes ourKeys = keystrokes(area, 5);
        std::printf("  %-28s set, show, lay out %5.3f s   type %8.3f ms  Enter %8.3f ms  Backspace %8.3f ms\n",
                    "TextArea",
                    ours,
                    ourKeys.type * 1e3,
                    ourKeys.enter * 1e3,
                    ourKeys.backspace * 1e3);
        delete area;

        auto* plain = newEditor<QPlainTextEdit>();
        const double qt = setAndShow(plain, latin1(line), &QPlainTextEdit::setPlainText, 1);
        const KeyTimes qtKeys = keystrokes(plain, 3);
        std::printf("  %-28s setContent+show %8.3f s   type %8.3f ms  Enter %8.3f ms  Backspace %8.3f ms\n",
                    "QPlainTextEdit, default wrap",
                    qt,
                    qtKeys.type * 1e3,
                    qtKeys.enter * 1e3,
                    qtKeys.backspace * 1e3);
        delete plain;
    }
    return 0;
}
