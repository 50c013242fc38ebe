#include "appearance/ProgramIcon.h"

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/scrivlock/icons/scrivlock-32.png"));
}
