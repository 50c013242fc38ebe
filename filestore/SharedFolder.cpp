/*
 * Resolves a path to an open folder and a name in it, one component at a time, so that the owner
 * of every link is tested before the link is followed. Components still to be taken wait in a
 * list, and a link's target is put at its front. The tests for links and for files share one rule
 * on the entry's owner and its folder. locate() applies only the link test; whoever goes on to
 * write into an existing file calls the other with that file's status.
 */
#include "filestore/SharedFolder.h"

#include <QList>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

using namespace Posix;

namespace SharedFolder {

namespace {

// Links followed on the way, at most, as the kernel allows.
constexpr int MostLinks = 40;

bool sharedByEveryone(const struct stat& folder)
{
    // Both bits are needed: mode 1777 counts, while 0777 and 1755 do not.
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// True where the entry of that owner falls under the rules.
bool isAnothers(uid_t owner, int folder)
{
    struct stat status;
    return ::fstat(folder, &status) == 0 && sharedByEveryone(status) && owner != fileSystemUser()
        && owner != status.st_uid;
}

// The components of a path, without empty ones and ".".
QList<QByteArray> componentsOf(const QByteArray& path)
{
    // ".." stays in the list, so that it is looked up from the folder actually reached, also after
    // a link.
    QList<QByteArray> components;
    for (const QByteArray& component : path.split('/')) {
        if (!component.isEmpty() && component != ".") {
            components.append(component);
        }
    }
    return components;
}

Handle openStart(const QByteArray& path, const QString& shown)
{
    // O_PATH asks for no read permission on the folder, so one that may only be passed through
    // still works.
    Handle start(::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!start.valid()) {
        fail(shown, errno);
    }
    return start;
}

} // namespace

void refuseToFollow(const QString& path, const struct stat& link, int folder)
{
    if (isAnothers(link.st_uid, folder)) {
        throw FileError(path,
                        QStringLiteral("A link that another user made in a folder open to everyone; not followed"));
    }
}

void refuseToWriteInto(const QString& path, const struct stat& file, int folder)
{
    if (isAnothers(file.st_uid, folder)) {
        throw FileError(path, QStringLiteral("A file of another user in a folder open to everyone; not written into"));
    }
}

Location locate(const QString& path)
{
    const QByteArray native = nativePath(path);
    if (native.size() >= PATH_MAX) {
        fail(path, ENAMETOOLONG);
    }
    // A path that ends in a slash names a folder.
    if (native.isEmpty() || native.endsWith('/')) {
        throw FileError(path, NotRegular);
    }
    Handle folder = openStart(native, path);
    QList<QByteArray> pending = componentsOf(native);
    QByteArray name;
    // The count runs over the whole path, links within link targets included, so a loop of links
    // ends in ELOOP at the 41st.
    for (int links = 0;;) {
        if (pending.isEmpty()) {
            // The root, or a link that leads to a folder.
            throw FileError(path, NotRegular);
        }
        name = pending.takeFirst();
        struct stat status;
        if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last component may be missing: its name is then free for a new file.
            if (errno == ENOENT && pending.isEmpty()) {
                break;
            }
            fail(path, errno, name);
        }
        if (S_ISLNK(status.st_mode)) {
            refuseToFollow(path, status, folder.get());
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(folder.get(), name.constData(), target.data(), target.size());
            if (length < 0 || ++links > MostLinks) {
                fail(path, length < 0 ? errno : ELOOP, name);
            }
            target.truncate(length);
            // Tested here because splitting the target drops its final slash.
            if (pending.isEmpty() && target.endsWith('/')) {
                throw FileError(path, NotRegular);
            }
            if (target.startsWith('/')) {
                folder = openStart(target, path);
            }
            // With "link/b" and a link to "../x", the list becomes "..", "x", "b". A relative
            // target goes on from the folder that holds the link.
            pending = componentsOf(target) + pending;
            continue;
        }
        if (pending.isEmpty()) {
            break;
        }
        // O_NOFOLLOW makes this fail if a link took the folder's place after the status was read.
        folder = Handle(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            fail(path, errno, name);
        }
    }
    // Opened to be read where it may be, so that it can be synced.
    Handle listed(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return {listed.valid() ? std::move(listed) : std::move(folder), name};
}

} // namespace SharedFolder
