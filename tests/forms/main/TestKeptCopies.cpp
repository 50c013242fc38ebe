#include "forms/main/Program.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Each start runs in a process of its own, as the program's start makes the application.
QByteArray start(const QString& state)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", state);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {"--start"});
    if (!program.waitForFinished(60000) || program.exitCode() != 0) {
        return "<the start failed>";
    }
    return program.readAllStandardOutput();
}

// The program's start, which prints each box it shows once the first events
// after its window are handled, and then ends.
int startAndTell(int argc, char** argv)
{
    std::unique_ptr<ModalAnswerer> answerer;
    std::function<void()> tell = [&] {
        if (QApplication::activeModalWidget()) {
            QTimer::singleShot(10, qApp, tell);
            return;
        }
        for (const ModalAnswerer::Box& box : answerer->boxes()) {
            std::printf("%s|%d|%s|%s\n",
                        qPrintable(box.title),
                        int(box.icon),
                        qPrintable(box.buttons.join(',')),
                        qPrintable(box.text));
        }
        QApplication::quit();
    };
    return RunProgram(argc, argv, [&](QWidget&) {
        answerer = std::make_unique<ModalAnswerer>();
        // After the events that the window's showing posts.
        QTimer::singleShot(0, qApp, [&] { QTimer::singleShot(0, qApp, tell); });
    });
}

} // namespace

class TestKeptCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptCopiesAreMentionedOnce();
};

void TestKeptCopies::keptCopiesAreMentionedOnce()
{
    QTemporaryDir state;
    QTemporaryDir files;
    const QString records = state.filePath("scrivlock/recovery");
    QVERIFY(QDir().mkpath(records));
    QVERIFY(QFile::setPermissions(state.filePath("scrivlock"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(records, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto record
        = [&](const QString& name, const QByteArray& content) { TestFiles::write(records + '/' + name, content); };
    // A copy in the folder of copies, and one beside its file.
    record("1000-1-aaaaaaaa.path", QFile::encodeName(files.filePath("notes.txt")) + '\n');
    record("1000-1-aaaaaaaa", "former notes");
    record("2000-1-bbbbbbbb.path", QFile::encodeName(files.filePath("my.key")) + '\n');
    record("2000-1-bbbbbbbb.copy", QFile::encodeName(files.filePath(".scrivlock-bbbbbbbb")) + '\n');
    TestFiles::write(files.filePath(".scrivlock-bbbbbbbb"), "former key");
    // Not kept: a copy whose write is still under way, and a record whose copy is gone.
    record("3000-2-cccccccc.path", QFile::encodeName(files.filePath("busy.txt")) + '\n');
    record("3000-2-cccccccc", "being written");
    record("4000-3-dddddddd.path", QFile::encodeName(files.filePath("gone.txt")) + '\n');
    const int busy = ::open(QFile::encodeName(records + "/3000-2-cccccccc.path").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(busy >= 0 && ::flock(busy, LOCK_EX) == 0);

    const QByteArray box
        = "Scrivlock|0|OK|Writing these files was cut short, and the former content of each was kept:\n\n"
        + QFile::encodeName(files.filePath("notes.txt")) + "\n    in " + QFile::encodeName(records)
        + "/1000-1-aaaaaaaa\n" + QFile::encodeName(files.filePath("my.key")) + "\n    in "
        + QFile::encodeName(files.filePath(".scrivlock-bbbbbbbb")) + "\n\nTo put one back, copy it over its file.\n";
    QCOMPARE(start(state.path()), box);
    // Once: the next start says nothing of them, nor of anything else.
    QCOMPARE(start(state.path()), QByteArray());
    ::close(busy);
    // The write that went on has left its copy since: it is mentioned now.
    QVERIFY(start(state.path()).contains(QFile::encodeName(files.filePath("busy.txt"))));
    QCOMPARE(TestFiles::read(files.filePath(".scrivlock-bbbbbbbb")), QByteArray("former key"));
}

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--start") == 0) {
        return startAndTell(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestKeptCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestKeptCopies.moc"
