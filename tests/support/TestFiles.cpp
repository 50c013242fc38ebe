/*
 * Makes and reads test files directly through Qt and system calls, finds and removes the kept
 * copies by the records in the recovery folder, and sets up harsher conditions for a test. The
 * three classes at the end change the state of the thread or process in their constructors and put
 * it back in their destructors, so objects that change the same setting must end in the reverse
 * order of their making.
 */
#include "tests/support/TestFiles.h"

#include "filestore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestFiles {

QByteArray everyByte()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    // The seed is fixed, so that a failing test meets the same bytes again.
    std::shuffle(bytes.begin(), bytes.end(), QRandomGenerator(7));
    // The lengths are given because these literals contain NUL, at which a plain conversion would
    // stop.
    return QByteArray("\r\n") + bytes.left(100) + QByteArray("\r\r\n\n\0\x1a\r\n", 8) + bytes.mid(100)
        + QByteArray("\n\x1a\0\r", 4);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    // This fills whole 32-bit words, and the loop below adds what is left: 10 bytes are two words
    // and two single bytes.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i) {
        bytes[i] = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed check returns from this function only; the calling test records the failure but
    // runs on.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be read apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool makeSocket(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // One byte must remain for the ending NUL, which the zeroed address supplies.
    if (name.size() >= qsizetype(sizeof(address.sun_path))) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(handle);
    // Closing the handle does not remove the socket's file, so the path stays in place for the
    // test.
    return bound;
}

namespace {

// The path a record holds, without its line end; empty for a record cut short.
QString recordedPath(const QString& record)
{
    const QByteArray line = read(record);
    return line.endsWith('\n') ? QFile::decodeName(line.chopped(1)) : QString();
}

} // namespace

QList<QByteArray> recoveryCopies(const QString& path)
{
    QList<QByteArray> copies;
    const QDir folder(RecoveryFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.path")}, QDir::Files)) {
        // The line end is part of the comparison, so a record cut short matches no file.
        if (read(folder.filePath(name)) == QFile::encodeName(path) + '\n') {
            // Beside the file, where its record says, or in the folder itself.
            const QString copy = folder.filePath(name.chopped(5));
            // For a record "12.path", the file "12.copy", if it exists, holds the path of the
            // copy; otherwise "12" is the copy itself.
            const QFileInfo beside(copy + ".copy");
            copies.append(read(beside.exists() ? recordedPath(beside.filePath()) : copy));
        }
    }
    return copies;
}

qsizetype recoveryCount()
{
    return QDir(RecoveryFolder()).entryList({QStringLiteral("*.path")}, QDir::Files).size();
}

void removeRecoveryCopies()
{
    QDir folder(RecoveryFolder());
    // Copies outside the folder go first, because only the records in it tell where they lie.
    for (const QString& name : folder.entryList({QStringLiteral("*.copy")}, QDir::Files)) {
        const QString copy = recordedPath(folder.filePath(name));
        if (!copy.isEmpty()) {
            QFile::remove(copy);
        }
    }
    folder.removeRecursively();
}

} // namespace TestFiles

AsOrdinaryUser::AsOrdinaryUser()
{
    if (::geteuid() != 0) {
        return;
    }
    // The user's own state folder, where copies of files written in place go.
    m_state = std::make_unique<QTemporaryDir>();
    // The folder is made and handed over while the thread still acts as root, which alone may give
    // files away.
    QVERIFY(::chown(QFile::encodeName(m_state->path()).constData(), Nobody, Nobody) == 0);
    m_previousState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    // The call returns the identity held before. Until here m_previous is -1, which tells the
    // destructor that there is nothing to undo.
    m_previous = ::setfsuid(Nobody);
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (m_previous < 0) {
        return;
    }
    ::setfsuid(m_previous);
    // A null value means that the variable was not set, while an empty one is put back as empty.
    // The temporary state folder is deleted after this body, with the earlier identity already
    // restored.
    if (m_previousState.isNull()) {
        qunsetenv("XDG_STATE_HOME");
    } else {
        qputenv("XDG_STATE_HOME", m_previousState);
    }
}

SmallFileSystem::SmallFileSystem(Kind kind)
{
    if (kind != Kind::FileSizeLimit) {
        const bool tmpfs = kind == Kind::Tmpfs;
        const QByteArray options = tmpfs ? "size=" + QByteArray::number(Capacity) : QByteArray();
        m_mounted = ::mount(tmpfs ? "tmpfs" : "ramfs",
                            QFile::encodeName(m_dir.path()).constData(),
                            tmpfs ? "tmpfs" : "ramfs",
                            MS_NOSUID | MS_NODEV,
                            options.constData())
            == 0;
        m_ready = m_mounted;
        if (!m_mounted) {
            // The error text is fetched before the message is built, as the calls that build it
            // could change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            m_reason = QStringLiteral("mounting a small %1 was refused (it needs root): ")
                           .arg(tmpfs ? QStringLiteral("tmpfs") : QStringLiteral("ramfs"))
                + reason;
        }
        // A tmpfs enforces its own size, and after a refused mount there is nothing to limit. A
        // ramfs goes on to the file size limit, as it has no size of its own to enforce.
        if (tmpfs || !m_mounted) {
            return;
        }
    }
    // The signal is ignored before the limit is lowered, since its default action ends the
    // process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_limited = true;
    ::getrlimit(RLIMIT_FSIZE, &m_previousLimit);
    // Only the soft limit is lowered: without privileges a process cannot raise its hard limit
    // again, and the destructor has to return to the former value.
    const rlimit limit{rlim_t(Capacity), m_previousLimit.rlim_max};
    m_ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!m_ready) {
        m_reason
            = QStringLiteral("setting a file size limit was refused: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
}

SmallFileSystem::~SmallFileSystem()
{
    // The unmount comes before m_dir, destroyed after this body, removes its folder. Detaching
    // works even while files there are still open.
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        std::signal(SIGXFSZ, m_previousHandler);
    }
}

MemoryLimit::MemoryLimit(qsizetype headroom)
{
    ::getrlimit(RLIMIT_AS, &m_previous);
    const QByteArray status = TestFiles::read(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("VmSize:") + 7;
    const rlim_t inUse = status.mid(at, status.indexOf('\n', at) - at).simplified().split(' ').value(0).toULongLong();
    // The system reports the size in kB: 200000 kB in use and a headroom of 1048576 bytes give a
    // limit of 205848576 bytes.
    const rlimit limit{inUse * 1024 + rlim_t(headroom), m_previous.rlim_max};
    // When no size could be read, the limit is left as it was.
    QVERIFY(inUse > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0);
}

MemoryLimit::~MemoryLimit()
{
    ::setrlimit(RLIMIT_AS, &m_previous);
}
