#pragma once

#include <QByteArray>
#include <QList>
#include <sys/stat.h>
#include <utility>

// What a new file must take over from the file it replaces besides its
// content: owner, group, mode, and the extended attributes, ACLs among them.
namespace Posix {

// The extended attributes of a file, by name, as sorted pairs.
using Attributes = QList<std::pair<QByteArray, QByteArray>>;

// False when they cannot be read; a file system without them has none.
bool attributesOfPath(const QByteArray& path, Attributes* attributes);
bool attributesOf(int handle, Attributes* attributes);

// Gives the new file the old one's owner and group, before anything is
// written to it: false when they cannot be kept.
bool takeOwner(int handle, const struct stat& target);

// Then the old one's attributes and mode, once its content is written (a
// write by anyone but root clears the special bits), the mode last, since an
// ACL sets the group bits. False when any of them could not be kept exactly.
bool takeOver(int handle, const struct stat& target, const Attributes& attributes);

} // namespace Posix
