#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "filestore/FileError.h"
#include "filestore/Folder.h"

#include <QString>
#include <functional>

// The store's procedures for one whole file. Its parts: Posix (the system
// calls, as the store uses them), Attributes (what a replacement keeps besides
// the content), Replacement (the two ways of replacing a file), RecoveryCopy
// (the former content while a file is written in place) and Folder (a batch
// run's folder, its files committed in groups).

// Shows the message about a file that cannot be found; the forms pass the Error box.
using MissingFileReport = std::function<void(const QString& message)>;

// True for a regular file, or a link to one, whose name does not start with a
// dot (hidden). Folders, FIFOs, sockets and devices are no files here.
bool FileExists(const QString& path);

// The file's whole content. A missing file is reported through reportMissing
// with "Cannot find required file: " and the path (a path longer than the
// system allows, with a message that says so), and reads as the empty text; a
// file that exists but cannot be opened or read whole throws FileError.
Text ReadFileText(const QString& path, const MissingFileReport& reportMissing = {});

// Who may read a file that a write creates: as the user's umask lets anyone,
// or the owner alone (a key). A file that is replaced keeps its own mode.
enum class NewFileAccess { AsUmask, OwnerOnly };

// Replaces the file's whole content by the text, and nothing else: no line end
// is added. A link is written through to its target. The file keeps its owner,
// group, mode, ACLs, extended attributes and hard links: it is renamed over
// where a new file can take all of these, and written in place otherwise, with
// a copy of the former content kept in RecoveryFolder() until the new one is
// on disk. Throws FileError when the text could not be stored; the old content
// then stays whole.
void WriteFileText(const TextPieces& text, const QString& path, NewFileAccess access = NewFileAccess::AsUmask);

// Where an in-place write keeps the former content until the new one is on
// disk: scrivlock/recovery in the user's state folder. Each copy is a file
// readable by its owner alone, with a file of the same name and ".path"
// added that holds the path of the file it belongs to.
QString RecoveryFolder();
