// Opens the batch window offscreen from a main window and runs one batch
// conversion of a folder: the process that TestMultiKilled kills during its runs.
// Arguments: the folder, the key, and "encrypt" or "decrypt".
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "platform/Services.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: BatchRunChild FOLDER KEY encrypt|decrypt\n");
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
    std::puts("running");
    std::fflush(stdout);
    multi->findChild<QPushButton*>(QLatin1String(command))->click();
    std::puts("done");
    std::fflush(stdout);
    return 0;
}
