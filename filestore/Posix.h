#pragma once

#include "core/Text.h"
#include "core/TextPieces.h"
#include "filestore/FileError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <utility>

// The system calls the store is built on, as it uses them: open files, paths
// as bytes, whole reads and writes, syncs, and the system's errors turned into
// a FileError with words a user can read.
namespace Posix {

inline const QString NotRegular = QStringLiteral("Not a regular file");

// An open file descriptor, closed when it goes.
class Handle
{
public:
    explicit Handle(int handle = -1)
        : m_handle(handle)
    { }
    ~Handle();
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, -1))
    { }
    Handle& operator=(Handle&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }

    int get() const { return m_handle; }
    bool valid() const { return m_handle >= 0; }
    int release() { return std::exchange(m_handle, -1); }

private:
    int m_handle;
};

QByteArray nativePath(const QString& path);
QByteArray folderOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);
// "/proc/self/fd/N": the open file or folder, for calls that take a path.
QByteArray pathByHandle(int handle);

// The system's reason, in words that say what a too long path or name means.
QString systemReason(int error, const QByteArray& name = {});
[[noreturn]] void fail(const QString& path, int error, const QByteArray& name = {});

FileIdentity identityOf(const struct stat& status);
// The user that the kernel checks file access against (the file-system user).
uid_t fileSystemUser();
// Where the open file or folder is now, for messages.
QByteArray currentPathOf(int handle);

// The folder, open; one that may be passed but not listed is opened as a path.
Handle openFolder(const QByteArray& path, const QString& shown);
// A folder opened only as a path cannot be synced; what was renamed still stands.
void syncFolder(int folder);

// The open file's whole content, read in one request sized by its length; its
// status, as read, goes to status. A long file's first bytes go to head, which
// throws nothing, on the calling thread while the rest is read on another.
Text readWhole(int handle,
               const QString& path,
               struct stat* status,
               const std::function<void(QByteArrayView head)>& head = {});
// Writes the text's bytes from byte `from` on to the same places in the file.
void writeFrom(int handle, const TextPieces& text, qsizetype from, const QString& path);
// Writes the whole text to a file with no other name yet, its space reserved
// first; then, for writeNew, syncs it.
void writeUnsynced(int handle, const TextPieces& text, const QString& path);
void writeNew(int handle, const TextPieces& text, const QString& path);
// Writes the text over the file's content, cuts it to the text's length and syncs it.
void writeOver(int handle, const TextPieces& text, const QString& path);
void sync(int handle, const QString& path);

// A temporary name of fixed length, hidden, so that neither a long name nor a
// listing is affected by it.
QByteArray temporaryName();

// A new file in a folder, open for writing, that has no name until it is
// given one where the system allows it, so that a kill leaves nothing behind,
// and else a temporary name, removed unless the file was renamed.
class NewFile
{
public:
    NewFile(int folder, mode_t mode);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Invalid, with errno set, when the folder takes no new file.
    int handle() const { return m_file.get(); }

    // Gives the file the name, which must be free; false with errno set.
    bool link(const QByteArray& name) const;
    // Renames the file over the name; false with errno set.
    bool renameOver(const QByteArray& name);

private:
    int m_folder;
    Handle m_file;
    QByteArray m_temporary;
};

} // namespace Posix
