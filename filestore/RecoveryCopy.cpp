#include "filestore/RecoveryCopy.h"

#include "filestore/FileStore.h"
#include "filestore/SharedFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Posix;

// The recovery folder holds, for a copy named N: N.path, the path of the file
// it belongs to; N itself, the copy, or N.copy, the path of the copy where it
// lies beside the file; and N.told once a start has mentioned it.

namespace {

const auto PathRecord = QByteArrayLiteral(".path");
const auto CopyRecord = QByteArrayLiteral(".copy");
const auto ToldRecord = QByteArrayLiteral(".told");

QString stateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(QLatin1Char('/'))) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    while (state.size() > 1 && state.endsWith(QLatin1Char('/'))) {
        state.chop(1);
    }
    return state;
}

// The state folder, open, with links on the way followed only as the rules
// of shared folders allow; made, as any program would, where it is missing and
// `make` is set.
Handle openStateFolder(bool make, QString* why)
{
    const QString state = stateFolder();
    if (!QFileInfo::exists(state)) {
        if (!make) {
            return Handle();
        }
        QDir().mkpath(state);
    }
    try {
        const SharedFolder::Location location = SharedFolder::locate(state);
        Handle folder(::openat(
            location.folder.get(), location.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            *why = state + QStringLiteral(": ") + systemReason(errno);
        }
        return folder;
    } catch (const FileError& error) {
        *why = state + QStringLiteral(": ") + error.reason();
        return Handle();
    }
}

// The folder of that name in `parent`, opened without following a link, the
// user's own; made private where it is not, and `make` is set.
Handle openOwnFolder(int parent, const QByteArray& name, const QString& shown, bool make, QString* why)
{
    Handle folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() && errno == ENOENT && make
        && (::mkdirat(parent, name.constData(), 0700) == 0 || errno == EEXIST)) {
        folder = Handle(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat status;
    if (!folder.valid()) {
        const int error = errno;
        if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            *why = shown + QStringLiteral(" is a link, which is not followed");
        } else if (error != ENOENT || make) {
            *why = shown + QStringLiteral(": ") + systemReason(error);
        }
        return folder;
    }
    if (::fstat(folder.get(), &status) != 0) {
        *why = shown + QStringLiteral(": ") + systemReason(errno);
        return Handle();
    }
    if (status.st_uid != fileSystemUser()) {
        *why = shown + QStringLiteral(" belongs to another user");
        return Handle();
    }
    // Changed through the handle: the name may lead elsewhere by now.
    if (make && (status.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
        *why = shown + QStringLiteral(" is open to others");
        return Handle();
    }
    return folder;
}

// The recovery folder, open, the user's own and private. Invalid, with why
// naming the folder at fault, when it cannot be used; when `make` is false, a
// missing folder is made by nobody and is no fault.
Handle openRecoveryFolder(bool make, QString* why)
{
    Handle folder = openStateFolder(make, why);
    QString shown = stateFolder();
    for (const QByteArray& name : {QByteArrayLiteral("scrivlock"), QByteArrayLiteral("recovery")}) {
        if (!folder.valid()) {
            break;
        }
        shown += QLatin1Char('/') + QString::fromLatin1(name);
        folder = openOwnFolder(folder.get(), name, shown, make, why);
    }
    return folder;
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw FileError(path,
                    QStringLiteral("The file must be written in place, and no copy of its former content could "
                                   "be kept first: ")
                        + why);
}

// A new file of the user's alone, created where there was none.
Handle createPrivate(int folder, const QByteArray& name)
{
    return Handle(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

QByteArray readRecord(int folder, const QByteArray& name)
{
    const Handle record(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!record.valid()) {
        return {};
    }
    try {
        const QByteArray line = readWhole(record.get(), QString(), &status);
        return line.endsWith('\n') ? line.chopped(1) : QByteArray();
    } catch (const FileError&) {
        return {};
    }
}

bool exists(int folder, const QByteArray& name)
{
    struct stat status;
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

QString RecoveryFolder()
{
    return stateFolder() + QStringLiteral("/scrivlock/recovery");
}

RecoveryCopy::RecoveryCopy(const Text& content, const QString& path, int folder, const struct stat& target)
    : m_folder(folder)
{
    QString why;
    m_records = openRecoveryFolder(true, &why);
    if (!m_records.valid()) {
        refuse(path, why);
    }
    const QString records = RecoveryFolder();
    m_name = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-' + QByteArray::number(::getpid()) + '-'
        + temporaryName().mid(11);
    try {
        m_record = createPrivate(m_records.get(), m_name + PathRecord);
        if (!m_record.valid()) {
            fail(records, errno);
        }
        // Where the file system takes no lock, a start meanwhile may mention the copy early.
        ::flock(m_record.get(), LOCK_EX | LOCK_NB);
        writeNew(m_record.get(), nativePath(path) + '\n', records);
        if (!storeBeside(content, target)) {
            const Handle copy = createPrivate(m_records.get(), m_name);
            if (!copy.valid()) {
                fail(records, errno);
            }
            writeNew(copy.get(), content, records);
            m_path = records + QLatin1Char('/') + QString::fromLatin1(m_name);
        }
        sync(m_records.get(), records);
    } catch (const FileError& error) {
        remove();
        refuse(path, error.path() + QStringLiteral(": ") + error.reason());
    }
}

RecoveryCopy::~RecoveryCopy()
{
    remove();
}

// False, with nothing left beside the file, where the copy cannot go there:
// a folder that takes no new file, a full disk, or a file system whose modes
// would open the copy to more users than the file.
bool RecoveryCopy::storeBeside(const Text& content, const struct stat& target)
{
    const QByteArray name = temporaryName();
    const Handle copy = createPrivate(m_folder, name);
    struct stat status;
    if (!copy.valid() || ::fstat(copy.get(), &status) != 0) {
        return false;
    }
    m_beside = name;
    const mode_t opened = status.st_mode & 077 & ~target.st_mode;
    if (opened != 0 || ((status.st_mode & 070) != 0 && status.st_gid != target.st_gid)) {
        ::unlinkat(m_folder, m_beside.constData(), 0);
        m_beside.clear();
        return false;
    }
    const QByteArray where = currentPathOf(m_folder) + '/' + name;
    const Handle record = createPrivate(m_records.get(), m_name + CopyRecord);
    try {
        if (!record.valid()) {
            fail(RecoveryFolder(), errno);
        }
        writeNew(record.get(), where + '\n', RecoveryFolder());
        writeNew(copy.get(), content, QFile::decodeName(where));
    } catch (const FileError& error) {
        ::unlinkat(m_folder, m_beside.constData(), 0);
        ::unlinkat(m_records.get(), (m_name + CopyRecord).constData(), 0);
        m_beside.clear();
        // The copy goes to the recovery folder instead; a fault of that
        // folder fails there.
        if (error.path() == RecoveryFolder()) {
            throw;
        }
        return false;
    }
    syncFolder(m_folder);
    m_path = QFile::decodeName(where);
    return true;
}

void RecoveryCopy::remove()
{
    if (m_kept || !m_records.valid()) {
        return;
    }
    // The copy before its records: a record without its copy is not mentioned at a start.
    if (!m_beside.isEmpty()) {
        ::unlinkat(m_folder, m_beside.constData(), 0);
        syncFolder(m_folder);
    }
    for (const QByteArray& suffix : {QByteArray(), CopyRecord, PathRecord}) {
        ::unlinkat(m_records.get(), (m_name + suffix).constData(), 0);
    }
    ::fsync(m_records.get());
}

QList<KeptCopy> FindKeptCopies()
{
    QString why;
    const Handle folder = openRecoveryFolder(false, &why);
    const int listed = folder.valid() ? ::dup(folder.get()) : -1;
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0) {
            ::close(listed);
        }
        return {};
    }
    QList<KeptCopy> copies;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(PathRecord)) {
            continue;
        }
        const QByteArray copy = name.chopped(PathRecord.size());
        const Handle record(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A record locked belongs to a write still under way.
        if (!record.valid() || (::flock(record.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            || exists(folder.get(), copy + ToldRecord)) {
            continue;
        }
        const QByteArray beside = readRecord(folder.get(), copy + CopyRecord);
        struct stat status;
        const bool kept = beside.isEmpty()
            ? exists(folder.get(), copy)
            : ::lstat(beside.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == fileSystemUser();
        const QByteArray file = readRecord(folder.get(), name);
        if (kept && !file.isEmpty()) {
            copies.append({QFile::decodeName(file),
                           beside.isEmpty() ? RecoveryFolder() + QLatin1Char('/') + QFile::decodeName(copy)
                                            : QFile::decodeName(beside),
                           copy});
        }
    }
    ::closedir(entries);
    std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) { return a.record < b.record; });
    return copies;
}

void MarkKeptCopiesMentioned(const QList<KeptCopy>& copies)
{
    QString why;
    const Handle folder = openRecoveryFolder(false, &why);
    for (const KeptCopy& copy : copies) {
        createPrivate(folder.get(), copy.record + ToldRecord);
    }
}
