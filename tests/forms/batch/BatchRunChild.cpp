// Opens the batch window offscreen from a main window and runs one batch
// conversion of a folder: the process that TestMultiKilled kills during its
// runs, and that TestMultiTogether runs twice at once.
// Arguments: the folder, the key, "encrypt" or "decrypt", and "together" to
// start the run only once a line comes in on standard input.
// It says "running" when ready, then "start" and "end" with the moments the
// run started and ended (steady clock, in microseconds), each box the run
// showed as "box: " and its text, and "done".
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "platform/Services.h"
#include "tests/support/ModalAnswerer.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::puts(line.constData());
    std::fflush(stdout);
}

void sayMoment(const char* what)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    say(what + (' ' + QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::microseconds>(now).count()))));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 4 && !(arguments.size() == 5 && arguments[4] == QStringLiteral("together"))) {
        std::fprintf(stderr, "usage: BatchRunChild FOLDER KEY encrypt|decrypt [together]\n");
        return 2;
    }
    DesktopServices desktop;
    InstallServices(desktop.services());
    Crypt window;
    window.show();
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(arguments[2].toUtf8());
    window.findChild<QAction*>(QStringLiteral("sMultiFilez"))->trigger();
    auto* multi = window.findChild<Multi*>();
    multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(arguments[1]);
    const char* command = arguments[3] == QStringLiteral("decrypt") ? "Command2" : "Command1";
    ModalAnswerer answerer;
    say("running");
    if (arguments.size() == 5) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) {
            return 2;
        }
    }
    sayMoment("start");
    multi->findChild<QPushButton*>(QLatin1String(command))->click();
    sayMoment("end");
    for (const QString& text : answerer.texts()) {
        say("box: " + text.toUtf8());
    }
    say("done");
    return 0;
}
