#include "appearance/ProgramIcon.h"

#include <QPixmap>

// The installed icon's image as source: read straight from the array, where an
// image file would have Qt load each of its image plugins to ask about it.
#include "appearance/icons/scrivlock-32.xpm"

QIcon ProgramIcon()
{
    return QIcon(QPixmap(scrivlock_32));
}
