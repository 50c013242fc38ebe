/*
 * Checks which mounts of a system count as drives a user would know. Each data row gives a list of
 * mounts as the system might report them and the exact volumes expected, in order, so the filter
 * runs without touching the machine. A last test asks the real system, where only the root can be
 * foretold.
 */
#include "platform/Volumes.h"

#include <QTest>

// Lets the lists travel through QVariant, in which test columns are stored.
Q_DECLARE_METATYPE(QList<Mount>)
Q_DECLARE_METATYPE(QList<Volume>)

namespace {

// The name comes after type and device here, unlike in Mount itself, so that rows can leave out
// the name and the ready flag.
Mount mount(const char* root, const char* type, const char* device, const char* name = "", bool ready = true)
{
    return {QString::fromLatin1(root), QString::fromLatin1(name), type, device, ready};
}

Volume volume(const char* root, const char* name = "")
{
    return {QString::fromLatin1(root), QString::fromLatin1(name)};
}

} // namespace

class TestVolumes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognisesDrives_data();
    void recognisesDrives();
    void theSystemListsItsRootFirst();
};

void TestVolumes::recognisesDrives_data()
{
    QTest::addColumn<QList<Mount>>("mounts");
    QTest::addColumn<QList<Volume>>("volumes");
    // Of twelve mounts four remain. System mounts, the boot partition and the loop-mounted image
    // go, while the network share stays although its device is no path under /dev. The result is
    // ordered by path: /mnt/share comes before the stick that was listed ahead of it.
    QTest::newRow("a desktop") << QList<Mount>{mount("/proc", "proc", "proc"),
                                               mount("/sys", "sysfs", "sysfs"),
                                               mount("/dev", "devtmpfs", "devtmpfs"),
                                               mount("/run", "tmpfs", "tmpfs"),
                                               mount("/", "ext4", "/dev/sda2", "system"),
                                               mount("/boot/efi", "vfat", "/dev/sda1"),
                                               mount("/home", "ext4", "/dev/sda3", "home"),
                                               mount("/snap/core/1", "squashfs", "/dev/loop0"),
                                               mount("/run/user/1000", "tmpfs", "tmpfs"),
                                               mount("/run/media/ann/STICK", "vfat", "/dev/sdb1", "STICK"),
                                               mount("/mnt/share", "nfs4", "server:/share"),
                                               mount("/tmp", "tmpfs", "tmpfs")}
                               << QList<Volume>{volume("/", "system"),
                                                volume("/home", "home"),
                                                volume("/mnt/share"),
                                                volume("/run/media/ann/STICK", "STICK")};
    // The overlay has no device behind it but is still the root, so it stays.
    QTest::newRow("a container: the root from an overlay, files bound in")
        << QList<Mount>{mount("/etc/hosts", "ext4", "/dev/vda", "", false), mount("/", "overlay", "overlay")}
        << QList<Volume>{volume("/")};
    // The root is added where no mount names it, so the list is never without one.
    QTest::newRow("no root reported") << QList<Mount>{mount("/data", "xfs", "/dev/nvme0n1p1")}
                                      << QList<Volume>{volume("/"), volume("/data")};
    // The drive that is not ready is left out, and of two mounts on one path the first listed, A,
    // is kept.
    QTest::newRow("a drive without a medium, a mount point used twice")
        << QList<Mount>{mount("/", "ext4", "/dev/sda1"),
                        mount("/media/cdrom", "iso9660", "/dev/sr0", "", false),
                        mount("/media/usb", "vfat", "/dev/sdb1", "A"),
                        mount("/media/usb", "vfat", "/dev/sdc1", "B")}
        << QList<Volume>{volume("/"), volume("/media/usb", "A")};
}

void TestVolumes::recognisesDrives()
{
    QFETCH(QList<Mount>, mounts);
    QFETCH(QList<Volume>, volumes);
    QCOMPARE(RecognisedVolumes(mounts), volumes);
}

void TestVolumes::theSystemListsItsRootFirst()
{
    const QList<Volume> volumes = MountedVolumes();
    // Must come first: constFirst may not be called on an empty list, and a failed check leaves
    // the function.
    QVERIFY(!volumes.isEmpty());
    QCOMPARE(volumes.constFirst().rootPath, QStringLiteral("/"));
}

QTEST_MAIN(TestVolumes)
#include "TestVolumes.moc"
