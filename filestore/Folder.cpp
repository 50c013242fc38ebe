#include "filestore/Folder.h"

#include "filestore/Posix.h"
#include "filestore/Replacement.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Posix;
using Replacement::Place;

namespace {

// Enough files, or bytes, for one sync of a group: a larger group saves
// little more, and holds more open files and memory.
constexpr std::size_t GroupFiles = 64;
constexpr qsizetype GroupBytes = 4 * 1024 * 1024;
// How long a converted file may wait for others to share its sync: well
// inside a quarter of a second, which leaves the rest for the sync itself.
constexpr auto CommitDelay = std::chrono::milliseconds(100);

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
    // Held until the handle closes. A folder that may be passed but not listed
    // has a handle that takes no lock, and lists no file to convert either;
    // a file system without locks converts as before.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        throw FileError(path,
                        QStringLiteral("Another batch run is converting the files of this folder; this run converted "
                                       "nothing"));
    }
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
    return Posix::identityOf(status);
}

Text Folder::read(const QByteArray& name, FileIdentity* identity) const
{
    const Handle file(::openat(m_handle, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        fail(pathOf(name), errno, name);
    }
    struct stat status;
    Text text = readWhole(file.get(), pathOf(name), &status);
    *identity = Posix::identityOf(status);
    return text;
}

void Folder::replaceLater(const Text& text, const QByteArray& name, const FileIdentity& identity)
{
    const Place place{m_handle, name, pathOf(name)};
    auto waiting
        = std::make_unique<Waiting>(Waiting{name, place.path, text, {}, identity, nullptr, Handle(), std::nullopt});
    // A file read is never one to create: a missing one throws here.
    Replacement::findTarget(place, &identity, &waiting->target);
    waiting->file = Replacement::newFileFor(place, waiting->text, waiting->target);
    if (!waiting->file) {
        Replacement::replaceInPlace(place, waiting->text, waiting->target, &identity);
    } else {
        waiting->replaced = Handle(::openat(m_handle, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (m_waiting.empty()) {
        m_firstWaiting = std::chrono::steady_clock::now();
    }
    m_waitingBytes += text.size();
    m_waiting.push_back(std::move(waiting));
}

bool Folder::groupFull() const
{
    return m_waiting.size() >= GroupFiles || m_waitingBytes >= GroupBytes;
}

void Folder::commitDue()
{
    if (!m_waiting.empty() && m_committed && std::chrono::steady_clock::now() - m_firstWaiting >= CommitDelay) {
        commitLater();
    }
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
        m_committed = false;
        m_committer = std::thread([this] {
            putInPlace(m_handle, m_committing);
            m_committed = true;
        });
    } catch (const std::exception&) {
        // Without a thread or memory to start one, the group is put in place
        // here: escaping, it would be left unwritten yet counted as done.
        putInPlace(m_handle, m_committing);
        m_committed = true;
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
            Replacement::finishReplace(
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
