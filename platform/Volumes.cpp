/*
 * Turns the system's mount table into a short list of drives. MountedVolumes copies each mount
 * into a plain Mount record, and RecognisedVolumes chooses among the records without asking the
 * system again. The root goes in first and unfiltered; the others must pass isRecognised and are
 * sorted by path behind it.
 */
#include "platform/Volumes.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace {

const auto RootPath = QStringLiteral("/");

bool isNetworkShare(const QByteArray& type)
{
    static const QList<QByteArray> shares = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "fuse.rclone"};
    return shares.contains(type);
}

// Loop-mounted squashfs images are packaged software, not the user's data.
bool isDeviceVolume(const Mount& mount)
{
    return mount.device.startsWith("/dev/") && mount.fileSystemType != "squashfs";
}

// The system's own folders; removable media that desktops mount under /run stay in.
bool isSystemFolder(const QString& path)
{
    static const QStringList folders = {QStringLiteral("/proc"),
                                        QStringLiteral("/sys"),
                                        QStringLiteral("/dev"),
                                        QStringLiteral("/run"),
                                        QStringLiteral("/boot"),
                                        QStringLiteral("/snap"),
                                        QStringLiteral("/var/lib")};
    // /run/media/usb lies inside /run too, so this exception has to come before the list is
    // searched.
    if (IsInside(path, QStringLiteral("/run/media"))) {
        return false;
    }
    return std::any_of(folders.begin(), folders.end(), [&](const QString& folder) { return IsInside(path, folder); });
}

bool isRecognised(const Mount& mount)
{
    return mount.ready && mount.rootPath != RootPath && !isSystemFolder(mount.rootPath)
        && (isDeviceVolume(mount) || isNetworkShare(mount.fileSystemType));
}

} // namespace

QList<Volume> RecognisedVolumes(const QList<Mount>& mounts)
{
    // The root is always there, whatever it is mounted from.
    auto root = std::find_if(mounts.begin(), mounts.end(), [](const Mount& m) { return m.rootPath == RootPath; });
    // A table without a root entry still yields the root, with no name.
    QList<Volume> volumes = {{RootPath, root == mounts.end() ? QString() : root->name}};
    for (const Mount& mount : mounts) {
        // Only the first recognised mount at a path is listed, and the root, already in, is not
        // added again.
        const bool listed = std::any_of(
            volumes.begin(), volumes.end(), [&](const Volume& volume) { return volume.rootPath == mount.rootPath; });
        if (!listed && isRecognised(mount)) {
            volumes.append({mount.rootPath, mount.name});
        }
    }
    // The root is in the list by now, so begin() + 1 is valid even when nothing else was found.
    std::sort(
        volumes.begin() + 1, volumes.end(), [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
    return volumes;
}

QList<Volume> MountedVolumes()
{
    QList<Mount> mounts;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        const bool ready = storage.isValid() && storage.isReady() && QFileInfo(storage.rootPath()).isDir();
        mounts.append({storage.rootPath(), storage.name(), storage.fileSystemType(), storage.device(), ready});
    }
    return RecognisedVolumes(mounts);
}
