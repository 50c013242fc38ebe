#include "platform/DesktopRegistry.h"

#include "platform/CommandLine.h"

#include <QStandardPaths>

namespace {

// The system information viewers of Linux desktops, in the order they are looked for.
QStringList SysInfoViewers()
{
    return {QStringLiteral("hardinfo2"),
            QStringLiteral("hardinfo"),
            QStringLiteral("kinfocenter"),
            QStringLiteral("cpu-x")};
}

} // namespace

QString FindSysInfoViewer(const QStringList& folders)
{
    for (const QString& viewer : SysInfoViewers()) {
        const QString path = QStandardPaths::findExecutable(viewer, folders);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

DesktopRegistry::DesktopRegistry(const QStringList& folders)
{
    const QString viewer = FindSysInfoViewer(folders);
    if (!viewer.isEmpty()) {
        // A string value's data ends in NUL, as the registry stores it.
        setValue(LocalMachine, SysInfoKeyName, SysInfoValueName, String, CommandLineOf(viewer) + '\0');
    }
}
