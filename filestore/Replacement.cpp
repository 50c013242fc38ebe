#include "filestore/FileStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

const auto TooLong = QStringLiteral("The path is longer than the system allows");
const auto NameTooLong = QStringLiteral("The name is longer than the system allows");
const auto Changed = QStringLiteral("The file changed during its turn and was left as it is now");
const auto NotRegular = QStringLiteral("Not a regular file");

// An open file descriptor, closed when it goes.
class Handle
{
public:
    explicit Handle(int handle = -1)
        : m_handle(handle)
    { }
    ~Handle()
    {
        if (m_handle >= 0) {
            ::close(m_handle);
        }
    }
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

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The system's reason, in words that say what a too long path or name means.
QString systemReason(int error, const QByteArray& name = {})
{
    if (error == ENAMETOOLONG) {
        return name.size() > NAME_MAX ? NameTooLong : TooLong;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& path, int error, const QByteArray& name = {})
{
    throw FileError(path, systemReason(error, name));
}

FileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Writes the text's bytes from byte `from` on to the same places in the file.
// An edited text is written from its pieces, without putting it together.
void writeFrom(int handle, const TextPieces& text, qsizetype from, const QString& path)
{
    std::vector<iovec> parts;
    qsizetype at = 0;
    for (const TextPieces::Span& span : text.spans()) {
        const qsizetype skip = std::clamp<qsizetype>(from - at, 0, span.size);
        if (skip < span.size) {
            parts.push_back({const_cast<char*>(span.data + skip), std::size_t(span.size - skip)});
        }
        at += span.size;
    }
    off_t offset = std::min(from, at);
    for (std::size_t next = 0; next < parts.size();) {
        const ssize_t written
            = ::pwritev(handle, parts.data() + next, int(std::min<std::size_t>(parts.size() - next, IOV_MAX)), offset);
        if (written < 0 && errno != EINTR) {
            fail(path, errno);
        }
        offset += std::max<ssize_t>(written, 0);
        // Drops what was written, and keeps the rest of a part cut short.
        for (std::size_t left = std::max<ssize_t>(written, 0); left > 0;) {
            iovec& part = parts[next];
            const std::size_t taken = std::min(left, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            left -= taken;
            next += part.iov_len == 0 ? 1 : 0;
        }
    }
}

void sync(int handle, const QString& path)
{
    if (::fsync(handle) != 0) {
        fail(path, errno);
    }
}

// The open file's whole content, read in one request sized by its length. A
// read that fails, or a content that does not fit in memory, is a failure the
// caller must hear of: a batch run would otherwise take the file for empty and
// leave it unconverted without a word.
Text readWhole(int handle, const QString& path, struct stat* status)
{
    // The name may have been given to a FIFO or a device since it was tested.
    if (::fstat(handle, status) != 0) {
        fail(path, errno);
    }
    if (!S_ISREG(status->st_mode)) {
        throw FileError(path, NotRegular);
    }
    try {
        Text text(status->st_size, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t read = ::pread(handle, text.data() + done, text.size() - done, done);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read < 0) {
                fail(path, errno);
            }
            if (read == 0) {
                break;
            }
            done += read;
        }
        text.truncate(done);
        return text;
    } catch (const std::bad_alloc&) {
        throw FileError(path, QStringLiteral("Not enough memory to read the file"));
    }
}

// Replacing a file by renaming over it gets past a missing write permission,
// and root gets past every permission: the bits are tested here so that a
// read-only file stays as it is whoever runs the program.
void refuseToReplace(const QString& path, const struct stat& target)
{
    if (!S_ISREG(target.st_mode)) {
        throw FileError(path, NotRegular);
    }
    if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        throw FileError(path, QStringLiteral("The file is read-only"));
    }
}

// The extended attributes (ACLs among them) of a file, by name, as pairs.
using Attributes = QList<std::pair<QByteArray, QByteArray>>;

template <typename List, typename Get>
bool readAttributes(Attributes* attributes, List list, Get get)
{
    QByteArray names(4096, Qt::Uninitialized);
    ssize_t length;
    while ((length = list(names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 4);
    }
    if (length < 0) {
        return errno == ENOTSUP;
    }
    for (const QByteArray& name : names.left(length).split('\0')) {
        if (name.isEmpty()) {
            continue;
        }
        QByteArray value(65536, Qt::Uninitialized);
        const ssize_t size = get(name.constData(), value.data(), value.size());
        if (size < 0) {
            return false;
        }
        attributes->append({name, value.left(size)});
    }
    std::sort(attributes->begin(), attributes->end());
    return true;
}

bool attributesOfPath(const QByteArray& path, Attributes* attributes)
{
    return readAttributes(
        attributes,
        [&](char* list, size_t size) { return ::llistxattr(path.constData(), list, size); },
        [&](const char* name, void* value, size_t size) { return ::lgetxattr(path.constData(), name, value, size); });
}

bool attributesOf(int handle, Attributes* attributes)
{
    return readAttributes(
        attributes,
        [&](char* list, size_t size) { return ::flistxattr(handle, list, size); },
        [&](const char* name, void* value, size_t size) { return ::fgetxattr(handle, name, value, size); });
}

// Gives the new file the old one's owner and group, before anything is
// written to it: false when they cannot be kept.
bool takeOwner(int handle, const struct stat& target)
{
    struct stat status;
    return ::fstat(handle, &status) == 0
        && ((status.st_uid == target.st_uid && status.st_gid == target.st_gid)
            || ::fchown(handle, target.st_uid, target.st_gid) == 0);
}

// Then the old one's attributes and mode, once its content is written (a
// write by anyone but root clears the special bits), the mode last, since an
// ACL sets the group bits. False when any of them could not be kept exactly.
bool takeOver(int handle, const struct stat& target, const Attributes& attributes)
{
    Attributes inherited;
    if (!attributesOf(handle, &inherited)) {
        return false;
    }
    for (const auto& [name, value] : inherited) {
        const bool kept
            = std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
        if (!kept && ::fremovexattr(handle, name.constData()) != 0) {
            return false;
        }
    }
    for (const auto& [name, value] : attributes) {
        if (::fsetxattr(handle, name.constData(), value.constData(), value.size(), 0) != 0) {
            return false;
        }
    }
    struct stat status;
    if (::fchmod(handle, target.st_mode & 07777) != 0 || ::fstat(handle, &status) != 0) {
        return false;
    }
    Attributes now;
    return status.st_uid == target.st_uid && status.st_gid == target.st_gid
        && (status.st_mode & 07777) == (target.st_mode & 07777) && attributesOf(handle, &now) && now == attributes;
}

// "/proc/self/fd/N": the open file or folder, for calls that take a path.
QByteArray pathByHandle(int handle)
{
    return "/proc/self/fd/" + QByteArray::number(handle);
}

// The place of a file to replace: its folder, open, and its name there.
struct Place
{
    int folder;
    QByteArray name;
    QString path;
    // The file by its folder's handle, for calls that take a path.
    QByteArray handlePath() const { return pathByHandle(folder) + '/' + name; }
};

void syncFolder(int folder)
{
    // A folder opened only as a path cannot be synced; the rename still stands.
    ::fsync(folder);
}

// A temporary name of fixed length, hidden, so that neither a long name nor a
// listing is affected by it.
QByteArray temporaryName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = ".scrivlock-";
    for (int i = 0; i < 8; ++i) {
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    }
    return name;
}

// A new file in a folder, open for writing, that has no name until it is
// given one where the system allows it, so that a kill leaves nothing behind,
// and else a temporary name, removed unless the file was renamed.
class NewFile
{
public:
    NewFile(int folder, mode_t mode)
        : m_folder(folder)
    {
        m_file = Handle(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        for (int attempt = 0;
             !m_file.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EEXIST) && attempt < 100;
             ++attempt) {
            m_temporary = temporaryName();
            m_file = Handle(::openat(folder, m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        }
    }
    ~NewFile()
    {
        if (!m_temporary.isEmpty()) {
            ::unlinkat(m_folder, m_temporary.constData(), 0);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Invalid, with errno set, when the folder takes no new file.
    int handle() const { return m_file.get(); }

    // Gives the file the name, which must be free; false with errno set.
    bool link(const QByteArray& name) const
    {
        if (!m_temporary.isEmpty()) {
            return ::linkat(m_folder, m_temporary.constData(), m_folder, name.constData(), 0) == 0;
        }
        const QByteArray self = pathByHandle(m_file.get());
        return ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // Renames the file over the name; false with errno set.
    bool renameOver(const QByteArray& name)
    {
        while (m_temporary.isEmpty()) {
            const QByteArray temporary = temporaryName();
            if (link(temporary)) {
                m_temporary = temporary;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (::renameat(m_folder, m_temporary.constData(), m_folder, name.constData()) != 0) {
            return false;
        }
        m_temporary.clear();
        return true;
    }

private:
    int m_folder;
    Handle m_file;
    QByteArray m_temporary;
};

// Writes the whole text to a file with no other name yet.
void writeUnsynced(int handle, const TextPieces& text, const QString& path)
{
    // A full disk fails here, before a byte is written.
    if (!text.isEmpty()) {
        const int reserved = ::posix_fallocate(handle, 0, text.size());
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            fail(path, reserved);
        }
    }
    writeFrom(handle, text, 0, path);
}

void writeNew(int handle, const TextPieces& text, const QString& path)
{
    writeUnsynced(handle, text, path);
    sync(handle, path);
}

void checkStill(const Place& place, const FileIdentity* expected)
{
    struct stat now;
    if (!expected) {
        return;
    }
    if (::fstatat(place.folder, place.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)
        || !(identityOf(now) == *expected)) {
        throw FileError(place.path, Changed);
    }
}

// A new file gets its name only once its content is on disk. A private one
// is made so from its first moment, never made private once someone may have
// opened it.
void createFile(const Place& place, const TextPieces& text, NewFileAccess access)
{
    NewFile file(place.folder, access == NewFileAccess::OwnerOnly ? 0600 : 0666);
    if (file.handle() < 0) {
        fail(place.path, errno, place.name);
    }
    writeNew(file.handle(), text, place.path);
    // A link and not a rename: a file that appeared meanwhile stays.
    if (!file.link(place.name)) {
        fail(place.path, errno, place.name);
    }
    syncFolder(place.folder);
}

// A new file beside the old one, with the new content, unsynced, that can be
// all that the old one was; null, with nothing changed, when there can be none
// (several links, attributes that cannot be kept, a folder that takes no new
// file).
std::unique_ptr<NewFile> newFileFor(const Place& place, const TextPieces& text, const struct stat& target)
{
    Attributes attributes;
    if (target.st_nlink != 1 || !attributesOfPath(place.handlePath(), &attributes)) {
        return nullptr;
    }
    auto file = std::make_unique<NewFile>(place.folder, 0600);
    if (file->handle() < 0 || !takeOwner(file->handle(), target)) {
        return nullptr;
    }
    writeUnsynced(file->handle(), text, place.path);
    if (!takeOver(file->handle(), target, attributes)) {
        return nullptr;
    }
    return file;
}

// The user's folder of copies, made readable to the user alone.
QByteArray recoveryFolder()
{
    const QByteArray path = nativePath(RecoveryFolder());
    QDir().mkpath(RecoveryFolder());
    ::chmod(path.constData(), 0700);
    return path;
}

// A copy of the former content of a file written in place, kept until the
// new content is on disk.
class RecoveryCopy
{
public:
    RecoveryCopy(const Text& content, const QString& path)
    {
        const QByteArray folder = recoveryFolder();
        m_folder = Handle(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status;
        if (!m_folder.valid() || ::fstat(m_folder.get(), &status) != 0) {
            refuse(path, systemReason(errno));
        }
        // Nobody else may read the copy of a text that was not theirs to read.
        if ((status.st_mode & 077) != 0) {
            refuse(path, QString::fromLocal8Bit(folder) + QStringLiteral(" is open to others"));
        }
        m_name = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-' + QByteArray::number(::getpid()) + '-'
            + temporaryName().mid(11);
        try {
            store(m_name + ".path", nativePath(path) + '\n', path);
            store(m_name, content, path);
            sync(m_folder.get(), path);
        } catch (const FileError& error) {
            remove();
            refuse(path, error.reason());
        }
    }
    ~RecoveryCopy() { remove(); }
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Once the new content could not be written and the old one not put back.
    void keep() { m_kept = true; }
    QString path() const { return QFile::decodeName(recoveryFolder() + '/' + m_name); }

private:
    [[noreturn]] static void refuse(const QString& path, const QString& why)
    {
        throw FileError(path,
                        QStringLiteral("The file must be written in place, and no copy of its former content could "
                                       "be kept first: ")
                            + why);
    }

    void store(const QByteArray& name, const Text& content, const QString& path)
    {
        Handle file(::openat(m_folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file.valid()) {
            fail(path, errno);
        }
        writeNew(file.get(), content, path);
    }

    void remove()
    {
        if (m_kept || !m_folder.valid()) {
            return;
        }
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
        ::unlinkat(m_folder.get(), (m_name + ".path").constData(), 0);
        ::fsync(m_folder.get());
    }

    Handle m_folder;
    QByteArray m_name;
    bool m_kept = false;
};

void writeOver(int handle, const TextPieces& text, const QString& path)
{
    writeFrom(handle, text, 0, path);
    if (::ftruncate(handle, text.size()) != 0) {
        fail(path, errno);
    }
    sync(handle, path);
}

// Writes over the file itself, keeping everything it is. The former content
// is copied aside first, and the space for the new one reserved, so that
// neither a kill nor a full disk can lose it.
void replaceInPlace(const Place& place, const TextPieces& text, const struct stat& target, const FileIdentity* expected)
{
    Handle file(::openat(place.folder, place.name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == EACCES
            && Handle(::openat(place.folder, place.name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
                   .valid()) {
            throw FileError(place.path,
                            QStringLiteral("The file must be written in place, and it cannot be read to keep a copy "
                                           "of its former content first"));
        }
        fail(place.path, errno);
    }
    struct stat status;
    const Text old = readWhole(file.get(), place.path, &status);
    if (status.st_dev != target.st_dev || status.st_ino != target.st_ino
        || (expected && !(identityOf(status) == *expected))) {
        throw FileError(place.path, Changed);
    }
    RecoveryCopy copy(old, place.path);
    if (text.size() > old.size()) {
        const int reserved = ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, text.size()) == 0 ? 0 : errno;
        if (reserved == EOPNOTSUPP) {
            // Without a reservation, the part past the old end goes first.
            writeFrom(file.get(), text, old.size(), place.path);
        } else if (reserved != 0) {
            fail(place.path, reserved);
        }
    }
    try {
        writeOver(file.get(), text, place.path);
    } catch (const FileError& error) {
        try {
            writeOver(file.get(), old, place.path);
        } catch (const FileError&) {
            copy.keep();
            throw FileError(place.path, error.reason() + QStringLiteral("; the former content is in ") + copy.path());
        }
        throw;
    }
}

// The file to replace, as it is now, once it may be replaced; false when
// there is none and it may be created.
bool findTarget(const Place& place, const FileIdentity* expected, struct stat* target)
{
    if (::fstatat(place.folder, place.name.constData(), target, AT_SYMLINK_NOFOLLOW) != 0) {
        // A file that vanished during a batch run's turn is not made again.
        if (errno == ENOENT && expected) {
            throw FileError(place.path, Changed);
        }
        if (errno != ENOENT) {
            fail(place.path, errno, place.name);
        }
        return false;
    }
    if (expected && !(identityOf(*target) == *expected)) {
        throw FileError(place.path, Changed);
    }
    refuseToReplace(place.path, *target);
    return true;
}

// Puts the new content in place: the new file, once synced, renamed over the
// old one if that still is the file read, or else the old one written over.
// The caller syncs the folder.
void finishReplace(const Place& place,
                   NewFile* file,
                   bool synced,
                   const TextPieces& text,
                   const struct stat& target,
                   const FileIdentity* expected)
{
    if (file && synced) {
        checkStill(place, expected);
        // A sticky folder lets only the owner replace a name.
        if (file->renameOver(place.name)) {
            return;
        }
    }
    replaceInPlace(place, text, target, expected);
}

void replace(const Place& place, const TextPieces& text, NewFileAccess access)
{
    struct stat target;
    if (!findTarget(place, nullptr, &target)) {
        createFile(place, text, access);
        return;
    }
    const std::unique_ptr<NewFile> file = newFileFor(place, text, target);
    finishReplace(place, file.get(), file && ::fsync(file->handle()) == 0, text, target, nullptr);
    syncFolder(place.folder);
}

// The path with every link on the way to the file followed, so that the file
// that a link leads to is written, beside its own folder.
QByteArray followLinks(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length < 0) {
            return path;
        }
        target.truncate(length);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path;
}

Handle openFolder(const QByteArray& path, const QString& shown)
{
    Handle folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() && errno == EACCES) {
        // A folder that may be passed but not listed still holds its files.
        folder = Handle(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder.valid()) {
        fail(shown, errno, nameOf(path));
    }
    return folder;
}

// Enough files, or bytes, for one sync of a group: a larger group saves
// little more, and holds more open files and memory.
constexpr std::size_t GroupFiles = 64;
constexpr qsizetype GroupBytes = 4 * 1024 * 1024;

// Puts the data of every file on disk: all are written out before the first
// is waited for, so that their writes go to the disk together.
std::vector<bool> syncAll(const std::vector<int>& handles)
{
    for (int handle : handles) {
        ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    std::vector<bool> synced;
    for (int handle : handles) {
        synced.push_back(::fsync(handle) == 0);
    }
    return synced;
}

} // namespace

// A file of a group whose new content waits in a new file for its sync and
// rename; one written in place at once has no new file.
struct Folder::Waiting
{
    QByteArray name;
    QString path;
    TextPieces text;
    struct stat target;
    FileIdentity identity;
    std::unique_ptr<NewFile> file;
    // The file replaced, held open so that it is freed when this closes.
    Handle replaced;
    std::optional<FileError> failure;
};

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString())
    , m_path(path)
    , m_reason(reason)
{ }

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool FileExists(const QString& path)
{
    // Only regular files: reading a FIFO or a device could wait for ever.
    struct stat status;
    const QString name = path.section(QLatin1Char('/'), -1);
    return !name.startsWith(QLatin1Char('.')) && ::stat(nativePath(path).constData(), &status) == 0
        && S_ISREG(status.st_mode);
}

Text ReadFileText(const QString& path, const MissingFileReport& reportMissing)
{
    if (!FileExists(path)) {
        if (reportMissing) {
            struct stat status;
            const QByteArray native = nativePath(path);
            const bool tooLong = ::stat(native.constData(), &status) != 0 && errno == ENAMETOOLONG;
            reportMissing(tooLong ? systemReason(ENAMETOOLONG, nameOf(native)) + QStringLiteral(": ") + path
                                  : QStringLiteral("Cannot find required file: ") + path);
        }
        return {};
    }
    // Without waiting: should the name have become a FIFO since the test, the
    // open must not hang for a writer.
    const Handle file(::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        fail(path, errno);
    }
    struct stat status;
    return readWhole(file.get(), path, &status);
}

void WriteFileText(const TextPieces& text, const QString& path, NewFileAccess access)
{
    const QByteArray resolved = followLinks(nativePath(path));
    const QByteArray name = nameOf(resolved);
    if (name.isEmpty()) {
        throw FileError(path, NotRegular);
    }
    const Handle folder = openFolder(folderOf(resolved), path);
    replace({folder.get(), name, path}, text, access);
}

QString RecoveryFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(QLatin1Char('/'))) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/scrivlock/recovery");
}

Folder::Folder(const QString& path)
    : m_path(path)
{
    const QByteArray native = nativePath(path);
    Handle folder = openFolder(native, path);
    char canonical[PATH_MAX];
    if (!::realpath(native.constData(), canonical)) {
        fail(path, errno, native);
    }
    m_canonical = canonical;
    m_handle = folder.release();
}

Folder::~Folder()
{
    // Files still waiting go before the folder their names are in.
    finishCommitting();
    m_waiting.clear();
    ::close(m_handle);
}

QString Folder::pathOf(const QByteArray& name) const
{
    return (m_path.endsWith(QLatin1Char('/')) ? m_path : m_path + QLatin1Char('/')) + QFile::decodeName(name);
}

QByteArray Folder::fileOf(const QByteArray& name) const
{
    struct stat status;
    if (::fstatat(m_handle, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        fail(pathOf(name), errno, name);
    }
    if (S_ISREG(status.st_mode)) {
        return name;
    }
    if (!S_ISLNK(status.st_mode)) {
        throw FileError(pathOf(name), NotRegular);
    }
    char target[PATH_MAX];
    const QByteArray link = m_canonical + '/' + name;
    if (!::realpath(link.constData(), target) || folderOf(target) != m_canonical) {
        throw FileError(pathOf(name), QStringLiteral("A link that leads out of the folder; left alone"));
    }
    return fileOf(nameOf(target));
}

FileIdentity Folder::identityOf(const QByteArray& name) const
{
    struct stat status;
    if (::fstatat(m_handle, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(pathOf(name), errno, name);
    }
    return ::identityOf(status);
}

Text Folder::read(const QByteArray& name, FileIdentity* identity) const
{
    const Handle file(::openat(m_handle, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        fail(pathOf(name), errno, name);
    }
    struct stat status;
    Text text = readWhole(file.get(), pathOf(name), &status);
    *identity = ::identityOf(status);
    return text;
}

void Folder::replaceLater(const Text& text, const QByteArray& name, const FileIdentity& identity)
{
    const Place place{m_handle, name, pathOf(name)};
    auto waiting
        = std::make_unique<Waiting>(Waiting{name, place.path, text, {}, identity, nullptr, Handle(), std::nullopt});
    // A file read is never one to create: a missing one throws here.
    findTarget(place, &identity, &waiting->target);
    waiting->file = newFileFor(place, waiting->text, waiting->target);
    if (!waiting->file) {
        replaceInPlace(place, waiting->text, waiting->target, &identity);
    } else {
        waiting->replaced = Handle(::openat(m_handle, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    m_waitingBytes += text.size();
    m_waiting.push_back(std::move(waiting));
}

bool Folder::groupFull() const
{
    return m_waiting.size() >= GroupFiles || m_waitingBytes >= GroupBytes;
}

void Folder::commitLater()
{
    finishCommitting();
    if (m_waiting.empty()) {
        return;
    }
    m_committing = std::exchange(m_waiting, {});
    m_waitingBytes = 0;
    try {
        m_committer = std::thread([this] { putInPlace(m_handle, m_committing); });
    } catch (const std::exception&) {
        // Without a thread or memory to start one, the group is put in place
        // here: escaping, it would be left unwritten yet counted as done.
        putInPlace(m_handle, m_committing);
    }
}

void Folder::commit(const Done& done)
{
    commitLater();
    finishCommitting();
    for (const auto& [name, failure] : std::exchange(m_outcomes, {})) {
        done(name, failure ? &*failure : nullptr);
    }
}

void Folder::putInPlace(int folder, Group& group)
{
    std::vector<int> handles;
    for (const auto& waiting : group) {
        if (waiting->file) {
            handles.push_back(waiting->file->handle());
        }
    }
    const std::vector<bool> synced = syncAll(handles);
    std::size_t next = 0;
    for (const auto& waiting : group) {
        if (!waiting->file) {
            continue;
        }
        try {
            const Place place{folder, waiting->name, waiting->path};
            finishReplace(
                place, waiting->file.get(), synced[next++], waiting->text, waiting->target, &waiting->identity);
        } catch (const FileError& error) {
            waiting->failure = error;
        }
    }
    syncFolder(folder);
    // Freeing a replaced file's blocks may wait for the disk: here it does
    // not hold up the run.
    for (const auto& waiting : group) {
        waiting->replaced = Handle();
    }
}

void Folder::finishCommitting()
{
    if (m_committer.joinable()) {
        m_committer.join();
    }
    for (const auto& waiting : m_committing) {
        m_outcomes.emplace_back(waiting->name, waiting->failure);
    }
    m_committing.clear();
}
