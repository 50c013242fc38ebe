#include "cipher/Cipher.h"
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int FileCount = 200;
// Rounds in which the two runs overlapped, which are the ones that show
// anything, and the most rounds tried to get them.
constexpr int Overlapping = 12;
constexpr int MostRounds = 40;

QString nameOf(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

// What one program said of its run.
struct Said
{
    qint64 start = 0;
    qint64 end = 0;
    QStringList boxes;
};

Said parse(const QByteArray& output)
{
    Said said;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("start ")) {
            said.start = line.mid(6).toLongLong();
        } else if (line.startsWith("end ")) {
            said.end = line.mid(4).toLongLong();
        } else if (line.startsWith("box: ")) {
            said.boxes.append(QString::fromUtf8(line.mid(5)));
        }
    }
    return said;
}

} // namespace

// Two instances of the program convert one folder, started together, again
// and again: every file is enciphered exactly once, and the run that came
// second says why it converted nothing.
class TestMultiTogether : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoProgramsConvertEachFileOnce();
};

void TestMultiTogether::twoProgramsConvertEachFileOnce()
{
    QTemporaryDir folder;
    QRandomGenerator random(5);
    QList<QByteArray> originals;
    for (int i = 0; i < FileCount; ++i) {
        originals.append(TestFiles::randomBytes(1 + random.bounded(16 * 1024), i + 1));
    }
    const Key key = "together";
    const QString refusal = folder.path()
        + QStringLiteral(": Another batch run is converting the files of this folder; this run converted nothing");
    int overlapping = 0;
    int round = 0;
    for (; overlapping < Overlapping && round < MostRounds; ++round) {
        for (int i = 0; i < FileCount; ++i) {
            TestFiles::write(folder.filePath(nameOf(i)), originals[i]);
        }
        std::unique_ptr<QProcess> programs[2];
        for (auto& program : programs) {
            program = std::make_unique<QProcess>();
            program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program->start(QStringLiteral(BATCH_RUN_CHILD),
                           {folder.path(), QString::fromLatin1(key), QStringLiteral("encrypt"), "together"});
            QVERIFY(program->waitForStarted());
        }
        // Both ready, then both told to go at once.
        QByteArray output[2];
        for (int p = 0; p < 2; ++p) {
            while (!output[p].contains("running\n")) {
                QVERIFY(programs[p]->waitForReadyRead(60000));
                output[p] += programs[p]->readAll();
            }
        }
        for (auto& program : programs) {
            program->write("go\n");
        }
        for (auto& program : programs) {
            QVERIFY(program->waitForBytesWritten(10000));
        }
        Said said[2];
        for (int p = 0; p < 2; ++p) {
            QVERIFY(programs[p]->waitForFinished(120000));
            QCOMPARE(programs[p]->exitCode(), 0);
            output[p] += programs[p]->readAll();
            said[p] = parse(output[p]);
            QVERIFY(said[p].start > 0 && said[p].end >= said[p].start);
        }
        // Runs one after the other are two runs, each converting every file.
        if (std::max(said[0].start, said[1].start) >= std::min(said[0].end, said[1].end)) {
            continue;
        }
        ++overlapping;
        const int refused = said[0].boxes == QStringList{refusal} ? 0 : 1;
        QVERIFY2(said[refused].boxes == QStringList{refusal},
                 qPrintable(said[refused].boxes.join(QLatin1Char('|')) + " / "
                            + said[1 - refused].boxes.join(QLatin1Char('|'))));
        QVERIFY(said[1 - refused].boxes.isEmpty());
        for (int i = 0; i < FileCount; ++i) {
            QVERIFY2(TestFiles::read(folder.filePath(nameOf(i))) == EncryptText(originals[i], key),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(nameOf(i))));
        }
    }
    qInfo("%d of %d rounds overlapped", overlapping, round);
    QCOMPARE(overlapping, Overlapping);
}

QTEST_GUILESS_MAIN(TestMultiTogether)
#include "TestMultiTogether.moc"
