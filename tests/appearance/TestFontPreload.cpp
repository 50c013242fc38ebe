#include "appearance/FontPreload.h"

#include <QProcessEnvironment>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

// The font configuration is read on a thread while the toolkit starts, and
// the toolkit's start changes what the thread may read meanwhile.
class TestFontPreload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupIdGoesLastAndStaysWhole();
};

void TestFontPreload::startupIdGoesLastAndStaysWhole()
{
    ::setenv("DESKTOP_STARTUP_ID", "launcher-1234_TIME5678", 1);
    // A variable after it, as a launcher's environment may have.
    ::setenv("SCRIVLOCK_AFTER_THE_ID", "after", 1);
    const QStringList before = QProcessEnvironment::systemEnvironment().toStringList();
    std::jthread fonts = PreloadFontConfiguration();
    QVERIFY(fonts.joinable());
    fonts.join();
    int count = 0;
    while (environ[count]) {
        ++count;
    }
    QCOMPARE(QByteArray(environ[count - 1]), QByteArray("DESKTOP_STARTUP_ID=launcher-1234_TIME5678"));
    // Nothing else is lost or changed.
    QStringList after = QProcessEnvironment::systemEnvironment().toStringList();
    QStringList sortedBefore = before;
    after.sort();
    sortedBefore.sort();
    QCOMPARE(after, sortedBefore);
}

QTEST_GUILESS_MAIN(TestFontPreload)
#include "TestFontPreload.moc"
