/*
 * Splits PATH into folders and tries a name in each until one fits.
 */
#include "platform/ProgramSearch.h"

#include <sys/stat.h>
#include <unistd.h>

QList<QByteArray> SearchFolders()
{
    QList<QByteArray> folders = qgetenv("PATH").split(':');
    // An empty entry would become the root folder below: "" + '/' + name.
    folders.removeAll(QByteArray());
    return folders;
}

QByteArray FindProgram(const QByteArray& name, const QList<QByteArray>& folders)
{
    for (const QByteArray& folder : folders) {
        const QByteArray path = folder.endsWith('/') ? folder + name : folder + '/' + name;
        struct stat status;
        // Folders can carry the execute bit too, so access() alone would accept one.
        if (::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode)
            && ::access(path.constData(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}
