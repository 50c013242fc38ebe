/*
 * Compares paths as plain text, with a closing slash so that /ab is not inside /a.
 */
#include "platform/Paths.h"

QString FolderPrefix(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(FolderPrefix(folder));
}
