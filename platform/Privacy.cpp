#include "platform/Privacy.h"

#include <QSettings>
#include <sys/prctl.h>
#include <sys/resource.h>

void ForbidCoreDumps()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void KeepNoSettings()
{
    // Not a folder, and no folder can be made under it.
    const auto nowhere = QStringLiteral("/dev/null");
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, nowhere);
    }
}
