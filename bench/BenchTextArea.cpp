// The text area from 1 MB to 256 MB beside Qt's own editor and Scintilla given
// the same bytes, and Encrypt in the main window. Every time runs from the
// command to a painted frame that the X server has: run under a real X server,
// `xvfb-run -a build/bench/BenchTextArea`; with --cipher, only the peak memory
// and the Encrypt and Decrypt from the menu; with --utf8, the same tables on
// words in ASCII and in mixed scripts, the flips between the views, and the
// memory each text holds.
#include "bench/Conditions.h"
#include "bench/FileDialogAnswer.h"
#include "bench/Frames.h"
#include "bench/Median.h"
#include "bench/Memory.h"
#include "bench/SampleTexts.h"
#include "core/Utf8.h"
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
constexpr qsizetype KB = 1024;
const qsizetype Sizes[] = {1 * KB, 1 * MB, 16 * MB, 64 * MB, 256 * MB};
// Scrivlock's cases run this many times, one round after another, and give their medians.
constexpr int Rounds = 3;
// The peers lay out all of a text as they load it; beyond these sizes they take minutes.
constexpr qsizetype PlainTextEditMost = 64 * MB;
constexpr qsizetype ScintillaMost = 16 * MB;
constexpr int Repeats = 9;
// The UTF-8 view's figures: its largest text against the smallest, and the peers at the middle size.
const qsizetype Utf8Sizes[] = {1 * KB, 1 * MB, 256 * MB};
constexpr qsizetype LargeUtf8 = 256 * MB;
constexpr qsizetype PeersUtf8 = 1 * MB;
const Key TheKey("a typed key of some length");

// The texts the tables run on, by the name a case is given: any bytes, or
// words in ASCII or in many scripts, which every editor takes as UTF-8.
struct Sample
{
    const char* name;
    const char* suffix;
    Shape shape;
    std::optional<Scripts> scripts;
};
const Sample Samples[] = {{"lines", "", Shape::Lines, {}},
                          {"one-line", ", one line", Shape::OneLine, {}},
                          {"ascii", ", ASCII", Shape::Lines, Scripts::Ascii},
                          {"ascii-one-line", ", ASCII, one line", Shape::OneLine, Scripts::Ascii},
                          {"mixed", ", mixed scripts", Shape::Lines, Scripts::Mixed},
                          {"mixed-one-line", ", mixed scripts, one line", Shape::OneLine, Scripts::Mixed}};

const Sample& sampleNamed(const char* name)
{
    return *std::find_if(
        std::begin(Samples), std::end(Samples), [&](const Sample& s) { return std::strcmp(s.name, name) == 0; });
}

Text textOf(const Sample& sample, qsizetype size)
{
    return sample.scripts ? ScriptText(size, sample.shape, *sample.scripts) : SampleText(size, sample.shape);
}

// Where a key typed near position goes in whole in a text of words: the start
// of the word, which begins a character in every view; any byte elsewhere.
qsizetype keyPoint(const Text& text, const Sample& sample, qsizetype position)
{
    position = std::min(position, text.size());
    while (sample.scripts && position > 0 && text[position - 1] != ' ' && text[position - 1] != '\n') {
        --position;
    }
    return position;
}

// One editor as the tables drive it.
struct Editor
{
    std::string name;
    std::unique_ptr<QAbstractScrollArea> widget;
    std::function<void(const Text&)> load;
    // What it holds, as bytes with its own line breaks.
    std::function<Text()> holds;
    // What it should hold of a text.
    std::function<Text(const Text&)> expected;
    // The caret put at a fraction of the text and some characters on.
    std::function<void(double, qsizetype)> placeAt;
    std::function<void()> undo;
    std::function<void()> redo;
};

void show(QWidget* widget)
{
    widget->resize(489, 153);
    widget->show();
    widget->activateWindow();
    widget->setFocus();
    if (!QTest::qWaitForWindowExposed(widget)) {
        qFatal("the window did not show");
    }
}

Editor scrivlock(const Text& text, const Sample& sample)
{
    auto* area = new TextArea;
    return {"Scrivlock",
            std::unique_ptr<QAbstractScrollArea>(area),
            [area](const Text& text) { area->setContent(text); },
            [area] { return area->content(); },
            [](const Text& text) { return text; },
            [area, &text, &sample](double at, qsizetype on) {
                const qsizetype position = keyPoint(text, sample, static_cast<qsizetype>(area->length() * at) + on);
                area->setSelection(position, position);
            },
            [area] { area->undo(); },
            [area] { area->redo(); }};
}

// The peers take a text of words as UTF-8, any other as Latin-1: one character a byte.
QString decoded(const Text& text, const Sample& sample)
{
    return sample.scripts ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

Text encoded(const QString& text, const Sample& sample)
{
    return sample.scripts ? text.toUtf8() : text.toLatin1();
}

Editor plainTextEdit(const Text&, const Sample& sample)
{
    auto* edit = new QPlainTextEdit;
    return {"QPlainTextEdit",
            std::unique_ptr<QAbstractScrollArea>(edit),
            [edit, &sample](const Text& text) { edit->setPlainText(decoded(text, sample)); },
            // Its raw text, without turning no-break spaces into spaces as its plain text does.
            [edit, &sample] {
                return encoded(edit->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), sample);
            },
            // Each line break is a new paragraph.
            [](const Text& text) { return Text(text).replace("\r\n", "\n"); },
            [edit, &sample](double at, qsizetype on) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(static_cast<int>(edit->document()->characterCount() * at + on));
                if (sample.scripts) {
                    cursor.movePosition(QTextCursor::StartOfWord);
                }
                edit->setTextCursor(cursor);
            },
            [edit] { edit->undo(); },
            [edit] { edit->redo(); }};
}

#ifdef SCRIVLOCK_HAVE_QSCINTILLA
Editor scintilla(const Text&, const Sample& sample)
{
    auto* editor = new QsciScintilla;
    editor->setWrapMode(QsciScintilla::WrapCharacter);
    // Its positions count bytes of UTF-8, or characters of Latin-1.
    editor->setUtf8(sample.scripts.has_value());
    return {"QScintilla",
            std::unique_ptr<QAbstractScrollArea>(editor),
            [editor, &sample](const Text& text) { editor->setText(decoded(text, sample)); },
            [editor, &sample] { return encoded(editor->text(), sample); },
            [](const Text& text) { return text; },
            [editor, &sample](double at, qsizetype on) {
                auto position = static_cast<long>(editor->length() * at + on);
                if (sample.scripts) {
                    position = editor->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, position, true);
                }
                editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
            },
            [editor] { editor->undo(); },
            [editor] { editor->redo(); }};
}
#endif

// The editors, the sizes of text each gets, and how many rounds.
struct Maker
{
    const char* name;
    Editor (*make)(const Text&, const Sample&);
    qsizetype least;
    qsizetype most;
    int rounds;
};
const Maker Makers[] = {{"Scrivlock", scrivlock, 0, std::numeric_limits<qsizetype>::max(), Rounds},
                        {"QPlainTextEdit", plainTextEdit, MB, PlainTextEditMost, 1},
#ifdef SCRIVLOCK_HAVE_QSCINTILLA
                        {"QScintilla", scintilla, MB, ScintillaMost, 1}
#endif
};

std::string sizeName(qsizetype size)
{
    const bool small = size < MB;
    return std::to_string(size / (small ? KB : MB)) + (small ? " KB" : " MB");
}

// A row of a table: the first run and the median of the runs after it, in ms.
struct Figure
{
    double first = 0;
    double rest = 0;
};

// Times by operation, then by editor and size, a figure for each round.
std::map<std::string, std::map<std::string, std::map<qsizetype, std::vector<Figure>>>> Results;
std::vector<std::string> Operations;

void record(const std::string& operation, const std::string& editor, qsizetype size, Figure figure)
{
    if (std::find(Operations.begin(), Operations.end(), operation) == Operations.end()) {
        Operations.push_back(operation);
    }
    Results[operation][editor][size].push_back(figure);
}

// The medians of the rounds.
Figure figureOf(const std::vector<Figure>& rounds)
{
    std::vector<double> first;
    std::vector<double> rest;
    for (const Figure& figure : rounds) {
        first.push_back(figure.first);
        rest.push_back(figure.rest);
    }
    return {Median(first), Median(rest)};
}

Figure figureOf(const char* operation, const char* editor, qsizetype size)
{
    return figureOf(Results[operation][editor][size]);
}

// The command once and then Repeats times more, each right after the last
// one's frame, or after a pause (untimed) where between is given.
Figure repeated(FrameWatch& watch, const std::function<void()>& command, const std::function<void()>& between = {})
{
    Figure figure{watch.time(command) * 1e3, 0};
    std::vector<double> rest;
    for (int i = 0; i < Repeats; ++i) {
        if (between) {
            between();
        }
        rest.push_back(watch.time(command) * 1e3);
    }
    figure.rest = Median(rest);
    return figure;
}

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, key, modifiers);
}

// Loads a text and checks that the editor holds it all.
double loadChecked(Editor& editor, FrameWatch& watch, const Text& text)
{
    const double seconds = watch.time([&] { editor.load(text); });
    const Text holds = editor.holds();
    const Text expected = editor.expected(text);
    if (holds != expected) {
        const auto differ = std::mismatch(holds.begin(), holds.end(), expected.begin(), expected.end());
        std::printf("  %s does not hold the %lld bytes it was given (it holds %lld, the first different at %lld); its "
                    "figures are left out\n",
                    editor.name.c_str(),
                    static_cast<long long>(expected.size()),
                    static_cast<long long>(holds.size()),
                    static_cast<long long>(differ.first - holds.begin()));
        std::fflush(stdout);
        return -1;
    }
    return seconds;
}

// The bytes after the end of the view's last line, found by a click at the view's bottom right.
qsizetype bytesShortOfTheEnd(TextArea* area)
{
    QWidget* view = area->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 1, view->height() - 1));
    return area->length() - area->cursorPosition();
}

void measureEditor(Editor (*make)(const Text&, const Sample&), qsizetype size, const Text& text, const Sample& sample)
{
    const auto fresh = [&](FrameWatch*& watch, Editor& editor) {
        editor = make(text, sample);
        show(editor.widget.get());
        watch = new FrameWatch(editor.widget->viewport());
        watch->setParent(editor.widget.get());
    };
    Editor editor;
    FrameWatch* watch = nullptr;
    fresh(watch, editor);
    QWidget* widget = editor.widget.get();
    editor.name += sample.suffix;
    const double load = loadChecked(editor, *watch, text);
    if (load < 0) {
        return;
    }
    if (auto* area = qobject_cast<TextArea*>(widget); area && area->textView() != ExpectedView(text)) {
        std::printf(
            "  %s shows the text in %s; its figures are left out\n", editor.name.c_str(), ViewName(area->textView()));
        return;
    }
    record("load and show, from bytes already in memory (Open Text from the file: BenchCommands)",
           editor.name,
           size,
           {load * 1e3, load * 1e3});
    record("floor: a repaint with nothing changed", editor.name, size, repeated(*watch, [&] {
               editor.widget->viewport()->update();
           }));

    // Each key and the undos start from the text as loaded, at every size, so
    // that none acts on what another left in view; the peers take seconds to
    // load again and jump back to the start instead.
    auto* bar = editor.widget->verticalScrollBar();
    const auto reload = [&] {
        if (qobject_cast<TextArea*>(widget)) {
            watch->time([&] { editor.load(text); });
        } else {
            watch->time([&] { pressKey(widget, Qt::Key_Home, Qt::ControlModifier); });
        }
    };
    // Right after the load: the caret put in the middle, and the first key there.
    record("caret to the middle", editor.name, size, {watch->time([&] { editor.placeAt(0.5, 0); }) * 1e3, 0});
    record("type (first at a new point)", editor.name, size, repeated(*watch, [&] { pressKey(widget, Qt::Key_A); }));
    const std::pair<const char*, Qt::Key> keys[]
        = {{"Enter", Qt::Key_Return}, {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}};
    double at = 0.3;
    for (const auto& [name, key] : keys) {
        reload();
        editor.placeAt(at += 0.1, 0);
        watch->time([] {});
        record(std::string(name) + " (first at a new point)", editor.name, size, repeated(*watch, [&, key = key] {
                   pressKey(widget, key);
               }));
    }
    // Keys typed at as many points as there are undos to time, so that each undo
    // takes back one of them: points in one screenful at every size, from the last
    // up, so that no undo scrolls (a jump is timed below).
    reload();
    for (int i = 0; i <= Repeats; ++i) {
        editor.placeAt(0.5, 20 * (Repeats - i));
        pressKey(widget, Qt::Key_U);
    }
    watch->time([] {});
    record("undo", editor.name, size, repeated(*watch, editor.undo));
    record("redo", editor.name, size, repeated(*watch, editor.redo));

    // The whole text selected and deleted, and that taken back: once each, as a user does it.
    reload();
    record("select all (Ctrl+A; on X11 it offers the primary selection)",
           editor.name,
           size,
           {watch->time([&] { pressKey(widget, Qt::Key_A, Qt::ControlModifier); }) * 1e3, 0});
    record("Delete of the whole text",
           editor.name,
           size,
           {watch->time([&] { pressKey(widget, Qt::Key_Delete); }) * 1e3, 0});
    record("undo of that", editor.name, size, {watch->time(editor.undo) * 1e3, 0});

    // Jumps right after a load, against Page Down in the same text.
    reload();
    // A text that fits in the window has no end to drag to, and no frame.
    if (bar->maximum() == 0) {
        std::printf(
            "  %s at %s fits in the window: no drag of its scroll bar\n", editor.name.c_str(), sizeName(size).c_str());
    } else {
        record("drag the scroll bar to the end",
               editor.name,
               size,
               {watch->time([&] { bar->setValue(bar->maximum()); }) * 1e3, 0});
    }
    if (auto* area = qobject_cast<TextArea*>(widget)) {
        record("  ... bytes after the last one it shows (0: it shows the end)",
               editor.name,
               size,
               {double(bytesShortOfTheEnd(area)), 0});
    }
    reload();
    record("Ctrl+End",
           editor.name,
           size,
           {watch->time([&] { pressKey(widget, Qt::Key_End, Qt::ControlModifier); }) * 1e3, 0});
    reload();
    const QPoint trough(bar->width() / 2, bar->height() * 3 / 4);
    record("click in the scroll bar's trough",
           editor.name,
           size,
           {watch->time([&] { QTest::mouseClick(bar, Qt::LeftButton, {}, trough); }) * 1e3, 0});
    reload();
    record("Page Down", editor.name, size, repeated(*watch, [&] { pressKey(widget, Qt::Key_PageDown); }));
    // As a user reads each page before the next, and as a held key repeats it about
    // 30 times a second; the program works ahead in the pauses. Each from a place
    // none of the above showed, as the rows laid out for them are kept.
    for (const auto& [name, at, pause] :
         {std::tuple{"Page Down, each after a pause of 200 ms", 0.15, 200},
          std::tuple{"Page Down held down, each 30 ms after the last frame", 0.25, 30}}) {
        reload();
        editor.placeAt(at, 0);
        watch->time([] {});
        record(name,
               editor.name,
               size,
               repeated(
                   *watch, [&] { pressKey(widget, Qt::Key_PageDown); }, [pause] { QTest::qWait(pause); }));
    }
}

void printTables()
{
    for (const std::string& operation : Operations) {
        if (operation.starts_with("  ...")) {
            std::printf("%s\n", operation.c_str());
        } else {
            std::printf("\n%s (ms; first run / median of the next %d; Scrivlock's the medians of %d rounds)\n",
                        operation.c_str(),
                        Repeats,
                        Rounds);
        }
        for (const auto& [editor, bySize] : Results[operation]) {
            std::printf("  %-15s", editor.c_str());
            for (const auto& [size, rounds] : bySize) {
                const Figure figure = figureOf(rounds);
                if (figure.rest > 0 && figure.rest != figure.first) {
                    std::printf("  %6s %8.2f / %8.2f", sizeName(size).c_str(), figure.first, figure.rest);
                } else {
                    std::printf("  %6s %8.2f           ", sizeName(size).c_str(), figure.first);
                }
            }
            // From 1 MB to the largest.
            const auto from = bySize.lower_bound(MB);
            const Figure small = figureOf(from->second);
            const Figure large = figureOf(bySize.rbegin()->second);
            const double span = double(bySize.rbegin()->first - from->first) / MB;
            if (span > 0) {
                const double growth = small.rest > 0 ? large.rest - small.rest : large.first - small.first;
                std::printf("   growth %.2f per 100 MB", growth / span * 100);
            }
            std::printf("\n");
        }
    }
}

void printGoals()
{
    std::printf(
        "\nScrivlock's ratios (goal: keys <= 2 x the same key at 1 KB, jumps <= 4 x Page Down in the same text):\n");
    const qsizetype large = Sizes[std::size(Sizes) - 1];
    for (const char* editor : {"Scrivlock", "Scrivlock, one line"}) {
        std::printf("  %s, %lld MB:\n", editor, static_cast<long long>(large / MB));
        for (const char* key : {"type (first at a new point)",
                                "Enter (first at a new point)",
                                "Backspace (first at a new point)",
                                "Delete (first at a new point)",
                                "undo",
                                "redo"}) {
            const Figure big = figureOf(key, editor, large);
            const Figure small = figureOf(key, editor, Sizes[0]);
            std::printf("    %-34s against 1 KB: first %5.2f, then %5.2f\n",
                        key,
                        big.first / small.first,
                        big.rest / small.rest);
        }
        for (const char* once : {"Delete of the whole text", "undo of that"}) {
            std::printf("    %-34s against 1 KB: %5.2f\n",
                        once,
                        figureOf(once, editor, large).first / figureOf(once, editor, Sizes[0]).first);
        }
        for (const char* jump : {"drag the scroll bar to the end", "Ctrl+End", "click in the scroll bar's trough"}) {
            const Figure pageDown = figureOf("Page Down", editor, large);
            std::printf("    %-34s against Page Down there: %5.2f (its first run), %5.2f (its median)\n",
                        jump,
                        figureOf(jump, editor, large).first / pageDown.first,
                        figureOf(jump, editor, large).first / pageDown.rest);
        }
    }
}

// The UTF-8 view's goals: keys, undo, Page Down and the drag at the largest
// size against the same at 1 KB, in mixed scripts and in ASCII; and the
// mixed scripts against ASCII of the same shape at the largest size.
void printUtf8Goals()
{
    std::printf("\nScrivlock's ratios at %lld MB (goal: <= 2 x the same at 1 KB); first run, then the median of the "
                "runs after it:\n",
                static_cast<long long>(LargeUtf8 / MB));
    const auto has = [](const char* operation, const std::string& editor, qsizetype size) {
        return !Results[operation][editor][size].empty();
    };
    for (const char* shape : {"", ", one line"}) {
        for (const char* scripts : {", mixed scripts", ", ASCII"}) {
            const std::string editor = std::string("Scrivlock") + scripts + shape;
            const std::string ascii = std::string("Scrivlock, ASCII") + shape;
            std::printf("  %s:\n", editor.c_str());
            for (const char* operation : {"type (first at a new point)",
                                          "undo",
                                          "Page Down",
                                          "Page Down, each after a pause of 200 ms",
                                          "Page Down held down, each 30 ms after the last frame",
                                          "drag the scroll bar to the end"}) {
                if (!has(operation, editor, LargeUtf8)) {
                    continue;
                }
                const Figure large = figureOf(Results[operation][editor][LargeUtf8]);
                std::printf("    %-52s %8.2f / %8.2f ms", operation, large.first, large.rest);
                // 1 KB of some texts fits in the window, and a drag has nowhere to go; 1 KB of ASCII scrolls.
                const std::string& small = has(operation, editor, Utf8Sizes[0]) ? editor : ascii;
                if (has(operation, small, Utf8Sizes[0])) {
                    const Figure base = figureOf(Results[operation][small][Utf8Sizes[0]]);
                    std::printf(";  against 1 KB%s: first %5.2f",
                                small == editor ? "" : " of ASCII, as 1 KB of this fits in the window",
                                large.first / base.first);
                    if (large.rest > 0) {
                        std::printf(", then %5.2f", large.rest / base.rest);
                    }
                }
                if (editor != ascii && has(operation, ascii, LargeUtf8)) {
                    const Figure same = figureOf(Results[operation][ascii][LargeUtf8]);
                    std::printf(";  against ASCII: first %5.2f", large.first / same.first);
                    if (large.rest > 0) {
                        std::printf(", then %5.2f", large.rest / same.rest);
                    }
                }
                std::printf("\n");
            }
        }
    }
}

// Each text's memory held at the largest size, in a process of its own, against ASCII of the same shape.
void printMemoryOfTexts()
{
    std::printf("\nMemory the program grows by to hold %lld MB, loaded, shown, laid out to the end and shown at "
                "its middle and end, each in a process of its own (MB; goal: UTF-8 <= 1.1 x ASCII):\n",
                static_cast<long long>(LargeUtf8 / MB));
    std::map<std::string, std::pair<double, double>> held;
    for (const char* name : {"ascii", "mixed", "ascii-one-line", "mixed-one-line"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), QString::fromLatin1(name)});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split('\t');
        if (fields.size() != 3 || fields[0] != "hold") {
            std::printf("  the memory of the text%s failed\n", sampleNamed(name).suffix);
            continue;
        }
        held[name] = {fields[1].toDouble(), fields[2].toDouble()};
        const auto& [peak, resident] = held[name];
        std::printf("  %-28s peak %7.1f (%4.2f texts), resident then %7.1f (%4.2f texts)",
                    sampleNamed(name).suffix + 2,
                    peak,
                    peak * MB / LargeUtf8,
                    resident,
                    resident * MB / LargeUtf8);
        const std::string ascii = std::string_view(name).starts_with("mixed")
            ? "ascii" + std::string(std::string_view(name).substr(5))
            : std::string();
        if (held.count(ascii)) {
            std::printf(";  against ASCII: peak %5.3f, resident %5.3f",
                        peak / held[ascii].first,
                        resident / held[ascii].second);
        }
        std::printf("\n");
    }
}

// The caret put at position and shown there, and then the time of a key typed there.
double firstKeyAt(FrameWatch& watch, TextArea* area, qsizetype position)
{
    watch.time([&] { area->setSelection(position, position); });
    return watch.time([&] { QTest::keyClick(area, Qt::Key_A); });
}

// Encrypt from the menu after an edit, and Decrypt of its result, which gives
// the text back, against setting their result: both to the first painted
// frame, and both to the settled layout.
void cipherFromTheMenu(const Sample& sample, qsizetype size)
{
    Crypt window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        qFatal("the window did not show");
    }
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(TheKey);
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    FrameWatch watch(area->viewport());
    const Text text = textOf(sample, size);
    watch.time([&] { area->setContent(text); });
    // Before the point of the edit, so that it stands in the text as Decrypt gives it back too.
    const qsizetype keyAt = keyPoint(text, sample, size / 3);
    const double loadedKey = firstKeyAt(watch, area, keyAt);
    area->undo();
    std::printf("\nMain window, %lld MB%s, Encrypt after one key typed in the middle, and Decrypt of its result "
                "(ms); the first key at a new point after the load: %.2f\n",
                static_cast<long long>(size / MB),
                sample.suffix,
                loadedKey * 1e3);
    const qsizetype editAt = keyPoint(text, sample, size / 2);
    const auto typeInTheMiddle = [&] {
        area->setSelection(editAt, editAt);
        watch.time([&] { QTest::keyClick(area, Qt::Key_A); });
    };
    typeInTheMiddle();
    const Text edited = text.left(editAt) + 'a' + text.mid(editAt);
    // Encrypt twice: the first byte view of the process has Qt draw its glyphs for the first time.
    struct Command
    {
        const char* action;
        const char* title;
        bool again;
    };
    for (const Command& command : {Command{"sEncrypt", "Encrypt", false},
                                   Command{"sEncrypt", "Encrypt again (the text set and the key typed anew)", true},
                                   Command{"sDecrypt", "Decrypt", false}}) {
        if (command.again) {
            watch.time([&] { area->setContent(text); });
            typeInTheMiddle();
        }
        auto* action = window.findChild<QAction*>(QLatin1String(command.action));
        // A zero timer fires at every pump, so the gaps between its ticks are the gaps between pumps; the
        // first runs from the command to the run's first pump.
        std::vector<qint64> ticks{0};
        QElapsedTimer clock;
        QTimer pumpWatch;
        pumpWatch.setInterval(0);
        QObject::connect(&pumpWatch, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
        // The result comes in here; the gaps before it are the run's own.
        qint64 resultAt = 0;
        const auto resultIn
            = QObject::connect(area, &TextArea::contentChanged, [&] { resultAt = clock.nsecsElapsed(); });
        pumpWatch.start();
        clock.start();
        const double shown = watch.time([&] { action->trigger(); });
        const TextView shownIn = area->textView();
        // The command leaves the caret and the view where they were; setContent goes to the start.
        const qsizetype caret = area->cursorPosition();
        pumpWatch.stop();
        QObject::disconnect(resultIn);
        double longestGap = 0;
        qint64 lastTickOfTheRun = 0;
        for (size_t i = 1; i < ticks.size() && ticks[i] < resultAt; ++i) {
            longestGap = std::max(longestGap, (ticks[i] - ticks[i - 1]) / 1e6);
            lastTickOfTheRun = ticks[i];
        }
        // From the last pump of the run through its end and the result set to the first frame.
        const double lastStretch = shown * 1e3 - lastTickOfTheRun / 1e6;
        QElapsedTimer settle;
        settle.start();
        area->lineCount();
        const double settled = shown + settle.nsecsElapsed() / 1e9;
        const Text result = area->content();
        const double setShown = watch.time([&] { area->setContent(result); });
        settle.start();
        area->lineCount();
        const double setSettled = setShown + settle.nsecsElapsed() / 1e9;
        const double setThereShown = watch.time([&] {
            area->setContent(result);
            area->setSelection(caret, caret);
        });
        Text copy(result.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), result.constData(), result.size());
        QElapsedTimer floor;
        floor.start();
        std::memcpy(copy.data(), result.constData(), result.size());
        const double copied = floor.nsecsElapsed() / 1e9;
        const double firstKey = firstKeyAt(watch, area, keyAt);
        // Taken back, so that Decrypt has Encrypt's result as it came.
        area->undo();
        if (command.action == std::string_view("sDecrypt") && result != edited) {
            std::printf("  Decrypt of Encrypt's result did not give the text back\n");
        }
        std::printf(
            "  %s from the menu, to %s: first frame %8.1f, settled %8.1f;  setContent of its result: first frame "
            "%7.1f, "
            "settled %8.1f;  ratios %5.2f, %5.2f;  floor (a copy into memory in use) %6.1f;  then the first "
            "key at a new point %6.2f;  the longest gap between two pumps of the run %.1f (goal < 10), from its last "
            "pump to the frame %.1f\n",
            command.title,
            ViewName(shownIn),
            shown * 1e3,
            settled * 1e3,
            setShown * 1e3,
            setSettled * 1e3,
            shown / setShown,
            settled / setSettled,
            copied * 1e3,
            firstKey * 1e3,
            longestGap,
            lastStretch);
        // What the command adds to its cipher: the result set, the view chosen again, the frame.
        std::printf("    the flip, from the run's last pump to the frame: %.2f x setContent of its result; %.2f x "
                    "setContent and the caret put back where the command left it (%.1f)\n",
                    lastStretch / (setShown * 1e3),
                    lastStretch / (setThereShown * 1e3),
                    setThereShown * 1e3);
    }
}

// In a process of its own, so that nothing else has grown it: the text loaded
// as Open Text loads it, one step that undo takes back, then for each command a
// key typed and the command from the menu.
int peakOfCommands(qsizetype size, const QList<QByteArray>& commands)
{
    const QTemporaryDir folder;
    Crypt window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(TheKey);
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    const double before = PeakMegabytes();
    const double text = double(size) / MB;
    area->replaceContent(SampleText(size));
    std::printf("  %lld MB, %.0f MB before the text; peak memory less that, in texts (goal <= 2.2):",
                static_cast<long long>(size / MB),
                before);
    for (const QByteArray& command : commands) {
        area->setSelection(size / 2, size / 2);
        QTest::keyClick(area, Qt::Key_A);
        const QString saved = folder.filePath(QStringLiteral("saved.txt"));
        if (command == "sSaveText") {
            AnswerFileDialog(saved);
        }
        window.findChild<QAction*>(QLatin1String(command))->trigger();
        if (command == "sSaveText" && QFileInfo(saved).size() != area->pieces().size()) {
            std::printf("  Save Text did not save the text\n");
            return 1;
        }
        std::printf("  after %s %.2f", command.constData() + 1, (PeakMegabytes() - before) / text);
    }
    std::printf("  (the whole program: %.2f)\n", PeakMegabytes() / text);
    return 0;
}

// In a process of its own: what the program grows by to hold a text, loaded as
// Open Text loads it, shown, laid out to its end and shown at its middle and at
// its end; the most it held on the way, and what it holds then.
int holdingMemory(const Sample& sample, qsizetype size)
{
    Crypt window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    auto* bar = area->verticalScrollBar();
    FrameWatch watch(area->viewport());
    const double peakBefore = PeakMegabytes();
    const double residentBefore = ResidentMegabytes();
    watch.time([&] { area->replaceContent(textOf(sample, size)); });
    area->lineCount();
    for (const int part : {2, 1}) {
        watch.time([&] { bar->setValue(bar->maximum() / part); });
    }
    // Whatever the program does once the user pauses.
    QTest::qWait(2 * TextArea::SettlePause + 500);
    std::printf("hold\t%f\t%f\n", PeakMegabytes() - peakBefore, ResidentMegabytes() - residentBefore);
    return 0;
}

} // namespace

// One editor with one text, in a process of its own so that what ran before
// does not weigh on it; it prints its figures for the one that started it.
int runCase(const char* name, qsizetype size, const Sample& sample)
{
    const auto maker = std::find_if(
        std::begin(Makers), std::end(Makers), [&](const Maker& m) { return std::strcmp(m.name, name) == 0; });
    const Text text = textOf(sample, size);
    if (sample.scripts && (text.size() != size || !Utf8::isValid(text))) {
        std::printf(
            "the text%s of %s is not %s of UTF-8\n", sample.suffix, sizeName(size).c_str(), sizeName(size).c_str());
        return 1;
    }
    measureEditor(maker->make, size, text, sample);
    for (const std::string& operation : Operations) {
        for (const auto& [editor, bySize] : Results[operation]) {
            for (const auto& [at, rounds] : bySize) {
                const Figure& figure = rounds.front();
                std::printf("figure\t%s\t%s\t%lld\t%f\t%f\n",
                            operation.c_str(),
                            editor.c_str(),
                            static_cast<long long>(at),
                            figure.first,
                            figure.rest);
            }
        }
    }
    return 0;
}

// Runs a case and takes its figures in the order it measured them.
void measureInItsOwnProcess(const char* name, qsizetype size, const Sample& sample)
{
    std::fprintf(stderr, "%s, %s%s\n", name, sizeName(size).c_str(), sample.suffix);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--case"), QString::fromLatin1(name), QString::number(size), QString::fromLatin1(sample.name)});
    child.waitForFinished(-1);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 6 && fields[0] == "figure") {
            record(fields[1].toStdString(),
                   fields[2].toStdString(),
                   fields[3].toLongLong(),
                   {fields[4].toDouble(), fields[5].toDouble()});
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData());
        }
    }
}

// Encrypt's and Decrypt's flips between the views at the largest size, of the texts named or of each.
void measureFlips(const QStringList& names = {QStringLiteral("mixed"),
                                              QStringLiteral("ascii"),
                                              QStringLiteral("mixed-one-line"),
                                              QStringLiteral("ascii-one-line")})
{
    std::printf("\nEncrypt flips a text of characters to the byte view and Decrypt flips it back (goal: each <= 1.5 x "
                "setting a text of the same size, to the first frame):\n");
    for (const QString& name : names) {
        cipherFromTheMenu(sampleNamed(qPrintable(name)), LargeUtf8);
    }
}

// The UTF-8 view at work: the tables in ASCII and in mixed scripts, with the
// peers at one size given the same bytes, the goals, Encrypt's and Decrypt's
// flips between the views, and the memory that each text holds.
void measureUtf8()
{
    PrintConditions("At the start");
    std::printf("\nEvery editor gets the same words, in ASCII or in mixed scripts (valid UTF-8), and is checked to "
                "hold them before it is timed;\neach time runs to a painted frame that the X server has; a window of "
                "489 x 153; each editor, size and text in a process of its own.\n");
    std::fflush(stdout);
    for (int round = 0; round < Rounds; ++round) {
        for (const qsizetype size : Utf8Sizes) {
            for (const char* name : {"ascii", "mixed", "ascii-one-line", "mixed-one-line"}) {
                const Sample& sample = sampleNamed(name);
                for (const Maker& maker : Makers) {
                    const bool peer = maker.make != scrivlock;
                    if (peer ? round == 0 && size == PeersUtf8 && sample.shape == Shape::Lines : true) {
                        measureInItsOwnProcess(maker.name, size, sample);
                    }
                }
            }
        }
    }
    printTables();
    printUtf8Goals();
    PrintConditions("\nAfter the tables");
    measureFlips();
    printMemoryOfTexts();
    PrintConditions("\nAt the end");
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0) {
        QList<QByteArray> commands;
        for (int i = 3; i < argc; ++i) {
            commands.append(argv[i]);
        }
        return peakOfCommands(QByteArray(argv[2]).toLongLong() * MB, commands);
    }
    if (argc == 5 && std::strcmp(argv[1], "--case") == 0) {
        return runCase(argv[2], QByteArray(argv[3]).toLongLong(), sampleNamed(argv[4]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        return holdingMemory(sampleNamed(argv[2]), LargeUtf8);
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("Run under an X server, e.g. xvfb-run -a %s; the frames are timed to the server.\n", argv[0]);
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--utf8") == 0) {
        measureUtf8();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--utf8-cipher") == 0) {
        PrintConditions("At the start");
        if (argc > 2) {
            measureFlips(QCoreApplication::arguments().mid(2));
        } else {
            measureFlips();
        }
        PrintConditions("\nAt the end");
        return 0;
    }
    // Only Encrypt and Decrypt from the menu.
    const bool cipherOnly = argc == 2 && std::strcmp(argv[1], "--cipher") == 0;
    std::printf("Peak memory of a key typed and a command from the menu, each size and order in a process of its "
                "own; after Encrypt, the undo step holds the text before it, and Save Text writes the edited text:\n");
    std::fflush(stdout);
    for (const qsizetype size : {64 * MB, 256 * MB}) {
        for (const QStringList& commands : {QStringList{QStringLiteral("sEncrypt"), QStringLiteral("sDecrypt")},
                                            QStringList{QStringLiteral("sDecrypt")},
                                            QStringList{QStringLiteral("sSaveText")}}) {
            QProcess::execute(QCoreApplication::applicationFilePath(),
                              QStringList{QStringLiteral("--peak"), QString::number(size / MB)} + commands);
        }
    }

    if (cipherOnly) {
        for (const qsizetype size : {64 * MB, 256 * MB}) {
            cipherFromTheMenu(sampleNamed("lines"), size);
        }
        return 0;
    }
    std::printf("\nEvery editor gets the same bytes (CR LF lines of every code but 0), and is checked to hold them "
                "before it is timed.\nEach time runs to a painted frame that the X server has; a window of 489 x 153; "
                "each editor and size in a process of its own.\n");
    for (int round = 0; round < Rounds; ++round) {
        for (const qsizetype size : Sizes) {
            for (const Maker& maker : Makers) {
                if (round < maker.rounds && size >= maker.least && size <= maker.most) {
                    measureInItsOwnProcess(maker.name, size, sampleNamed("lines"));
                }
            }
            // The peers would take minutes with a long line.
            measureInItsOwnProcess("Scrivlock", size, sampleNamed("one-line"));
        }
    }
    printTables();
    printGoals();
    for (const qsizetype size : {64 * MB, 256 * MB}) {
        cipherFromTheMenu(sampleNamed("lines"), size);
    }
    return 0;
}
