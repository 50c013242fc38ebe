// What the user waits for after a command in the main window, to a painted
// frame that the X server has: Open Text from the file, with the file's pages
// dropped from the page cache and again with them cached, beside a plain read
// of the file and Qt's own editor loading the same file; and Encrypt from the
// menu to the settled view beside the bare cipher of the same text, with each
// of the tricks that serve it switched off in turn. Each size in a process of
// its own; run under an X server:
//     xvfb-run -a build/bench/BenchCommands
// With --utf8, only Open Text of 256 MB of words in mixed scripts against the
// same of ASCII words, and again with the text area's fonts found only after
// the read rather than beside it.
#include "bench/Conditions.h"
#include "bench/Frames.h"
#include "bench/Median.h"
#include "bench/SampleTexts.h"
#include "cipher/Cipher.h"
#include "core/TextMemory.h"
#include "filestore/FileStore.h"
#include "forms/main/Crypt.h"
#include "textarea/TextArea.h"
#include "widgets/FileDialogParts.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype KB = 1024;
constexpr qsizetype MB = 1024 * KB;
const qsizetype OpenSizes[] = {KB, MB, 16 * MB, 64 * MB, 256 * MB};
const qsizetype EncryptSizes[] = {MB, 16 * MB, 64 * MB, 256 * MB};
// Qt's editor lays out all of a text as it loads it; beyond this it takes minutes.
constexpr qsizetype PlainTextEditMost = 64 * MB;
constexpr int OpenRounds = 3;
// The texts of characters, against ASCII of the same size.
constexpr qsizetype ScriptsSize = 256 * MB;
// A cold read of the disk varies more than the rest: more rounds for a ratio of two of them.
constexpr int ScriptsRounds = 5;
constexpr int EncryptRounds = 7;
const Key TheKey("a typed key of some length");
// Open Text with the file read whole before the text area sees any of it.
const auto SerialKind = QStringLiteral("Scrivlock-serial");

std::string sizeName(qsizetype size)
{
    return size < MB ? std::to_string(size / KB) + " KB" : std::to_string(size / MB) + " MB";
}

// Drops the file's pages from the page cache, as after a reboot or a long
// while, without touching any other file's; returns the share still cached.
double dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size + page - 1) / page);
    ::mincore(map, size, resident.data());
    ::munmap(map, size);
    ::close(fd);
    qsizetype cached = 0;
    for (const unsigned char bit : resident) {
        cached += bit & 1;
    }
    return resident.empty() ? 0 : double(cached) / double(resident.size());
}

void showWindow(QWidget& window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        qFatal("the window did not show");
    }
}

void expect(bool held, const char* what)
{
    if (!held) {
        std::printf("%s does not hold the file's bytes\n", what);
        std::exit(1);
    }
}

// Open Text through the menu, its dialog answered with the path and Enter;
// timed from that Enter, the user's last step, to the frame with the text.
double openTextFromTheMenu(Crypt& window, FrameWatch& watch, const QString& path, bool cold, double& cached)
{
    QElapsedTimer clock;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            answer.stop();
            QLineEdit* name = FileDialogParts::nameField(dialog);
            name->setText(path);
            cached = cold ? dropFromCache(path) : 1;
            watch.arm();
            clock.start();
            QTest::keyClick(name, Qt::Key_Return);
        }
    });
    answer.start(10);
    window.findChild<QAction*>(QStringLiteral("sOpenText"))->trigger();
    watch.waitForFrame(clock);
    return clock.nsecsElapsed() / 1e9;
}

// One opener and one size in this process: the cold run, then the warm one.
int runOpenCase(const QString& kind, const QString& path)
{
    const Text bytes = ReadFileText(path, [](const QString&) {});
    double seconds[2] = {0, 0};
    double cached = 0;
    if (kind == QLatin1String("read")) {
        for (int warm = 0; warm < 2; ++warm) {
            if (!warm) {
                cached = dropFromCache(path);
            }
            QElapsedTimer clock;
            clock.start();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray read = file.readAll();
            seconds[warm] = clock.nsecsElapsed() / 1e9;
            expect(read == bytes, "the plain read");
        }
    } else if (kind.startsWith(QLatin1String("Scrivlock"))) {
        AllowReadBesideHead(kind != SerialKind);
        Crypt window;
        showWindow(window);
        auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
        FrameWatch watch(area->viewport());
        for (int warm = 0; warm < 2; ++warm) {
            double now = 0;
            seconds[warm] = openTextFromTheMenu(window, watch, path, !warm, now);
            if (!warm) {
                cached = now;
            }
            expect(area->content() == bytes, "Scrivlock");
            if (area->textView() != ExpectedView(bytes)) {
                std::printf("Scrivlock shows the text in %s\n", ViewName(area->textView()));
                std::exit(1);
            }
        }
    } else {
        QPlainTextEdit edit;
        edit.resize(489, 153);
        showWindow(edit);
        FrameWatch watch(edit.viewport());
        for (int warm = 0; warm < 2; ++warm) {
            if (!warm) {
                cached = dropFromCache(path);
            }
            seconds[warm] = watch.time([&] {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                edit.setPlainText(QString::fromLatin1(file.readAll()));
            });
            // Each line break is a new paragraph.
            const Text holds = edit.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n').toLatin1();
            expect(holds == Text(bytes).replace("\r\n", "\n"), "QPlainTextEdit");
        }
    }
    std::printf("figure\t%f\t%f\t%f\n", seconds[0], seconds[1], cached);
    return 0;
}

// Open Text of one file in a process of its own: the cold time, the warm one,
// and the share of the file still cached when dropped.
std::array<double, 3> openInItsOwnProcess(const QString& kind, const QString& path, const std::string& what)
{
    std::fprintf(stderr, "Open Text, %s, %s\n", qPrintable(kind), what.c_str());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), kind, path});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split('\t');
    if (fields.size() != 4 || fields[0] != "figure") {
        std::printf("the %s case of %s failed\n", qPrintable(kind), what.c_str());
        std::exit(1);
    }
    return {fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()};
}

void measureOpenText()
{
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-open-XXXXXX"));
    const QStringList kinds = {QStringLiteral("read"), QStringLiteral("Scrivlock"), QStringLiteral("QPlainTextEdit")};
    // By kind, size and cold or warm, a time for each round; the worst share of a file still cached when dropped.
    std::map<QString, std::map<qsizetype, std::vector<double>[2]>> times;
    double mostCached = 0;
    for (const qsizetype size : OpenSizes) {
        WriteFileText(SampleText(size), folder.filePath(QString::number(size)));
    }
    for (int round = 0; round < OpenRounds; ++round) {
        for (const qsizetype size : OpenSizes) {
            for (const QString& kind : kinds) {
                if (kind == QLatin1String("QPlainTextEdit") && (size > PlainTextEditMost || size < MB)) {
                    continue;
                }
                const auto [cold, warm, cached]
                    = openInItsOwnProcess(kind, folder.filePath(QString::number(size)), sizeName(size));
                times[kind][size][0].push_back(cold);
                times[kind][size][1].push_back(warm);
                mostCached = std::max(mostCached, cached);
            }
        }
    }
    std::printf(
        "Open Text from the file, %d rounds, medians in ms, cold / warm: cold with the file's pages dropped from "
        "the page cache (posix_fadvise; at most %.1f%% of a file stayed cached), warm right after;\n"
        "the ratio is Scrivlock's time against a plain read of the file, both cold. Scrivlock is timed from "
        "the Enter that closes the file dialog to the painted text; Qt's editor from reading the file.\n",
        OpenRounds,
        mostCached * 100);
    for (const QString& kind : kinds) {
        std::printf("  %-15s", qPrintable(kind));
        for (const auto& [size, byWarmth] : times[kind]) {
            std::printf(
                "  %6s %7.1f / %7.1f", sizeName(size).c_str(), Median(byWarmth[0]) * 1e3, Median(byWarmth[1]) * 1e3);
        }
        const auto& bySize = times[kind];
        const auto from = bySize.lower_bound(MB);
        const double span = double(bySize.rbegin()->first - from->first) / MB;
        std::printf("   cold growth %.1f ms per 100 MB\n",
                    (Median(bySize.rbegin()->second[0]) - Median(from->second[0])) * 1e3 / span * 100);
    }
    std::printf("  Scrivlock / plain read, cold:");
    for (const qsizetype size : OpenSizes) {
        std::printf(
            "  %s %.2f", sizeName(size).c_str(), Median(times[kinds[1]][size][0]) / Median(times[kinds[0]][size][0]));
    }
    std::printf("\n");
}

// Open Text of 256 MB of words in mixed scripts, in lines and in one line,
// against the same size of ASCII words of the same shape, and the mixed
// scripts again with the head of the file not handed to the text area while
// the rest is read; each file in a process of its own, the cases in turn
// within each round.
void measureOpenTextOfScripts()
{
    PrintConditions("At the start");
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-open-XXXXXX"));
    const std::pair<const char*, Scripts> scripts[] = {{"ASCII", Scripts::Ascii}, {"mixed scripts", Scripts::Mixed}};
    const std::pair<const char*, Shape> shapes[] = {{"in lines", Shape::Lines}, {"in one line", Shape::OneLine}};
    struct Case
    {
        const char* name;
        int script;
        QString kind;
    };
    const Case cases[] = {{"ASCII", 0, QStringLiteral("Scrivlock")},
                          {"mixed scripts", 1, QStringLiteral("Scrivlock")},
                          {"mixed, serial", 1, SerialKind}};
    constexpr int CaseCount = int(std::size(cases));
    // By shape and case, cold and warm, a time for each round.
    std::vector<double> times[2][CaseCount][2];
    double mostCached = 0;
    const auto pathOf
        = [&](int shape, int script) { return folder.filePath(QString::number(shape) + QString::number(script)); };
    for (int shape = 0; shape < 2; ++shape) {
        for (int script = 0; script < 2; ++script) {
            WriteFileText(ScriptText(ScriptsSize, shapes[shape].second, scripts[script].second), pathOf(shape, script));
        }
    }
    for (int round = 0; round < ScriptsRounds; ++round) {
        // Each round starts one later, so that none always follows the same one.
        for (int turn = 0; turn < 2 * CaseCount; ++turn) {
            const int shape = (turn + round) % (2 * CaseCount) / CaseCount;
            const Case& run = cases[(turn + round) % CaseCount];
            const auto [cold, warm, cached]
                = openInItsOwnProcess(run.kind,
                                      pathOf(shape, run.script),
                                      sizeName(ScriptsSize) + " of " + run.name + " " + shapes[shape].first);
            times[shape][&run - cases][0].push_back(cold);
            times[shape][&run - cases][1].push_back(warm);
            mostCached = std::max(mostCached, cached);
        }
    }
    std::printf("Open Text of %s from the menu, from the Enter that closes the file dialog to the painted text, %d "
                "rounds, medians in ms, cold (the file's pages dropped from the page cache; at most %.1f%% stayed "
                "cached) / warm (right after); the ratio against ASCII of the same shape (goal: <= 1.5); serial: the "
                "file read in one request, and the text area's fonts and first rows found after it "
                "rather than beside it:\n",
                sizeName(ScriptsSize).c_str(),
                ScriptsRounds,
                mostCached * 100);
    for (int shape = 0; shape < 2; ++shape) {
        const double asciiCold = Median(times[shape][0][0]);
        const double asciiWarm = Median(times[shape][0][1]);
        for (int c = 0; c < CaseCount; ++c) {
            const double cold = Median(times[shape][c][0]);
            const double warm = Median(times[shape][c][1]);
            std::printf("  %-14s %-12s %8.1f / %8.1f", cases[c].name, shapes[shape].first, cold * 1e3, warm * 1e3);
            if (c > 0) {
                std::printf(";  against ASCII: cold %5.2f, warm %5.2f", cold / asciiCold, warm / asciiWarm);
            }
            std::printf("\n");
        }
    }
    PrintConditions("At the end");
}

// The tricks that Encrypt stands on, each switched off in turn.
struct Tricks
{
    const char* name;
    bool hugePages;
    bool faultAhead;
};
const Tricks Configurations[] = {{"with every trick", true, true},
                                 {"without huge pages", false, true},
                                 {"without FaultAhead", true, false},
                                 {"without either of those", false, false}};

// Encrypt from the menu after one key typed in the middle, against the bare
// cipher of the same pieces, with each set of tricks in turn.
int runEncryptCase(qsizetype size)
{
    Crypt window;
    showWindow(window);
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(TheKey);
    auto* area = window.findChild<TextArea*>(QStringLiteral("Text2"));
    auto* encrypt = window.findChild<QAction*>(QStringLiteral("sEncrypt"));
    FrameWatch watch(area->viewport());
    const Text text = SampleText(size);
    const EventPump noPump = [] { return true; };
    // By configuration: the bare cipher, to the first frame, to the settled view.
    std::vector<double> times[std::size(Configurations)][3];
    for (int round = 0; round < EncryptRounds; ++round) {
        for (size_t turn = 0; turn < std::size(Configurations); ++turn) {
            // Each round starts one later, so that none always follows the same one.
            const size_t c = (turn + round) % std::size(Configurations);
            const Tricks& tricks = Configurations[c];
            AllowTextMemoryTricks(tricks.hugePages, tricks.faultAhead);
            // The text as loaded, with no undo steps from the rounds before.
            watch.time([&] { area->setContent(text); });
            area->setSelection(size / 2, size / 2);
            watch.time([&] { QTest::keyClick(area, Qt::Key_A); });
            const TextPieces edited = area->pieces();
            QElapsedTimer bare;
            bare.start();
            const Text expected = EncryptText(edited, TheKey, noPump);
            times[c][0].push_back(bare.nsecsElapsed() / 1e9);
            const double shown = watch.time([&] { encrypt->trigger(); });
            const double settling = watch.time([&] {
                area->lineCount();
                area->viewport()->update();
            });
            times[c][1].push_back(shown);
            times[c][2].push_back(shown + settling);
            if (round == 0 && area->content() != expected) {
                std::printf("Encrypt from the menu %s did not give the cipher's bytes\n", tricks.name);
                return 1;
            }
        }
    }
    std::printf("  %s:\n", sizeName(size).c_str());
    const double firstWithAll = Median(times[0][1]);
    const double withAll = Median(times[0][2]);
    const double bareWithAll = Median(times[0][0]);
    for (size_t c = 0; c < std::size(Configurations); ++c) {
        std::printf("    %-20s bare cipher %7.1f (%7.1f), menu to first frame %7.1f (%7.1f), to the settled view %7.1f "
                    "(%7.1f); menu / bare %.2f",
                    Configurations[c].name,
                    Median(times[c][0]) * 1e3,
                    times[c][0].front() * 1e3,
                    Median(times[c][1]) * 1e3,
                    times[c][1].front() * 1e3,
                    Median(times[c][2]) * 1e3,
                    times[c][2].front() * 1e3,
                    Median(times[c][2]) / Median(times[c][0]));
        if (c > 0) {
            // What the trick buys: the time it saves, as a share of the run without it. The first
            // frame is what the user waits for; the layout settles behind it once the user pauses.
            std::printf(";  the trick buys %5.1f%% of the menu's Encrypt to its first frame, %5.1f%% to the "
                        "settled view, %5.1f%% of the bare cipher",
                        (Median(times[c][1]) - firstWithAll) / Median(times[c][1]) * 100,
                        (Median(times[c][2]) - withAll) / Median(times[c][2]) * 100,
                        (Median(times[c][0]) - bareWithAll) / Median(times[c][0]) * 100);
        }
        std::printf("\n");
    }
    return 0;
}

void measureEncrypt()
{
    std::printf("\nEncrypt from the menu after one key typed in the middle, to the first frame and to the settled view "
                "(the layout complete and painted), beside the bare cipher of the same pieces, ms,\nmedians of %d "
                "rounds (first runs in brackets), the tricks switched off in turn within each round, each round "
                "starting one later; a trick that buys "
                "less than a tenth of Encrypt to its first frame goes:\n",
                EncryptRounds);
    std::fflush(stdout);
    for (const qsizetype size : EncryptSizes) {
        std::fprintf(stderr, "Encrypt, %s\n", sizeName(size).c_str());
        QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--encrypt"), QString::number(size)});
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--open") == 0) {
        return runOpenCase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--encrypt") == 0) {
        return runEncryptCase(QByteArray(argv[2]).toLongLong());
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("Run under an X server, e.g. xvfb-run -a %s; the frames are timed to the server.\n", argv[0]);
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--utf8") == 0) {
        measureOpenTextOfScripts();
        return 0;
    }
    const bool encryptOnly = argc == 2 && std::strcmp(argv[1], "--encrypt-only") == 0;
    if (!encryptOnly) {
        measureOpenText();
    }
    std::fflush(stdout);
    measureEncrypt();
    return 0;
}
