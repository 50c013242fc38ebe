#pragma once

#include "filestore/FileStore.h"
#include "filestore/Posix.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/stat.h>

// The replacement of one file's whole content, in one of two ways.
//
// Renamed over: the new content goes to a new file beside the old one, which
// takes the old one's owner, group, mode, extended attributes and ACLs, is
// synced, and is then renamed over the old name. Any moment leaves the old file
// or the new one whole, and a reader that holds the old one open keeps it.
//
// Written in place: where no new file can be all that the old one is (a second
// hard link, an owner or ACL the user cannot give, a folder that takes no new
// file, a sticky folder that lets only the owner replace the name), the old
// file itself is written over. Its former content is copied aside first (a
// RecoveryCopy, beside the file where its folder takes it) and the space for
// the new one reserved, so that neither a kill nor a full disk loses it; the
// copy goes once the new content is on disk.
//
// Either way, in a folder open to everyone only the user's own files and the
// folder owner's are replaced (SharedFolder).
//
// The rename is taken wherever it can be; newFileFor() and finishReplace()
// decide.
namespace Replacement {

// The place of a file to replace: its folder, open, and its name there.
struct Place
{
    int folder;
    QByteArray name;
    QString path;
    // The file by its folder's handle, for calls that take a path.
    QByteArray handlePath() const { return Posix::pathByHandle(folder) + '/' + name; }
};

// Creates the file or replaces it, and syncs the folder.
void replace(const Place& place, const TextPieces& text, NewFileAccess access);

// The steps of replace() for a batch run, which syncs a group of new files at
// once. `expected`, when given, is the file as it was read: one that changed
// or went since is left as it is now.

// The file to replace, as it is now, once it may be replaced; false when
// there is none and it may be created.
bool findTarget(const Place& place, const FileIdentity* expected, struct stat* target);
// A new file beside the old one, with the new content, unsynced, that can be
// all that the old one was; null, with nothing changed, when there can be none.
std::unique_ptr<Posix::NewFile> newFileFor(const Place& place, const TextPieces& text, const struct stat& target);
// Puts the new content in place: the new file, once synced, renamed over the
// old one if that still is the file read, or else the old one written over.
// The caller syncs the folder.
void finishReplace(const Place& place,
                   Posix::NewFile* file,
                   bool synced,
                   const TextPieces& text,
                   const struct stat& target,
                   const FileIdentity* expected);
void replaceInPlace(const Place& place,
                    const TextPieces& text,
                    const struct stat& target,
                    const FileIdentity* expected);

} // namespace Replacement
