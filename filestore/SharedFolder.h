#pragma once

#include "filestore/Posix.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

// The kernel's rules for a folder that everyone may write to and that keeps
// its names to their owners (sticky, as /tmp), applied by the store itself:
// the store follows links and writes files in place through calls that the
// kernel's own checks (fs.protected_symlinks, fs.protected_regular) never see.
// In such a folder a link is followed, and an existing file written, only
// where it is the user's own or the folder owner's; elsewhere both are as
// anywhere else.
namespace SharedFolder {

// Throws when the entry is a link that the rules do not let the user follow.
void refuseToFollow(const QString& path, const struct stat& link, int folder);
// Throws when the file in the folder is someone else's that the rules keep
// the user from writing into.
void refuseToWriteInto(const QString& path, const struct stat& file, int folder);

// The file a path names, with every link on the way followed as those rules
// allow: its folder, open, and its name there, which may be free.
struct Location
{
    Posix::Handle folder;
    QByteArray name;
};
Location locate(const QString& path);

} // namespace SharedFolder
