/*
 * Checks a drive chooser against a fixed list of three volumes instead of the machine's real
 * mounts. A new list starts at the first volume; after that a path or an index picks another, and
 * drive() and the driveChanged signal must report the mount point, not the path asked for. Each
 * test builds its own list, so nothing carries over between them.
 */
#include "widgets/DriveList.h"

#include <QSignalSpy>
#include <QTest>

class TestDriveList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsMountPointAndName();
    void choosesTheVolumeHoldingAPath_data();
    void choosesTheVolumeHoldingAPath();
    void tellsWhenTheDriveChanges();

private:
    const QList<Volume> m_volumes = {{"/", ""}, {"/home", "home"}, {"/media/usb", "USB"}};
};

void TestDriveList::showsMountPointAndName()
{
    DriveList list(m_volumes);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.itemText(0), QStringLiteral("/"));
    QCOMPARE(list.itemText(1), QStringLiteral("/home [home]"));
    QCOMPARE(list.itemText(2), QStringLiteral("/media/usb [USB]"));
    QCOMPARE(list.drive(), QStringLiteral("/"));
}

void TestDriveList::choosesTheVolumeHoldingAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::newRow("inside a volume") << "/home/ann/texts"
                                     << "/home";
    QTest::newRow("a volume's root") << "/media/usb"
                                     << "/media/usb";
    // The path begins with the characters of /home but lies outside it, so comparing bare prefixes
    // would pick the wrong volume.
    QTest::newRow("a name that only starts alike") << "/homework"
                                                   << "/";
    QTest::newRow("the root") << "/"
                              << "/";
    QTest::newRow("unclean") << "/media/usb/../usb/./x"
                             << "/media/usb";
}

void TestDriveList::choosesTheVolumeHoldingAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    DriveList list(m_volumes);
    // Leaves the first volume, or the rows expecting / would pass even if setDrive did nothing.
    list.setDrive(QStringLiteral("/media/usb"));
    list.setDrive(path);
    QCOMPARE(list.drive(), drive);
}

void TestDriveList::tellsWhenTheDriveChanges()
{
    DriveList list(m_volumes);
    QSignalSpy changes(&list, &DriveList::driveChanged);
    list.setDrive(QStringLiteral("/home/ann"));
    // Already on /home, so no signal: the two counted come from the calls before and after.
    list.setDrive(QStringLiteral("/home"));
    list.setCurrentIndex(2);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0][0].toString(), QStringLiteral("/home"));
    QCOMPARE(changes[1][0].toString(), QStringLiteral("/media/usb"));
}

QTEST_MAIN(TestDriveList)
#include "TestDriveList.moc"
