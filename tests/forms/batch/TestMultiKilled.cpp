#include "cipher/Cipher.h"
#include "filestore/FileStore.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestUsers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FileCount = 300;
constexpr int KillsPerWay = 18;
// Kills go on past KillsPerWay, up to this many, until enough of them landed
// inside a run. On a slow disk the first group's sync can take most of a run,
// which leaves few random moments between the first file put in place and the
// last.
constexpr int MostKillsPerWay = 8 * KillsPerWay;

QString nameOf(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

// How the files of the run are replaced.
enum class Way { Renamed, InPlaceFolderClosed, InPlaceOtherOwner };
// When the kill comes: after a random time, or as soon as the run has renamed
// a random number of files over theirs, which lands among a group's renames,
// after its files were synced.
enum class Moment { Random, AmongRenames };

// Waits, through inotify, until count files of the folder were renamed over;
// false when the run went quiet first.
bool waitForRenames(int watch, int count)
{
    alignas(inotify_event) char events[16 * 1024];
    for (int seen = 0; seen < count;) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1) {
            return false;
        }
        const ssize_t length = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            seen += event->len > 0 && QByteArray(event->name).endsWith(".txt") ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Moment)

// The program killed at random moments of batch runs: every file is always
// either its original bytes or exactly its full conversion, or its original
// bytes are in a copy in the folder of copies, never lost.
class TestMultiKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyFileIsWholeAfterAKill_data();
    void everyFileIsWholeAfterAKill();
    void cleanupTestCase();

private:
    void restore();
    std::unique_ptr<QProcess> startRun(bool encrypt);

    std::unique_ptr<QTemporaryDir> m_base;
    QString m_folder;
    QString m_state;
    std::optional<TestUsers::User> m_runner;
    QList<QByteArray> m_originals;
    const Key m_key = "killing key";
    QStringList m_figures;
};

void TestMultiKilled::initTestCase()
{
    QRandomGenerator random(7);
    for (int i = 0; i < FileCount; ++i) {
        m_originals.append(TestFiles::randomBytes(1 + random.bounded(24 * 1024), i + 1));
    }
}

void TestMultiKilled::everyFileIsWholeAfterAKill_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<Moment>("moment");
    QTest::newRow("renamed over") << Way::Renamed << Moment::Random;
    QTest::newRow("renamed over, killed among a group's renames") << Way::Renamed << Moment::AmongRenames;
    // Run as bob, a member of staff: his files in a folder that takes no new
    // file, and alice's files of the same group in an open folder.
    QTest::newRow("in place, the folder takes no new file") << Way::InPlaceFolderClosed << Moment::Random;
    QTest::newRow("in place, another owner's files") << Way::InPlaceOtherOwner << Moment::Random;
}

void TestMultiKilled::restore()
{
    for (int i = 0; i < FileCount; ++i) {
        const QString path = m_folder + '/' + nameOf(i);
        if (TestFiles::read(path) != m_originals[i]) {
            TestFiles::write(path, m_originals[i]);
        }
    }
    QDir(RecoveryFolder()).removeRecursively();
}

std::unique_ptr<QProcess> TestMultiKilled::startRun(bool encrypt)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments{m_folder, QString::fromLatin1(m_key), encrypt ? "encrypt" : "decrypt"};
    if (m_runner) {
        child->start("setpriv", TestUsers::setprivArguments(*m_runner, BATCH_RUN_CHILD, arguments));
    } else {
        child->start(QStringLiteral(BATCH_RUN_CHILD), arguments);
    }
    if (!child->waitForStarted() || !child->waitForReadyRead(20000)) {
        return nullptr;
    }
    return child;
}

void TestMultiKilled::everyFileIsWholeAfterAKill()
{
    QFETCH(Way, way);
    QFETCH(Moment, moment);
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(::chmod(QFile::encodeName(m_base->path()).constData(), 0755) == 0);
    m_folder = m_base->filePath("files");
    m_state = m_base->filePath("state");
    QVERIFY(QDir().mkpath(m_folder) && QDir().mkpath(m_state));
    // The child and this test look for copies in the same folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state));
    m_runner.reset();
    restore();
    if (way != Way::Renamed) {
        const QString missing = TestUsers::ensure();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        m_runner = TestUsers::bob();
        const uid_t owner = way == Way::InPlaceOtherOwner ? TestUsers::alice().uid : m_runner->uid;
        for (int i = 0; i < FileCount; ++i) {
            const QByteArray path = QFile::encodeName(m_folder + '/' + nameOf(i));
            QVERIFY(::chown(path.constData(), owner, TestUsers::staff()) == 0 && ::chmod(path.constData(), 0664) == 0);
        }
        QVERIFY(::chown(QFile::encodeName(m_state).constData(), m_runner->uid, m_runner->gid) == 0);
        const mode_t folderMode = way == Way::InPlaceFolderClosed ? 0555 : 0777;
        QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), folderMode) == 0);
    }

    // One whole run, unkilled, to know how long a run takes here.
    QElapsedTimer clock;
    std::unique_ptr<QProcess> whole = startRun(true);
    QVERIFY(whole);
    clock.start();
    // From the start of the run to its end, without the program's own ending.
    QByteArray said = whole->readAll();
    while (!said.contains("done") && whole->waitForReadyRead(60000)) {
        said += whole->readAll();
    }
    const qint64 runTime = clock.elapsed();
    QVERIFY(whole->waitForFinished(60000));
    QCOMPARE(whole->exitCode(), 0);
    for (int i = 0; i < FileCount; ++i) {
        QCOMPARE(TestFiles::read(m_folder + '/' + nameOf(i)), EncryptText(m_originals[i], m_key));
    }

    QRandomGenerator random(11);
    int cutShort = 0;
    int beforeTheEnd = 0;
    int recovered = 0;
    QStringList convertedAtKills;
    const auto enoughInside = [&] { return beforeTheEnd >= KillsPerWay / 2 && cutShort >= KillsPerWay / 6; };
    int kill = 0;
    for (; kill < KillsPerWay || (!enoughInside() && kill < MostKillsPerWay); ++kill) {
        restore();
        const bool encrypt = kill % 2 == 0;
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(m_folder).constData(), IN_MOVED_TO) >= 0);
        std::unique_ptr<QProcess> child = startRun(encrypt);
        QVERIFY(child);
        if (moment == Moment::Random) {
            QThread::usleep(random.bounded(quint32(runTime * 1000 + 1)));
        } else {
            QVERIFY(waitForRenames(watch, 1 + random.bounded(FileCount - 1)));
        }
        child->kill();
        ::close(watch);
        QVERIFY(child->waitForFinished(10000));
        // The child says "done" once its run is over, and only then.
        beforeTheEnd += child->readAll().contains("done") ? 0 : 1;
        int converted = 0;
        for (int i = 0; i < FileCount; ++i) {
            const QString path = m_folder + '/' + nameOf(i);
            const QByteArray now = TestFiles::read(path);
            const QByteArray conversion
                = encrypt ? EncryptText(m_originals[i], m_key) : DecryptText(m_originals[i], m_key);
            if (now != m_originals[i] && now != conversion) {
                QVERIFY2(TestFiles::recoveryCopies(path).contains(m_originals[i]),
                         qPrintable(QStringLiteral("kill %1: %2 is neither, and has no copy").arg(kill).arg(path)));
                ++recovered;
            }
            converted += now == conversion ? 1 : 0;
        }
        cutShort += converted > 0 && converted < FileCount ? 1 : 0;
        convertedAtKills.append(QString::number(converted));
    }
    // What a kill in the middle of a replacement leaves never lists as a text file.
    QCOMPARE(QDir(m_folder).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), FileCount);
    const qsizetype leftovers = TestFiles::names(m_folder).size() - FileCount;
    m_figures.append(QStringLiteral("%1: run time %2 ms; %3 of %4 kills landed before the run's end, %5 between the "
                                    "first file put in place and the last; %6 files were cut in the middle and found "
                                    "whole in their copies; %7 files left beside; files converted at each kill: %8")
                         .arg(QString::fromLatin1(QTest::currentDataTag()))
                         .arg(runTime)
                         .arg(beforeTheEnd)
                         .arg(kill)
                         .arg(cutShort)
                         .arg(recovered)
                         .arg(leftovers)
                         .arg(convertedAtKills.join(QStringLiteral(", "))));
    qInfo("%s", qPrintable(m_figures.constLast()));
    QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0755) == 0);
    // Enough kills must land inside a run, or the test shows nothing. A random
    // kill often lands before the first group is in place, which leaves every
    // file old: a few of them must still land between the first and the last.
    QVERIFY(enoughInside());
}

void TestMultiKilled::cleanupTestCase()
{
    qInfo("%s", qPrintable(m_figures.join('\n')));
}

QTEST_GUILESS_MAIN(TestMultiKilled)
#include "TestMultiKilled.moc"
