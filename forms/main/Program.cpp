#include "forms/main/Program.h"

#include "appearance/ProgramIcon.h"
#include "core/Product.h"
#include "forms/main/Crypt.h"
#include "platform/Privacy.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <optional>

int RunProgram(int& argc, char** argv, const std::function<void(QWidget&)>& beforeShow)
{
    ForbidCoreDumps();
    KeepNoSettings();
    std::optional<WindowSystemGuard> guard(std::in_place);
    QApplication app(argc, argv);
    guard.reset();
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(ApplicationVersion));
    // Every window carries the program's icon; the desktop matches the windows to
    // the installed entry by its name.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("scrivlock"));

    DesktopServices desktop;
    InstallServices(desktop.services());

    Crypt window;
    if (beforeShow) {
        beforeShow(window);
    }
    window.show();
    return QApplication::exec();
}
