// Start-up to the first painted window: the program's main window against two
// minimal Qt Widgets windows of the same size, an empty one and one that draws
// text (a menu bar and a label), as the program does, so that it loads fonts
// too. All are started by this benchmark as fresh processes of itself, in turn,
// in an empty working folder and in one of 20,000 files. Run under an X server:
//     xvfb-run -a build/bench/BenchStartup
#include "bench/Median.h"
#include "forms/main/Program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rounds = 15;
constexpr int FolderFiles = 20000;
const char* const ChildFlag = "--child";

// Ends the process once the window has been painted and flushed, and says so.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued: the whole window is painted and flushed by then.
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int runMinimal(int& argc, char* argv[], bool withText)
{
    QApplication app(argc, argv);
    QWidget window;
    if (withText) {
        auto* layout = new QVBoxLayout(&window);
        auto* menus = new QMenuBar;
        menus->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        menus->addMenu(QStringLiteral("&Help"));
        layout->setMenuBar(menus);
        layout->addWidget(new QLabel(QStringLiteral("A line of text in the window's font")));
    }
    window.resize(502, 215);
    new FirstPaint(&window);
    window.show();
    return QApplication::exec();
}

// Seconds from starting the child to its first painted window.
double startChild(const QString& kind, const QString& folder)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildFlag), kind});
    while (!child.canReadLine() && child.waitForReadyRead(30000)) { }
    const double seconds = timer.nsecsElapsed() / 1e9;
    child.waitForFinished();
    if (!child.readLine().startsWith("painted")) {
        std::fprintf(stderr, "the %s window was never painted\n", qPrintable(kind));
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], ChildFlag) == 0) {
        if (qstrcmp(argv[2], "program") == 0) {
            // The program's own start, as its entry point runs it.
            return RunProgram(argc, argv, [](QWidget& window) { new FirstPaint(&window); });
        }
        return runMinimal(argc, argv, qstrcmp(argv[2], "text") == 0);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X server: run it as  xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication app(argc, argv);
    QTemporaryDir empty;
    QTemporaryDir full;
    for (int i = 0; i < FolderFiles; ++i) {
        // Names that tell nothing of the type, so a reader of contents would have to look.
        QFile file(full.filePath(QStringLiteral("file%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\necho hello\n") < 0) {
            std::fprintf(stderr, "cannot make the folder of files\n");
            return 1;
        }
    }
    const QStringList kinds = {QStringLiteral("empty"), QStringLiteral("text"), QStringLiteral("program")};
    const char* const names[]
        = {"empty Qt Widgets window", "window with a menu bar and a label", "Scrivlock main window"};
    const QStringList folders = {empty.path(), full.path()};
    // Runs take turns, so that all meet the same state of the machine; first runs count.
    std::vector<double> times[2][3];
    for (int round = 0; round < Rounds; ++round) {
        for (int f = 0; f < 2; ++f) {
            for (int k = 0; k < kinds.size(); ++k) {
                times[f][k].push_back(startChild(kinds[k], folders[f]));
            }
        }
    }
    std::printf("start to the first painted window, %d runs each, in turn; median (first run)\n", Rounds);
    for (int f = 0; f < 2; ++f) {
        const double baseline = Median(times[f][1]);
        std::printf("%s working folder:\n", f == 0 ? "empty" : "20,000-file");
        for (int k = 0; k < kinds.size(); ++k) {
            std::printf("  %-36s %7.1f ms (%7.1f ms)  %.2f x the window with text\n",
                        names[k],
                        Median(times[f][k]) * 1e3,
                        times[f][k].front() * 1e3,
                        Median(times[f][k]) / baseline);
        }
        const double program = Median(times[f][2]);
        std::printf("  Scrivlock / the window with text: %.2f (goal <= 1.2); / the empty window, which loads no fonts: "
                    "%.2f\n",
                    program / baseline,
                    program / Median(times[f][0]));
    }
    std::printf("Scrivlock, 20,000-file folder / empty folder: %.2f\n", Median(times[1][2]) / Median(times[0][2]));
    return 0;
}
