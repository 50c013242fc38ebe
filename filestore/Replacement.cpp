#include "filestore/Replacement.h"

#include "filestore/Attributes.h"
#include "filestore/RecoveryCopy.h"
#include "filestore/SharedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Posix;

namespace Replacement {

namespace {

const auto Changed = QStringLiteral("The file changed during its turn and was left as it is now");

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

} // namespace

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
    SharedFolder::refuseToWriteInto(place.path, *target, place.folder);
    return true;
}

// There can be none for a file with several links, attributes that cannot be
// kept, or in a folder that takes no new file.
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
    RecoveryCopy copy(old, place.path, place.folder, target);
    const int reserved
        = text.size() > old.size() && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, text.size()) != 0 ? errno : 0;
    if (reserved != 0 && reserved != EOPNOTSUPP) {
        fail(place.path, reserved);
    }
    try {
        if (reserved == EOPNOTSUPP) {
            // Without a reservation, the part past the old end goes first, so that
            // a full disk fails before the old content changes; putting the old
            // content back then cuts off what of it was written.
            writeFrom(file.get(), text, old.size(), place.path);
        }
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

} // namespace Replacement
