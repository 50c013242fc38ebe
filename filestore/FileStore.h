#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"

#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

// A failure that the store passes to its caller: a file that exists but cannot
// be opened, or a write that did not complete. Callers catch it; it never
// crosses an event handler.
class FileError : public std::runtime_error
{
public:
    FileError(const QString& path, const QString& reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Shows the message about a file that cannot be found; the forms pass the Error box.
using MissingFileReport = std::function<void(const QString& message)>;

// Which file a name stood for when it was read, and how it was: replacing it
// checks that it still is that file, unchanged.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const;
};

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

// One folder, opened once: its files are read and replaced by the bytes of
// their names, never through a link, so a folder renamed or a link swapped in
// during a batch run cannot lead it elsewhere.
class Folder
{
public:
    // Throws FileError when the folder cannot be opened.
    explicit Folder(const QString& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The name of the regular file in this folder that the entry stands for:
    // the entry itself, or the file a link leads to. Empty when the entry is
    // missing; throws FileError when it is no regular file of this folder.
    QByteArray fileOf(const QByteArray& name) const;
    // The identity of the regular file of that name, without following a link.
    FileIdentity identityOf(const QByteArray& name) const;
    // The file's whole content, and its identity as read.
    Text read(const QByteArray& name, FileIdentity* identity) const;
    // Replaces the content of the file read, if it still is that file and
    // unchanged, as WriteFileText() would; else leaves it as it is now. The
    // new content may wait in a new file until commit(), so that a group of
    // files shares one sync; a file that takes no rename is written in place
    // at once. Throws FileError for what fails now.
    void replaceLater(const Text& text, const QByteArray& name, const FileIdentity& identity);
    // True once enough files wait to share a sync.
    bool groupFull() const;
    // Hands the waiting files to a thread of their own, which syncs them
    // together, renames each over its file if that still is the file read,
    // and syncs the folder, while the caller goes on.
    void commitLater();
    // Commits the waiting files and waits until every file handed over is in
    // place. Then done hears of each file given since the last commit(), with
    // its failure or null; a failed file is left as it is now.
    using Done = std::function<void(const QByteArray& name, const FileError* failure)>;
    void commit(const Done& done);

private:
    struct Waiting;
    using Group = std::vector<std::unique_ptr<Waiting>>;

    // The path of an entry, for messages.
    QString pathOf(const QByteArray& name) const;

    static void putInPlace(int folder, Group& group);
    // Waits for the group being put in place and keeps what became of it.
    void finishCommitting();

    QString m_path;
    QByteArray m_canonical;
    int m_handle = -1;
    Group m_waiting;
    qsizetype m_waitingBytes = 0;
    // The group that m_committer puts in place, and what became of the files
    // of the groups before it.
    Group m_committing;
    std::thread m_committer;
    std::vector<std::pair<QByteArray, std::optional<FileError>>> m_outcomes;
};
