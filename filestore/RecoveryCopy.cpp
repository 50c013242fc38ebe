#include "filestore/RecoveryCopy.h"

#include "filestore/FileStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Posix;

namespace {

// The user's folder of copies, made readable to the user alone.
QByteArray recoveryFolder()
{
    const QByteArray path = nativePath(RecoveryFolder());
    QDir().mkpath(RecoveryFolder());
    ::chmod(path.constData(), 0700);
    return path;
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw FileError(path,
                    QStringLiteral("The file must be written in place, and no copy of its former content could "
                                   "be kept first: ")
                        + why);
}

} // namespace

RecoveryCopy::RecoveryCopy(const Text& content, const QString& path)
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

RecoveryCopy::~RecoveryCopy()
{
    remove();
}

QString RecoveryCopy::path() const
{
    return QFile::decodeName(recoveryFolder() + '/' + m_name);
}

void RecoveryCopy::store(const QByteArray& name, const Text& content, const QString& path)
{
    Handle file(::openat(m_folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.valid()) {
        fail(path, errno);
    }
    writeNew(file.get(), content, path);
}

void RecoveryCopy::remove()
{
    if (m_kept || !m_folder.valid()) {
        return;
    }
    ::unlinkat(m_folder.get(), m_name.constData(), 0);
    ::unlinkat(m_folder.get(), (m_name + ".path").constData(), 0);
    ::fsync(m_folder.get());
}
