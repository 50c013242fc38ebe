#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A mounted volume as the drive list offers it: where it is mounted and its label.
struct Volume
{
    QString rootPath;
    QString name;
    bool operator==(const Volume&) const = default;
};

// What the system tells of one mount, as much as choosing among them needs.
struct Mount
{
    QString rootPath;
    QString name;
    QByteArray fileSystemType;
    QByteArray device;
    // Mounted, readable now, and mounted on a folder (not a single bound file).
    bool ready = false;
};

// The mounts a user would recognise as drives: the root file system first,
// then the other ready volumes on devices, removable media and network shares,
// each once, leaving out the system's own and virtual file systems.
QList<Volume> RecognisedVolumes(const QList<Mount>& mounts);

// The recognised volumes of the running system.
QList<Volume> MountedVolumes();

// Where the drive list learns which volumes there are.
class VolumeSource
{
public:
    virtual ~VolumeSource() = default;
    virtual QList<Volume> ListVolumes() const = 0;
};

// The running system's volumes.
class DesktopVolumeSource : public VolumeSource
{
public:
    QList<Volume> ListVolumes() const override { return MountedVolumes(); }
};
