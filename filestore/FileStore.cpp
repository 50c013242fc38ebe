#include "filestore/FileStore.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The open file's whole content, read in one request sized by its length. A
// read that fails, or a content that does not fit in memory, is a failure the
// caller must hear of: a batch run would otherwise take the file for empty and
// leave it unconverted without a word.
Text readWhole(QFile& file, const QString& path)
{
    struct stat status;
    // The name may have been given to a FIFO or a device since it was tested.
    if (::fstat(file.handle(), &status) != 0) {
        throw FileError(path, systemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileError(path, QStringLiteral("Not a regular file"));
    }
    try {
        Text text(status.st_size, Qt::Uninitialized);
        const qint64 read = file.read(text.data(), text.size());
        if (read < 0) {
            throw FileError(path, file.errorString());
        }
        text.truncate(read);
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
    if (::access(nativePath(path).constData(), W_OK) != 0) {
        throw FileError(path, systemReason(errno));
    }
}

// The new file takes the old one's owner and mode, special bits included.
// Who may not give a file away keeps the new one as his own.
void keepOwnerAndMode(int handle, const struct stat& target)
{
    if (::fchown(handle, target.st_uid, target.st_gid) == 0) {
        ::fchmod(handle, target.st_mode & 07777);
    }
}

// Writes the whole text, unbuffered: a write cut short (the disk full, a size
// limit) is taken up again, so that the system says why it failed. Data that
// the disk refuses only when it is flushed fails here too.
void writeWhole(QSaveFile& file, const Text& text)
{
    for (qint64 done = 0; done < text.size();) {
        const qint64 written = file.write(text.constData() + done, text.size() - done);
        if (written <= 0) {
            throw FileError(file.fileName(), file.errorString());
        }
        done += written;
    }
    if (::fsync(file.handle()) != 0) {
        throw FileError(file.fileName(), systemReason(errno));
    }
}

} // namespace

FileError::FileError(const QString& path, const QString& reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString())
    , m_path(path)
    , m_reason(reason)
{ }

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
            reportMissing(QStringLiteral("Cannot find required file: ") + path);
        }
        return {};
    }
    // Without waiting: should the name have become a FIFO since the test, the
    // open must not hang for a writer.
    const int handle = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        throw FileError(path, systemReason(errno));
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        throw FileError(path, file.errorString());
    }
    return readWhole(file, path);
}

void WriteFileText(const Text& text, const QString& path)
{
    struct stat target;
    const bool replacing = ::stat(nativePath(path).constData(), &target) == 0;
    if (replacing) {
        refuseToReplace(path, target);
    }
    // QSaveFile writes a temporary file in the target's folder (that of a
    // symbolic link's target) and renames it over the target, so a failed
    // write leaves the old file whole. A folder that takes no new file may
    // still hold a file the user may write (a shared folder): writing in place
    // is then the only way to save at all, at the price of that guarantee.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw FileError(path, file.errorString());
    }
    if (replacing) {
        keepOwnerAndMode(file.handle(), target);
    }
    writeWhole(file, text);
    if (!file.commit()) {
        throw FileError(path, file.errorString());
    }
}
