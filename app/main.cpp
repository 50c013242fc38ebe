#include "appearance/ProgramIcon.h"
#include "core/Product.h"
#include "forms/main/Crypt.h"
#include "platform/Privacy.h"
#include "platform/Services.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    ForbidCoreDumps();
    KeepNoSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(ApplicationVersion));
    // Every window carries the program's icon; the desktop matches the windows to
    // the installed entry by its name.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("scrivlock"));

    DesktopServices desktop;
    InstallServices(desktop.services());

    Crypt window;
    window.show();
    return QApplication::exec();
}
