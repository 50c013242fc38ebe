#include "filestore/FileStore.h"

#include "filestore/Posix.h"
#include "filestore/Replacement.h"
#include "filestore/SharedFolder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Posix;

namespace {

std::atomic<bool> besideHeadAllowed{true};

} // namespace

void AllowReadBesideHead(bool allowed)
{
    besideHeadAllowed = allowed;
}

bool FileExists(const QString& path)
{
    // Only regular files: reading a FIFO or a device could wait for ever.
    struct stat status;
    const QString name = path.section(QLatin1Char('/'), -1);
    return !name.startsWith(QLatin1Char('.')) && ::stat(nativePath(path).constData(), &status) == 0
        && S_ISREG(status.st_mode);
}

Text ReadFileText(const QString& path, const MissingFileReport& reportMissing, const FileHead& head)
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
    const FileHead none;
    return readWhole(file.get(), path, &status, besideHeadAllowed ? head : none);
}

void WriteFileText(const TextPieces& text, const QString& path, NewFileAccess access)
{
    // The file that a link leads to is written, beside its own folder.
    const SharedFolder::Location location = SharedFolder::locate(path);
    Replacement::replace({location.folder.get(), location.name, path}, text, access);
}
