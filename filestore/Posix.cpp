#include "filestore/Posix.h"

#include "core/TextMemory.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/fsuid.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Posix {

namespace {

const auto TooLong = QStringLiteral("The path is longer than the system allows");
const auto NameTooLong = QStringLiteral("The name is longer than the system allows");

// From this length on a file's head is handed over while the rest is read, a
// read long enough to be worth a thread; the head holds a screenful of text and more.
constexpr qsizetype OverlapFrom = 4 * 1024 * 1024;
constexpr qsizetype HeadSize = 64 * 1024;
constexpr qsizetype FaultStep = 2 * 1024 * 1024;

// How far a read got, and the system's error where it failed.
struct Reading
{
    qsizetype done;
    int error;
};

// Reads the file's bytes from from up to to into the same places of data,
// until its end where it has become shorter.
Reading readRange(int handle, char* data, qsizetype from, qsizetype to)
{
    qsizetype done = from;
    while (done < to) {
        const ssize_t read = ::pread(handle, data + done, to - done, done);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return {done, errno};
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    return {done, 0};
}

// Reads as readRange does, the memory of each step faulted in before its read.
// A read into fresh memory faults it in a page at a time, and each fault may
// wait for the lock of the process's memory map, which the calling thread takes
// for each mapping it makes meanwhile (Qt loading fonts).
Reading readInSteps(int handle, char* data, qsizetype from, qsizetype to)
{
    Reading reading{from, 0};
    while (reading.done < to) {
        const qsizetype end = std::min(to, reading.done + FaultStep);
        FaultIn(data + reading.done, end - reading.done);
        reading = readRange(handle, data, reading.done, end);
        if (reading.error != 0 || reading.done < end) {
            break;
        }
    }
    return reading;
}

// Reads the bytes after the head on a thread of its own while the head is
// handed over; where no thread can start, after it on this one.
Reading readBesideHead(int handle, char* data, qsizetype size, const std::function<void(QByteArrayView)>& head)
{
    Reading rest{HeadSize, 0};
    std::optional<std::jthread> reader;
    try {
        reader.emplace([&] { rest = readInSteps(handle, data, HeadSize, size); });
    } catch (const std::exception&) {
        // Short of threads or of memory, the rest is read after the head on this thread.
    }
    head(QByteArrayView(data, HeadSize));
    if (reader) {
        reader->join();
    } else {
        rest = readRange(handle, data, HeadSize, size);
    }
    return rest;
}

} // namespace

Handle::~Handle()
{
    if (m_handle >= 0) {
        ::close(m_handle);
    }
}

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

QByteArray pathByHandle(int handle)
{
    return "/proc/self/fd/" + QByteArray::number(handle);
}

QString systemReason(int error, const QByteArray& name)
{
    if (error == ENAMETOOLONG) {
        return name.size() > NAME_MAX ? NameTooLong : TooLong;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

void fail(const QString& path, int error, const QByteArray& name)
{
    throw FileError(path, systemReason(error, name));
}

FileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

uid_t fileSystemUser()
{
    // An invalid user changes nothing and returns the current one.
    return ::setfsuid(uid_t(-1));
}

QByteArray currentPathOf(int handle)
{
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(pathByHandle(handle).constData(), path.data(), path.size());
    return length < 0 ? QByteArray() : path.left(length);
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

void syncFolder(int folder)
{
    ::fsync(folder);
}

// A read that fails, or a content that does not fit in memory, is a failure the
// caller must hear of: a batch run would otherwise take the file for empty and
// leave it unconverted without a word.
Text readWhole(int handle,
               const QString& path,
               struct stat* status,
               const std::function<void(QByteArrayView head)>& head)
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
        const bool overlaps = head && text.size() >= OverlapFrom;
        Reading reading = readRange(handle, text.data(), 0, overlaps ? HeadSize : text.size());
        if (overlaps && reading.error == 0 && reading.done == HeadSize) {
            reading = readBesideHead(handle, text.data(), text.size(), head);
        }
        if (reading.error != 0) {
            fail(path, reading.error);
        }
        text.truncate(reading.done);
        return text;
    } catch (const std::bad_alloc&) {
        throw FileError(path, QStringLiteral("Not enough memory to read the file"));
    }
}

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

void writeOver(int handle, const TextPieces& text, const QString& path)
{
    writeFrom(handle, text, 0, path);
    if (::ftruncate(handle, text.size()) != 0) {
        fail(path, errno);
    }
    sync(handle, path);
}

void sync(int handle, const QString& path)
{
    if (::fsync(handle) != 0) {
        fail(path, errno);
    }
}

QByteArray temporaryName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = ".scrivlock-";
    for (int i = 0; i < 8; ++i) {
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    }
    return name;
}

NewFile::NewFile(int folder, mode_t mode)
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

NewFile::~NewFile()
{
    if (!m_temporary.isEmpty()) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    }
}

bool NewFile::link(const QByteArray& name) const
{
    if (!m_temporary.isEmpty()) {
        return ::linkat(m_folder, m_temporary.constData(), m_folder, name.constData(), 0) == 0;
    }
    const QByteArray self = pathByHandle(m_file.get());
    return ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool NewFile::renameOver(const QByteArray& name)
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

} // namespace Posix
