#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "filestore/FileError.h"
#include "filestore/Folder.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

// The store's procedures for one whole file. Its parts: Posix (the system
// calls, as the store uses them), Attributes (what a replacement keeps besides
// the content), Replacement (the two ways of replacing a file), RecoveryCopy
// (the former content while a file is written in place), SharedFolder (the
// kernel's rules for folders open to everyone, kept by the store itself) and
// Folder (a batch run's folder, its files committed in groups).

// Shows the message about a file that cannot be found; the forms pass the Error box.
using MissingFileReport = std::function<void(const QString& message)>;
// Takes the first bytes of a long file, on the calling thread, while the rest
// is read on another, for work that can go on meanwhile; it throws nothing.
using FileHead = std::function<void(QByteArrayView head)>;

// True for a regular file, or a link to one, whose name does not start with a
// dot (hidden). Folders, FIFOs, sockets and devices are no files here.
bool FileExists(const QString& path);

// The file's whole content. A missing file is reported through reportMissing
// with "Cannot find required file: " and the path (a path longer than the
// system allows, with a message that says so), and reads as the empty text; a
// file that exists but cannot be opened or read whole throws FileError. A file
// of a few megabytes or more first gives head its first 64 KB.
Text ReadFileText(const QString& path, const MissingFileReport& reportMissing = {}, const FileHead& head = {});

// Whether ReadFileText hands a long file's head over while it reads the rest;
// only the benchmark that weighs it turns it off.
void AllowReadBesideHead(bool allowed);

// Who may read a file that a write creates: as the user's umask lets anyone,
// or the owner alone (a key). A file that is replaced keeps its own mode.
enum class NewFileAccess { AsUmask, OwnerOnly };

// Replaces the file's whole content by the text, and nothing else: no line end
// is added. A link is written through to its target, but in a folder open to
// everyone (sticky, as /tmp) only a link of the user or the folder's owner,
// and there no file of someone else is written into. The file keeps its owner,
// group, mode, ACLs, extended attributes and hard links: it is renamed over
// where a new file can take all of these, and written in place otherwise, with
// a copy of the former content kept until the new one is on disk (see
// RecoveryFolder()). Throws FileError when the text could not be stored; the old content
// then stays whole.
void WriteFileText(const TextPieces& text, const QString& path, NewFileAccess access = NewFileAccess::AsUmask);

// Where an in-place write records the copy of the former content that it
// keeps until the new one is on disk: scrivlock/recovery in the user's state
// folder, the user's own and private. The copy itself lies beside the file,
// hidden and readable by its owner alone, where the file's folder takes it,
// and else in this folder. See RecoveryCopy.cpp for the records.
QString RecoveryFolder();

// A copy of a former content that outlived its write, cut short by a kill or a
// failing disk: the file it belongs to, and where the copy is.
struct KeptCopy
{
    QString file;
    QString copy;
    QByteArray record;
};
// The kept copies that no start has mentioned yet, oldest first; those of
// writes still under way are not among them.
QList<KeptCopy> FindKeptCopies();
// Marks them mentioned, so that a later start mentions only copies kept since.
void MarkKeptCopiesMentioned(const QList<KeptCopy>& copies);
