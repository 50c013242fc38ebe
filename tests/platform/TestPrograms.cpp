/*
 * Checks how programs and documents are started: quoting a program path into a command line and
 * splitting it again, turning registry paths into local ones, starting real scripts, and handing
 * targets to the desktop. The start tests write small scripts into a temporary folder and watch
 * for the files these leave behind, since a started program reports nothing back. The shell test
 * catches URLs in a handler, so nothing opens on screen. The last test installs a partial set of
 * services and looks at what fills the gaps.
 */
#include "platform/CommandLine.h"
#include "platform/ProgramStarter.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "tests/support/Scripts.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of the helper.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the URLs that the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLineGivesTheProgramBack_data();
    void commandLineGivesTheProgramBack();
    void registryPathsPartFoldersByBackslash();
    void startsWithoutWaiting();
    void splitsArgumentsAsAShellWould();
    void failsWhenNothingCanStart_data();
    void failsWhenNothingCanStart();
    void shellHandsTheTargetToTheDesktop();
    void desktopServicesStandInForThoseNotInstalled();
};

// The quoted column tells whether the command line must begin with a quote: blanks, tabs, quotes
// and bytes that are not UTF-8 call for it, other non-ASCII letters do not.
void TestPrograms::commandLineGivesTheProgramBack_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<bool>("quoted");
    QTest::newRow("plain") << QByteArray("/usr/bin/hardinfo") << false;
    QTest::newRow("blanks") << QByteArray("/opt/system tools/viewer") << true;
    QTest::newRow("tab") << QByteArray("/opt/a\tb") << true;
    QTest::newRow("quotes") << QByteArray("/opt/say \"hi\"/viewer") << true;
    QTest::newRow("three quotes") << QByteArray("/opt/\"\"\"/viewer") << true;
    QTest::newRow("non-ASCII") << QByteArray("/opt/Übersicht/viewer") << false;
    // A no-break space is no blank of the command line's.
    QTest::newRow("no-break space") << QByteArray("/opt/a\u00a0b") << false;
    // The literal is split after \xdc because the b and e that follow are hex digits and would be
    // read as part of the escape.
    QTest::newRow("not UTF-8") << QByteArray("/opt/\xdc"
                                             "bersicht \xff/viewer")
                               << true;
}

void TestPrograms::commandLineGivesTheProgramBack()
{
    QFETCH(QByteArray, program);
    QFETCH(bool, quoted);
    const QByteArray commandLine = CommandLineOf(program);
    QCOMPARE(commandLine.startsWith('"'), quoted);
    // The list must hold exactly one entry, equal byte for byte, so a path with blanks may not
    // fall apart into several arguments.
    QCOMPARE(SplitCommandLine(commandLine), QList<QByteArray>{program});
}

void TestPrograms::registryPathsPartFoldersByBackslash()
{
    // Separators may be mixed: the slash stays and only the backslash is turned.
    QCOMPARE(LocalPath("/opt/msinfo\\MSINFO32.EXE"), QStringLiteral("/opt/msinfo/MSINFO32.EXE"));
    QCOMPARE(LocalPath("C:\\Program Files\\MSINFO32.EXE"), QStringLiteral("C:/Program Files/MSINFO32.EXE"));
    QCOMPARE(LocalPath(QFile::encodeName("/opt/Übersicht")), QStringLiteral("/opt/Übersicht"));
}

void TestPrograms::startsWithoutWaiting()
{
    QTemporaryDir folder;
    const QString marker = folder.filePath("marker");
    const QString viewer = folder.filePath("viewer");
    QVERIFY(WriteScript(viewer, "sleep 2; touch \"$1\""));
    DesktopProgramStarter starter;
    QElapsedTimer clock;
    clock.start();
    // The script sleeps two seconds before it touches the marker. A start that waited for its end
    // would find the marker present and the clock past 2000 ms.
    QVERIFY(starter.StartProgram(CommandLineOf(viewer) + ' ' + QFile::encodeName(marker)));
    // Still running: the start did not wait for the program to end.
    QVERIFY(!QFile::exists(marker));
    QVERIFY(clock.elapsed() < 2000);
    // The wait shows that the program did run, and keeps the temporary folder, which is removed on
    // return, until the script has used it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
}

void TestPrograms::splitsArgumentsAsAShellWould()
{
    QTemporaryDir folder;
    const QString output = folder.filePath("arguments");
    const QString lister = folder.filePath("list");
    // The .done file is touched after the loop's output is complete. Waiting for the output file
    // itself could read it half written.
    QVERIFY(WriteScript(lister, "for a in \"$@\"; do echo \"$a\"; done > \"$OUT\"; touch \"$OUT.done\""));
    // The path travels in the environment, so that the arguments are only those under test. It
    // must be set before the start, for the script to inherit it.
    qputenv("OUT", QFile::encodeName(output));
    DesktopProgramStarter starter;
    // No shell runs: $HOME and the ';' reach the program as they are.
    QVERIFY(starter.StartProgram(CommandLineOf(lister) + " \"two words\" plain $HOME ';'"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output + ".done"), 10000);
    // Double quotes group and vanish, so two words is one argument, while single quotes are
    // ordinary characters and stay around the semicolon.
    QCOMPARE(readAll(output), QByteArray("two words\nplain\n$HOME\n';'\n"));
}

void TestPrograms::failsWhenNothingCanStart_data()
{
    QTest::addColumn<QByteArray>("commandLine");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks only") << QByteArray("   ");
    QTest::newRow("missing program") << QByteArray("/nonexistent/viewer --all");
    // A folder exists and may carry the execute bit, so neither of these is enough to count as a
    // program.
    QTest::newRow("folder") << QByteArray("/tmp");
    QTest::newRow("name on no folder of PATH") << QByteArray("scrivlock-test-no-such-program");
}

void TestPrograms::failsWhenNothingCanStart()
{
    QFETCH(QByteArray, commandLine);
    DesktopProgramStarter starter;
    QVERIFY(!starter.StartProgram(commandLine));
}

void TestPrograms::shellHandsTheTargetToTheDesktop()
{
    UrlCatcher catcher;
    // Qt calls the handler by its name, which is why open must be a slot of a class with Q_OBJECT.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    DesktopShell shell;
    shell.OpenDocument("https://www.marrowby.example/path?q=1", nullptr);
    // A relative path counts from the root folder.
    shell.OpenDocument("tmp", nullptr);
    // The handlers point at the catcher on this stack frame, so they are taken out before it goes.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl("https://www.marrowby.example/path?q=1"), QUrl::fromLocalFile("/tmp")}));
}

void TestPrograms::desktopServicesStandInForThoseNotInstalled()
{
    DesktopProgramStarter programs;
    // Only the program starter is given. The three null entries must come back from Services() as
    // the desktop's own registry, shell and volume source.
    InstallServices({nullptr, &programs, nullptr, nullptr});
    const PlatformServices& services = Services();
    QCOMPARE(services.programs, &programs);
    QVERIFY(dynamic_cast<DesktopRegistry*>(services.registry));
    QVERIFY(dynamic_cast<DesktopShell*>(services.shell));
    QVERIFY(dynamic_cast<DesktopVolumeSource*>(services.volumes));
    // programs ends with this function, so the set that points to it is replaced first.
    InstallServices({});
}

QTEST_MAIN(TestPrograms)
#include "TestPrograms.moc"
