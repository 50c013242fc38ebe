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
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

const auto TooLong = QStringLiteral("The path is longer than the system allows");
const auto NameTooLong = QStringLiteral("The name is longer than the system allows");
const auto Changed = QStringLiteral("The file changed during its turn and was left as it is now");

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

void writeAt(int handle, const Text& text, off_t offset, const QString& path)
{
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t written = ::pwrite(handle, text.constData() + done, text.size() - done, offset + done);
        if (written < 0 && errno != EINTR) {
            fail(path, errno);
        }
        done += std::max<ssize_t>(written, 0);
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
        throw FileError(path, QStringLiteral("Not a regular file"));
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
        throw FileError(path, QStringLiteral("Not a regular file"));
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

// The place of a file to replace: its folder, open, and its name there.
struct Place
{
    int folder;
    QByteArray name;
    QString path;
    // "/proc/self/fd/N/name": the file by its folder's handle, for calls that take a path.
    QByteArray handlePath() const { return "/proc/self/fd/" + QByteArray::number(folder) + '/' + name; }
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
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_file.get());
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

// Writes the whole text, synced, to a file with no other name yet.
void writeNew(int handle, const Text& text, const QString& path)
{
    // A full disk fails here, before a byte is written.
    if (!text.isEmpty()) {
        const int reserved = ::posix_fallocate(handle, 0, text.size());
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            fail(path, reserved);
        }
    }
    writeAt(handle, text, 0, path);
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
void createFile(const Place& place, const Text& text, NewFileAccess access)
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

// Renames a new file over the old one, when the new one can be all that the
// old one was; false, with nothing changed, when it cannot.
bool replaceByRename(const Place& place, const Text& text, const struct stat& target, const FileIdentity* expected)
{
    Attributes attributes;
    if (target.st_nlink != 1 || !attributesOfPath(place.handlePath(), &attributes)) {
        return false;
    }
    NewFile file(place.folder, 0600);
    if (file.handle() < 0 || !takeOwner(file.handle(), target)) {
        return false;
    }
    writeNew(file.handle(), text, place.path);
    if (!takeOver(file.handle(), target, attributes) || ::fsync(file.handle()) != 0) {
        return false;
    }
    checkStill(place, expected);
    // A sticky folder lets only the owner replace a name.
    if (!file.renameOver(place.name)) {
        return false;
    }
    syncFolder(place.folder);
    return true;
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

void writeOver(int handle, const Text& text, const QString& path)
{
    writeAt(handle, text, 0, path);
    if (::ftruncate(handle, text.size()) != 0) {
        fail(path, errno);
    }
    sync(handle, path);
}

// Writes over the file itself, keeping everything it is. The former content
// is copied aside first, and the space for the new one reserved, so that
// neither a kill nor a full disk can lose it.
void replaceInPlace(const Place& place, const Text& text, const struct stat& target, const FileIdentity* expected)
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
            writeAt(file.get(), text.mid(old.size()), old.size(), place.path);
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

void replace(const Place& place, const Text& text, const FileIdentity* expected, NewFileAccess access)
{
    struct stat target;
    if (::fstatat(place.folder, place.name.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        // A file that vanished during a batch run's turn is not made again.
        if (errno == ENOENT && expected) {
            throw FileError(place.path, Changed);
        }
        if (errno != ENOENT) {
            fail(place.path, errno, place.name);
        }
        createFile(place, text, access);
        return;
    }
    if (expected && !(identityOf(target) == *expected)) {
        throw FileError(place.path, Changed);
    }
    refuseToReplace(place.path, target);
    if (!replaceByRename(place, text, target, expected)) {
        replaceInPlace(place, text, target, expected);
    }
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

} // namespace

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

void WriteFileText(const Text& text, const QString& path, NewFileAccess access)
{
    const QByteArray resolved = followLinks(nativePath(path));
    const QByteArray name = nameOf(resolved);
    if (name.isEmpty()) {
        throw FileError(path, QStringLiteral("Not a regular file"));
    }
    const Handle folder = openFolder(folderOf(resolved), path);
    replace({folder.get(), name, path}, text, nullptr, access);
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
        throw FileError(pathOf(name), QStringLiteral("Not a regular file"));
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

void Folder::replace(const Text& text, const QByteArray& name, const FileIdentity& identity) const
{
    ::replace({m_handle, name, pathOf(name)}, text, &identity, NewFileAccess::AsUmask);
}
