#include "cipher/Cipher.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

constexpr int FileCount = 300;
constexpr int Kills = 36;

QString nameOf(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

// The program killed at random moments of batch runs: every file is always
// either its original bytes or exactly its full conversion, never a mix or a part.
class TestMultiKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyFileIsWholeAfterAKill();

private:
    void restore();
    std::unique_ptr<QProcess> startRun(bool encrypt);

    QTemporaryDir m_folder;
    QList<QByteArray> m_originals;
    const Key m_key = "killing key";
};

void TestMultiKilled::initTestCase()
{
    QRandomGenerator random(7);
    for (int i = 0; i < FileCount; ++i) {
        m_originals.append(TestFiles::randomBytes(1 + random.bounded(24 * 1024), i + 1));
    }
    restore();
}

void TestMultiKilled::restore()
{
    for (int i = 0; i < FileCount; ++i) {
        const QString path = m_folder.filePath(nameOf(i));
        if (TestFiles::read(path) != m_originals[i]) {
            TestFiles::write(path, m_originals[i]);
        }
    }
}

std::unique_ptr<QProcess> TestMultiKilled::startRun(bool encrypt)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QStringLiteral(BATCH_RUN_CHILD),
                 {m_folder.path(), QString::fromLatin1(m_key), encrypt ? "encrypt" : "decrypt"});
    if (!child->waitForStarted() || !child->waitForReadyRead(20000)) {
        return nullptr;
    }
    return child;
}

void TestMultiKilled::everyFileIsWholeAfterAKill()
{
    // One whole run, unkilled, to know how long a run takes here.
    QElapsedTimer clock;
    std::unique_ptr<QProcess> whole = startRun(true);
    QVERIFY(whole);
    clock.start();
    QVERIFY(whole->waitForFinished(60000));
    const qint64 runTime = clock.elapsed();
    QCOMPARE(whole->exitCode(), 0);
    for (int i = 0; i < FileCount; ++i) {
        QCOMPARE(TestFiles::read(m_folder.filePath(nameOf(i))), EncryptText(m_originals[i], m_key));
    }

    QRandomGenerator random(11);
    int cutShort = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        restore();
        const bool encrypt = kill % 2 == 0;
        std::unique_ptr<QProcess> child = startRun(encrypt);
        QVERIFY(child);
        QThread::usleep(random.bounded(quint32(runTime * 1000 + 1)));
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        int converted = 0;
        for (int i = 0; i < FileCount; ++i) {
            const QByteArray now = TestFiles::read(m_folder.filePath(nameOf(i)));
            const QByteArray conversion
                = encrypt ? EncryptText(m_originals[i], m_key) : DecryptText(m_originals[i], m_key);
            QVERIFY2(now == m_originals[i] || now == conversion,
                     qPrintable(QStringLiteral("kill %1: %2 is neither").arg(kill).arg(nameOf(i))));
            converted += now == conversion ? 1 : 0;
        }
        cutShort += converted > 0 && converted < FileCount ? 1 : 0;
    }
    // What a kill in the middle of a replacement leaves never lists as a text file.
    QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), FileCount);
    const qsizetype leftovers = TestFiles::names(m_folder.path()).size() - FileCount;
    qInfo("run time %lld ms; %d of %d kills landed between the first and the last file; %lld files left beside",
          runTime,
          cutShort,
          Kills,
          leftovers);
    // Enough kills must land inside a run, or the test shows nothing; on a busy
    // machine a run's length varies, so not every kill can be counted on.
    QVERIFY(cutShort >= Kills / 4);
}

QTEST_GUILESS_MAIN(TestMultiKilled)
#include "TestMultiKilled.moc"
