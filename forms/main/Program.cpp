#include "forms/main/Program.h"

#include "appearance/ProgramIcon.h"
#include "core/Product.h"
#include "filestore/FileStore.h"
#include "forms/main/Crypt.h"
#include "platform/Privacy.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QTimer>
#include <optional>

namespace {

// The copies of former contents that writes cut short left behind, named once
// over the window, with the files they belong to.
void MentionKeptCopies(QWidget* window)
{
    const QList<KeptCopy> copies = FindKeptCopies();
    if (copies.isEmpty()) {
        return;
    }
    constexpr qsizetype Listed = 10;
    QString text = QStringLiteral("Writing these files was cut short, and the former content of each was kept:\n");
    for (const KeptCopy& copy : copies.first(std::min(copies.size(), Listed))) {
        text += QStringLiteral("\n%1\n    in %2").arg(copy.file, copy.copy);
    }
    if (copies.size() > Listed) {
        text += QStringLiteral("\n\n%1 more are listed in %2.").arg(copies.size() - Listed).arg(RecoveryFolder());
    }
    ShowPlainBox(window, text + QStringLiteral("\n\nTo put one back, copy it over its file."));
    MarkKeptCopiesMentioned(copies);
}

} // namespace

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
    QTimer::singleShot(0, &window, [&window] { MentionKeptCopies(&window); });
    return QApplication::exec();
}
