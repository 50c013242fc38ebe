#include "platform/DesktopRegistry.h"

#include "platform/CommandLine.h"

QByteArray FindSysInfoViewer(const QList<QByteArray>& folders)
{
    // The system information viewers of Linux desktops, in the order they are looked for.
    for (const char* viewer : {"hardinfo2", "hardinfo", "kinfocenter", "cpu-x"}) {
        const QByteArray path = FindProgram(viewer, folders);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

DesktopRegistry::DesktopRegistry(const QList<QByteArray>& folders)
{
    const QByteArray viewer = FindSysInfoViewer(folders);
    if (!viewer.isEmpty()) {
        // A string value's data ends in NUL, as the registry stores it.
        setValue(LocalMachine, SysInfoKeyName, SysInfoValueName, String, CommandLineOf(viewer) + '\0');
    }
}
