/*
 * Reads a file's extended attributes into a sorted list and makes a new file match the one it
 * replaces. One template serves both readers, which differ only in the system calls they hand it.
 * takeOver checks the owner but does not set it, so takeOwner has to succeed first.
 */
#include "filestore/Attributes.h"

#include <algorithm>
#include <cerrno>
#include <sys/xattr.h>

namespace Posix {

namespace {

template <typename List, typename Get>
bool readAttributes(Attributes* attributes, List list, Get get)
{
    // ERANGE means the names did not fit, so the buffer grows from 4096 to 16384 bytes and on
    // until they do.
    QByteArray names(4096, Qt::Uninitialized);
    ssize_t length;
    while ((length = list(names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 4);
    }
    if (length < 0) {
        return errno == ENOTSUP;
    }
    // Each name ends in a NUL, so "a\0b\0" splits into "a", "b" and an empty piece, skipped below.
    for (const QByteArray& name : names.left(length).split('\0')) {
        if (name.isEmpty()) {
            continue;
        }
        // A value longer than this fails the whole read rather than being cut short.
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

} // namespace

bool attributesOfPath(const QByteArray& path, Attributes* attributes)
{
    // The l calls read a symbolic link itself, not its target.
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

bool takeOwner(int handle, const struct stat& target)
{
    struct stat status;
    // Matching owners need no fchown, which an unprivileged process might be refused.
    return ::fstat(handle, &status) == 0
        && ((status.st_uid == target.st_uid && status.st_gid == target.st_gid)
            || ::fchown(handle, target.st_uid, target.st_gid) == 0);
}

bool takeOver(int handle, const struct stat& target, const Attributes& attributes)
{
    Attributes inherited;
    if (!attributesOf(handle, &inherited)) {
        return false;
    }
    // Setting attributes removes none, so extras such as an ACL inherited from the folder would
    // fail the final comparison.
    for (const auto& attribute : inherited) {
        const QByteArray& name = attribute.first;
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
    // Read back because fchmod can succeed and still drop the set-group-ID bit.
    return status.st_uid == target.st_uid && status.st_gid == target.st_gid
        && (status.st_mode & 07777) == (target.st_mode & 07777) && attributesOf(handle, &now) && now == attributes;
}

} // namespace Posix
