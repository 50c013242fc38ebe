// What accessibility costs. First a screen reader's queries of the text area in
// the middle of 64 MB (and of 1 KB beside it): the character count, the caret and
// the selection, the character, word and line at the caret and the caret's box,
// against a keystroke with its repaint, as the keyboard costs; then the keystroke
// again while a screen reader listens and so hears its events. Then the same
// queries and an input method's at the end of 256 MB of UTF-8 in mixed scripts,
// whose offsets count characters, against the same on 256 MB of ASCII, before
// and after an edit near the start; in a locale whose texts are not UTF-8 both
// show in the code page and the offsets are bytes. Then the main
// window's commands at 256 MB from the menu, each to its painted frame, with its
// peak memory: without an accessibility bus, with one (as on every GNOME and KDE
// desktop, where Qt then turns its accessibility on), and with one where a
// listener has registered for every object event, as a screen reader does. Each
// runs in a process of its own on a session bus of the benchmark's own. Run under
// an X server: `xvfb-run -a build/bench/BenchAccessible`.
#include "bench/Conditions.h"
#include "bench/FileDialogAnswer.h"
#include "bench/Frames.h"
#include "bench/Median.h"
#include "bench/SampleTexts.h"
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <string>
#include <unistd.h>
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

// The median of each of the queries, at the offset.
std::vector<double> medianQueries(QAccessibleTextInterface* reader, int at)
{
    int start = 0;
    int end = 0;
    return {
        medianMs([&] { reader->characterCount(); }),
        medianMs([&] { reader->cursorPosition(); }),
        medianMs([&] { reader->selection(0, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::CharBoundary, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::WordBoundary, &start, &end); }),
        medianMs([&] { reader->textAtOffset(at, QAccessible::LineBoundary, &start, &end); }),
        medianMs([&] { reader->characterRect(at); }),
    };
}

void listen(bool on)
{
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        accessibility->setActive(on);
    }
}

void show(TextArea& area, const Text& text)
{
    area.resize(600, 400);
    area.show();
    area.setContent(text);
    QCoreApplication::processEvents();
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
    show(area, text);
    const qsizetype middle = text.size() / 2;
    area.setSelection(middle, middle);
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&area)->textInterface();
    const auto type = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&area, &press);
        area.viewport()->repaint();
    };
    Figures figures;
    figures.queries = medianQueries(reader, reader->cursorPosition());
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

// At the end of 256 MB of UTF-8.

// Beside the queries above.
const char* const EndQueries[] = {"text", "surrounding", "edit", "edit, word"};

struct EndFigures
{
    TextView view = TextView::CodePage;
    // The first query at the end, which counts the text's characters once.
    double first = 0;
    std::vector<double> queries;
};

EndFigures measureEnd(const Text& text)
{
    TextArea area;
    show(area, text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&area);
    QAccessibleTextInterface* reader = accessible->textInterface();
    QAccessibleEditableTextInterface* editor = accessible->editableTextInterface();
    EndFigures figures;
    figures.view = area.textView();
    QElapsedTimer timer;
    timer.start();
    const int count = reader->characterCount();
    figures.first = timer.nsecsElapsed() / 1e6;
    // Before the last word and its line break.
    const int at = count - 3;
    reader->setCursorPosition(at);
    QCoreApplication::processEvents();
    int start = 0;
    int end = 0;
    const auto surrounding = [&] {
        QInputMethodQueryEvent event(Qt::ImSurroundingText | Qt::ImCursorPosition);
        QApplication::sendEvent(&area, &event);
    };
    // An edit near the start, and one that takes it back, so that the text stays as it was.
    bool inserts = true;
    const auto edit = [&] {
        if (inserts) {
            editor->insertText(10, QStringLiteral(u"\u0436"));
        } else {
            editor->deleteText(10, 11);
        }
        inserts = !inserts;
    };
    figures.queries = medianQueries(reader, at);
    figures.queries.insert(figures.queries.end(),
                           {
                               medianMs([&] { reader->text(at - 100, at); }),
                               medianMs(surrounding),
                               medianMs(edit),
                               medianMs([&] {
                                   edit();
                                   reader->textAtOffset(
                                       reader->characterCount() - 3, QAccessible::WordBoundary, &start, &end);
                               }),
                           });
    return figures;
}

void reportEnd()
{
    const qsizetype size = 256 * MB;
    const EndFigures ascii = measureEnd(ScriptText(size, Shape::Lines, Scripts::Ascii));
    const EndFigures mixed = measureEnd(ScriptText(size, Shape::Lines, Scripts::Mixed));
    std::printf("\nAt the end of %lld MB of words in lines, in mixed scripts (%s) against ASCII (%s), median of %d:\n",
                static_cast<long long>(size / MB),
                ViewName(mixed.view),
                ViewName(ascii.view),
                Samples);
    std::printf("  %-11s ASCII %8.3f ms   mixed %8.3f ms   ratio %6.3f (once, counting the text)\n",
                "first",
                ascii.first,
                mixed.first,
                mixed.first / ascii.first);
    for (std::size_t i = 0; i < ascii.queries.size(); ++i) {
        std::printf("  %-11s ASCII %8.4f ms   mixed %8.4f ms   ratio %6.3f\n",
                    i < std::size(Queries) ? Queries[i] : EndQueries[i - std::size(Queries)],
                    ascii.queries[i],
                    mixed.queries[i],
                    mixed.queries[i] / ascii.queries[i]);
    }
}

// The main window's commands, with and without an accessibility bus.

constexpr qsizetype CommandSize = 256 * MB;
// Each setting runs in a process of its own this many times, the settings by turns,
// so that what else the machine does weighs on each alike.
constexpr int CommandRounds = 9;
const char* const Commands[] = {"sOpenText", "sEncrypt", "sDecrypt", "sSaveText", "sNew"};

// The most memory the process has held since the last reset, and the reset.
double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// In the process that the setting started: each command from the menu, round
// after round, printed as "figure<TAB>command<TAB>seconds<TAB>the process's peak MB during it".
int runCommands(const QString& textFile)
{
    // Qt finds the bus switched on a moment after the start.
    QElapsedTimer waiting;
    waiting.start();
    while (qEnvironmentVariableIsSet("SCRIVLOCK_BENCH_BUS") && !QAccessible::isActive() && waiting.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::printf("info\taccessibility %s\n", QAccessible::isActive() ? "on" : "off");
    const QTemporaryDir folder;
    Crypt window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent("a typed key of some length");
    FrameWatch watch(area->viewport());
    {
        for (const char* command : Commands) {
            const QString saved = folder.filePath(QStringLiteral("saved.txt"));
            if (std::strcmp(command, "sOpenText") == 0) {
                AnswerFileDialog(textFile);
            } else if (std::strcmp(command, "sSaveText") == 0) {
                AnswerFileDialog(saved);
            }
            QAction* action = window.findChild<QAction*>(QLatin1String(command));
            resetPeak();
            const double seconds = watch.time([&] {
                action->trigger();
                area->viewport()->update();
            });
            if (std::strcmp(command, "sSaveText") == 0 && QFileInfo(saved).size() != CommandSize) {
                std::printf("info\tSave Text did not save the text\n");
                return 1;
            }
            std::printf("figure\t%s\t%f\t%f\n", command + 1, seconds, peakMegabytes());
            std::fflush(stdout);
        }
    }
    return 0;
}

// A session bus of the benchmark's own, on which the accessibility bus starts once asked for.
class OwnBus
{
public:
    OwnBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.waitForReadyRead(10000);
        m_address = QString::fromLocal8Bit(m_daemon.readLine().trimmed());
        m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("bench session"));
    }
    ~OwnBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QString address() const { return m_address; }

    // As a screen reader asks for accessibility, and as it ends.
    bool switchOn(bool on)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                          QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(on));
        return m_bus.call(set).type() == QDBusMessage::ReplyMessage;
    }

    // Registers for every object event and takes every signal, as a screen reader
    // listens; or takes the registrations back.
    bool listen(bool on)
    {
        if (!m_reader.isConnected() && !connectReader()) {
            return false;
        }
        for (const QString& event : {QStringLiteral("object:"), QStringLiteral("focus:"), QStringLiteral("window:")}) {
            QDBusMessage registration = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                                       QStringLiteral("/org/a11y/atspi/registry"),
                                                                       QStringLiteral("org.a11y.atspi.Registry"),
                                                                       on ? QStringLiteral("RegisterEvent")
                                                                          : QStringLiteral("DeregisterEvent"));
            registration << event;
            if (m_reader.call(registration).type() != QDBusMessage::ReplyMessage) {
                return false;
            }
        }
        return true;
    }

private:
    bool connectReader()
    {
        const QDBusReply<QString> address = m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                                                      QStringLiteral("/org/a11y/bus"),
                                                                                      QStringLiteral("org.a11y.Bus"),
                                                                                      QStringLiteral("GetAddress")));
        if (!address.isValid()) {
            return false;
        }
        m_reader = QDBusConnection::connectToBus(address.value(), QStringLiteral("bench reader"));
        return m_reader.connect(
            QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QString(), &m_heard, SLOT(stop()));
    }

    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_bus{QString()};
    QDBusConnection m_reader{QString()};
    // Stands for the reader's handler: every signal comes to it, and it does nothing.
    QTimer m_heard;
};

struct Setting
{
    const char* name;
    bool bus;
    bool listener;
};

// Median seconds and largest peak of each command, in the order measured.
using CommandFigures = std::map<std::string, std::pair<std::vector<double>, double>>;

CommandFigures measureCommands(const Setting& setting, OwnBus& bus, const QString& textFile)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    if (setting.bus) {
        environment.insert(QStringLiteral("SCRIVLOCK_BENCH_BUS"), QStringLiteral("1"));
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--commands"), textFile});
    CommandFigures figures;
    // The listener takes its signals while the child runs.
    while (child.state() != QProcess::NotRunning || child.canReadLine()) {
        child.waitForReadyRead(50);
        QCoreApplication::processEvents();
        while (child.canReadLine()) {
            const QList<QByteArray> fields = child.readLine().trimmed().split('\t');
            if (fields.size() == 4 && fields[0] == "figure") {
                auto& [times, peak] = figures[fields[1].toStdString()];
                times.push_back(fields[2].toDouble());
                peak = std::max(peak, fields[3].toDouble());
                if (qEnvironmentVariableIsSet("SCRIVLOCK_BENCH_SAMPLES")) {
                    std::printf("  %s: %s %s s %s MB\n",
                                setting.name,
                                fields[1].constData(),
                                fields[2].constData(),
                                fields[3].constData());
                }
            } else if (fields.size() == 2 && fields[0] == "info") {
                const bool expected = fields[1] == (setting.bus ? "accessibility on" : "accessibility off");
                if (!expected || qEnvironmentVariableIsSet("SCRIVLOCK_BENCH_SAMPLES")) {
                    std::printf(
                        "  %s: %s%s\n", setting.name, fields[1].constData(), expected ? "" : ", unlike the setting");
                }
            }
        }
    }
    return figures;
}

int reportCommands()
{
    const QTemporaryDir folder;
    const QString textFile = folder.filePath(QStringLiteral("text.txt"));
    QFile file(textFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(textOf(CommandSize, true)) != CommandSize) {
        return 1;
    }
    file.close();
    std::printf("\nThe main window's commands at %lld MB from the menu, each to its painted frame (Open Text and "
                "Save Text with their dialogs), median of %d, and the most memory the program held during each (MB):\n",
                static_cast<long long>(CommandSize / MB),
                CommandRounds);
    OwnBus bus;
    const Setting settings[] = {
        {"no accessibility bus", false, false},
        {"an accessibility bus", true, false},
        {"a bus and a listening reader", true, true},
    };
    std::vector<CommandFigures> results(std::size(settings));
    for (int round = 0; round < CommandRounds; ++round) {
        // Each round in another order, each process after the disk has written what the one before saved.
        for (std::size_t turn = 0; turn < std::size(settings); ++turn) {
            const std::size_t i = (turn + round) % std::size(settings);
            ::sync();
            if (!bus.switchOn(settings[i].bus)) {
                std::printf("  the accessibility bus did not start: is at-spi2-core installed?\n");
                return 1;
            }
            if (settings[i].bus && !bus.listen(settings[i].listener)) {
                std::printf("  the listener could not register with the accessibility bus\n");
                return 1;
            }
            for (const auto& [command, figures] : measureCommands(settings[i], bus, textFile)) {
                auto& [times, peak] = results[i][command];
                times.insert(times.end(), figures.first.begin(), figures.first.end());
                peak = std::max(peak, figures.second);
            }
        }
    }
    for (const char* command : Commands) {
        const auto& [baseTimes, basePeak] = results.front()[command + 1];
        if (baseTimes.empty()) {
            std::printf("  %s: not measured\n", command + 1);
            continue;
        }
        const double baseTime = Median(std::vector<double>(baseTimes));
        std::printf("  %-9s without a bus %7.1f ms %6.0f MB", command + 1, baseTime * 1e3, basePeak);
        for (std::size_t i = 1; i < results.size(); ++i) {
            const auto& [times, peak] = results[i][command + 1];
            const double time = times.empty() ? 0 : Median(std::vector<double>(times));
            std::printf(";  %s %7.1f ms %6.0f MB, ratios %4.2f %4.2f",
                        settings[i].name,
                        time * 1e3,
                        peak,
                        time / baseTime,
                        peak / basePeak);
        }
        std::printf("  (goal <= 1.2)\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "--commands") == 0) {
        return runCommands(QString::fromLocal8Bit(argv[2]));
    }
    PrintConditions("At the start");
    std::printf("A screen reader's queries in the middle of the text area, median of %d:\n", Samples);
    report("Words in CR LF lines", true);
    report("One line without blanks", false);
    reportEnd();
    return reportCommands();
}
