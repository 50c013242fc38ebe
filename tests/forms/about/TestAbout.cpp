/*
 * Drives the About dialog the way a user would and compares its look, its keys and its System Info
 * button with fixed expectations. Before each test, init builds the platform doubles, then the
 * dialog, then the helper that answers message boxes. A test fills the fake registry and the list
 * of startable programs first, shows the dialog, clicks or types, and then reads back what the
 * doubles recorded. The last two tests swap some doubles for the desktop's own services, so a real
 * process starts there.
 */
#include "appearance/ProgramIcon.h"
#include "core/Product.h"
#include "forms/about/WebPage.h"
#include "forms/about/frmAbout.h"
#include "forms/main/Crypt.h"
#include "platform/CommandLine.h"
#include "platform/DesktopRegistry.h"
#include "tests/support/Accessible.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/Scripts.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// The key that System Info turns to second; its MSINFO value names a folder.
const QByteArray FolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
// Stands in the tables for a path that is not known until systemInfo() has made its temporary
// folder.
const QByteArray FileMark = "<file>";
const auto Unavailable = QStringLiteral("System Information Is Unavailable At This Time");

// An inch has 1440 twips, so at 96 dpi a pixel is 15 twips and 5730 twips become 382 pixels.
int twipsX(const QWidget* widget, double twips)
{
    return qRound(twips * widget->logicalDpiX() / 1440);
}

int twipsY(const QWidget* widget, double twips)
{
    return qRound(twips * widget->logicalDpiY() / 1440);
}

// A viewer that leaves a mark two seconds after it starts.
bool writeViewer(const QString& path)
{
    return WriteScript(path, "sleep 2; touch \"$1\"");
}

} // namespace

// Qt Test runs the private slots as tests, feeding each one that has a _data slot row by row. init
// and cleanup run around every row, so no row sees calls or boxes recorded by an earlier one.
class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void hasItsCaptionBorderAndPlace();
    void namesTheApplicationsVersion();
    void namesEveryControl();
    void controls_data();
    void controls();
    void iconFollowsTheProgram();
    void keysClose_data();
    void keysClose();
    void altSRunsSystemInfo();
    void openedFromTheMainWindowBlocksIt();
    void visitHandsTheAddressToTheDesktop();
    void systemInfo_data();
    void systemInfo();
    void systemInfoStartsTheViewerWithoutWaiting();
    void systemInfoFindsTheViewerInAFolderNamedByItsBytes();

private:
    void showDialog();
    QPushButton* button(const char* name) const;

    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<frmAbout> m_dialog;
    // Replaced by init along with the dialog it is given, so use it only between init and cleanup.
    ModalAnswerer* m_boxes = nullptr;
};

// Also called by namesTheApplicationsVersion to put the version back after changing it.
void TestAbout::initTestCase()
{
    // As the program does at start.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ApplicationVersion));
}

void TestAbout::init()
{
    m_services = std::make_unique<TestServices>();
    m_dialog = std::make_unique<frmAbout>();
    m_boxes = new ModalAnswerer(m_dialog.get());
}

// The reverse of init: the dialog goes while the services still exist.
void TestAbout::cleanup()
{
    m_dialog.reset();
    m_services.reset();
}

// Waits until the window is active, not just visible, because QApplication::focusWidget() is null
// without an active window and the key tests send their keys there.
void TestAbout::showDialog()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QApplication::setActiveWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

// Finds a button by object name and gives null for an unknown one. The callers use the result
// unchecked, so a renamed button must be renamed here too.
QPushButton* TestAbout::button(const char* name) const
{
    return m_dialog->findChild<QPushButton*>(QLatin1String(name));
}

void TestAbout::hasItsCaptionBorderAndPlace()
{
    frmAbout& dialog = *m_dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Scrivlock 1.0"));
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The mask strips the hint bits, leaving the bare window type to compare.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    const QSize client(twipsX(&dialog, 5730), twipsY(&dialog, 2610));
    // Equal minimum and maximum sizes keep the dialog from being resized; at 96 dpi both are 382 x
    // 174 pixels.
    QCOMPARE(dialog.minimumSize(), client);
    QCOMPARE(dialog.maximumSize(), client);
    showDialog();
    // The client area stands at its stored place, not centred.
    const QPoint corner = dialog.screen()->geometry().topLeft() + QPoint(twipsX(&dialog, 2340), twipsY(&dialog, 1935));
    // geometry() leaves out the window frame, so this compares the client area. At 96 dpi its
    // corner lies 156 pixels right of and 129 below the screen's corner.
    QCOMPARE(dialog.geometry(), QRect(corner, client));
}

void TestAbout::namesTheApplicationsVersion()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("9.9"));
    // A failing QCOMPARE returns at once, so a guard restores the version; the other tests expect
    // 1.0.
    const auto restore = qScopeGuard([this] { initTestCase(); });
    // A second dialog is needed because init built m_dialog before the version changed.
    frmAbout dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Scrivlock 9.9"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Scrivlock 9.9"));
}

void TestAbout::namesEveryControl()
{
    using enum QAccessible::Role;
    CompareFacts(m_dialog.get(),
                 {
                     {"frmAbout", {Dialog, "About Scrivlock 1.0", ""}},
                     {"picIcon", {NoRole, "Scrivlock icon", ""}},
                     {"lblTitle", {StaticText, "Scrivlock 1.0", ""}},
                     {"lblVersion", {StaticText, "Marrowby Designs, 2026", ""}},
                     {"lblDescription", {StaticText, QString::fromLatin1(ProductDescription), ""}},
                     {"Command1", {Button, "Visit Marrowby Designs", "Opens the maker's web page in the browser."}},
                     // The access letter is no part of the name.
                     {"cmdSysInfo", {Button, "System Info...", "Starts the system information viewer."}},
                     {"cmdOK", {Button, "OK", ""}},
                 });
}

// The rectangles are x, y, width and height in twips, relative to the dialog, and the texts keep
// the "&" that marks an access letter.
void TestAbout::controls_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    // False only skips the colour check; it does not demand another colour.
    QTest::addColumn<bool>("black");
    QTest::newRow("lblTitle") << QByteArray("lblTitle") << "Scrivlock 1.0" << QRect(1050, 240, 3885, 480) << true;
    QTest::newRow("lblVersion") << QByteArray("lblVersion") << "Marrowby Designs, 2026" << QRect(1050, 780, 3885, 225)
                                << false;
    QTest::newRow("lblDescription")
        << QByteArray("lblDescription")
        << "Scrivlock is a text encryption program. With this program, you can encrypt text files, of almost any "
           "size. You also have the option of encrypting an entire directory of text files at one time."
        << QRect(1050, 1125, 3885, 810) << true;
    QTest::newRow("Command1") << QByteArray("Command1") << "Visit Marrowby Designs" << QRect(480, 2160, 1935, 375)
                              << false;
    QTest::newRow("cmdSysInfo") << QByteArray("cmdSysInfo") << "&System Info..." << QRect(2520, 2160, 1245, 345)
                                << false;
    QTest::newRow("cmdOK") << QByteArray("cmdOK") << "OK" << QRect(3840, 2160, 1260, 345) << false;
}

void TestAbout::controls()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(bool, black);
    auto* control = m_dialog->findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY(control);
    // A control that is not a label is taken for a push button, so each row must name one of these
    // two kinds.
    const QString shown = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                         : qobject_cast<QPushButton*>(control)->text();
    QCOMPARE(shown, text);
    // Each number is rounded by itself, the width and not the right edge. At 96 dpi lblTitle's
    // 1050, 240, 3885, 480 become 70, 16, 259, 32.
    const QRect pixels(twipsX(control, twips.x()),
                       twipsY(control, twips.y()),
                       twipsX(control, twips.width()),
                       twipsY(control, twips.height()));
    QCOMPARE(control->geometry(), pixels);
    if (black) {
        QCOMPARE(control->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    QCOMPARE(button("cmdOK")->isDefault(), true);
    QCOMPARE(button("cmdSysInfo")->isDefault(), false);
}

void TestAbout::iconFollowsTheProgram()
{
    const frmAbout dialog;
    auto* icon = dialog.findChild<QLabel*>(QStringLiteral("picIcon"));
    QVERIFY(icon);
    // The picture box sizes itself to the program's 32 x 32 icon at its place.
    QCOMPARE(icon->geometry(), QRect(twipsX(icon, 240), twipsY(icon, 240), 32, 32));
    // Both images are brought to one format without alpha, so that only the colours decide and not
    // how each pixmap happens to be stored.
    QCOMPARE(icon->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             ProgramIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32));
}

void TestAbout::keysClose_data()
{
    QTest::addColumn<int>("key");
    // Key_Enter is the key on the numeric pad and Key_Return the one on the main keyboard; Qt
    // reports them as different keys, so both need a row.
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestAbout::keysClose()
{
    QFETCH(int, key);
    showDialog();
    // OK must hold the focus as the dialog opens, or the key below would go to another control.
    QCOMPARE(QApplication::focusWidget(), button("cmdOK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_VERIFY(!m_dialog->isVisible());
    // No box and no command line: the key closed the dialog without setting off System Info.
    QVERIFY(m_boxes->boxes().isEmpty());
    QVERIFY(m_services->programs.commandLines.isEmpty());
}

// With nothing put into the registry, System Info finds no viewer and shows its box. That box is
// the proof that Alt+S reached the button.
void TestAbout::altSRunsSystemInfo()
{
    showDialog();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(m_boxes->texts(), QStringList{Unavailable});
    QVERIFY(m_dialog->isVisible());
}

void TestAbout::openedFromTheMainWindowBlocksIt()
{
    Crypt window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* key = window.findChild<KeyField*>(QStringLiteral("Text1"));
    key->setFocus();
    // Sent to the window and not to the field, so the key takes the route of real typing, where an
    // open modal dialog can block it.
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    QCOMPARE(key->content(), Key("a"));

    ModalAnswerer answerer;
    bool shown = false;
    // trigger() below does not return while the dialog is open, so the checks for that time are
    // registered beforehand. The result is kept in a flag because a QVERIFY in here would leave
    // only the lambda. Escape closes the dialog and lets trigger() return.
    answerer.onNext([&](QWidget* modal) {
        shown = qobject_cast<frmAbout*>(modal) && modal->parentWidget() == &window && modal->isVisible();
        // Typing into the main window does not reach it while the dialog is open.
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    });
    window.findChild<QAction*>(QStringLiteral("sAbout"))->trigger();
    // The command returned only once the dialog had closed.
    QVERIFY(shown);
    QVERIFY(!QApplication::activeModalWidget());
    // The dialog must be destroyed and not merely hidden, or each opening would add another child
    // to the window.
    QVERIFY(window.findChildren<frmAbout*>().isEmpty());
    // Still "a": the B typed meanwhile was dropped, not held back until the dialog closed. The C
    // below then shows that the window takes keys again.
    QCOMPARE(key->content(), Key("a"));
    QTest::keyClick(window.windowHandle(), Qt::Key_C);
    QCOMPARE(key->content(), Key("ac"));
}

void TestAbout::visitHandsTheAddressToTheDesktop()
{
    showDialog();
    button("Command1")->click();
    QCOMPARE(m_services->shell.targets, QStringList{QString::fromUtf8(WebPageAddress)});
    // windowHandle() is null until the native window exists, so the dialog has to be shown before
    // the click.
    QCOMPARE(m_services->shell.owners.constFirst(), m_dialog->windowHandle());
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_boxes->boxes().isEmpty());
}

// The rows fix the order of the search. A PATH value that can be read settles the matter, even
// when its program will not start. Only when PATH is absent, too long or refused does the MSINFO
// folder get its turn, and then only if it holds MSINFO32.EXE as a file.
void TestAbout::systemInfo_data()
{
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<Registry::Type>("pathType");
    QTest::addColumn<QByteArray>("pathData");
    // The rights that the fake grants on the PATH key; used only when hasPath is true.
    QTest::addColumn<Registry::Access>("pathGranted");
    QTest::addColumn<bool>("hasFolder");
    QTest::addColumn<QByteArray>("folderHolds"); // "file", "folder" or nothing
    QTest::addColumn<QStringList>("installed"); // "<file>" stands for the folder's MSINFO32.EXE
    QTest::addColumn<QList<QByteArray>>("started"); // the command lines asked for
    QTest::addColumn<bool>("box");
    // 1 when the PATH key settled the matter, 2 when the folder's key was tried as well.
    QTest::addColumn<int>("keysOpened");

    // The closing NUL is part of the stored data, and the expected command lines come without it.
    const QByteArray viewer = QByteArray("/usr/bin/hardinfo") + '\0';
    const Registry::Type string = Registry::String;
    const Registry::Access all = Registry::AllAccess;
    // Programs the fake starter can start. Listing both shows that the choice came from the
    // registry and not from what is installed.
    const QStringList both{"/usr/bin/hardinfo", FileMark};
    using Lines = QList<QByteArray>;

    QTest::newRow("both values: PATH wins") << true << string << viewer << all << true << QByteArray("file") << both
                                            << Lines{"/usr/bin/hardinfo"} << false << 1;
    // The quotes keep the blank inside the program's path. The whole line is handed on unchanged,
    // while the installed list holds just the program.
    QTest::newRow("PATH with arguments") << true << string << QByteArray("\"/opt/sys info/viewer\" --summary") + '\0'
                                         << all << false << QByteArray() << QStringList{"/opt/sys info/viewer"}
                                         << Lines{"\"/opt/sys info/viewer\" --summary"} << false << 1;
    // The start fails and the box appears, though the file in the MSINFO folder could have been
    // started: a failed start does not lead to the second key.
    QTest::newRow("PATH names a missing program")
        << true << string << QByteArray("/nonexistent/viewer") + '\0' << all << true << QByteArray("file") << both
        << Lines{"/nonexistent/viewer"} << true << 1;
    QTest::newRow("MSINFO folder holds the file") << false << string << QByteArray() << all << true
                                                  << QByteArray("file") << both << Lines{FileMark} << false << 2;
    QTest::newRow("MSINFO folder without the file")
        << false << string << QByteArray() << all << true << QByteArray() << both << Lines{} << true << 2;
    QTest::newRow("MSINFO32.EXE is a folder")
        << false << string << QByteArray() << all << true << QByteArray("folder") << both << Lines{} << true << 2;
    // The file exists, so its start is asked for, but an empty installed list makes it fail.
    QTest::newRow("the file cannot start") << false << string << QByteArray() << all << true << QByteArray("file")
                                           << QStringList{} << Lines{FileMark} << true << 2;
    QTest::newRow("neither value") << false << string << QByteArray() << all << false << QByteArray() << both << Lines{}
                                   << true << 2;
    // One byte above the 1024 that are read. The value is treated like a missing one, so the
    // folder is used.
    QTest::newRow("PATH of 1025 bytes counts as absent") << true << string << QByteArray(1025, 'x') << all << true
                                                         << QByteArray("file") << both << Lines{FileMark} << false << 2;
    QTest::newRow("PATH of 1024 bytes is read")
        << true << string << QByteArray(1024, 'x') << all << true << QByteArray("file") << QStringList{}
        << Lines{QByteArray(1024, 'x')} << true << 1;
    // GetKeyValue throws for a value of no bytes. That ends the search with the box, before any
    // command line is asked for and before the second key is opened.
    QTest::newRow("empty PATH: the second value is not looked at")
        << true << string << QByteArray() << all << true << QByteArray("file") << both << Lines{} << true << 1;
    // GetKeyValue reports success for this type but leaves the caller's text as it was, here
    // empty. So one empty command line is asked for, which is Lines{""} and not the Lines{} of no
    // request.
    QTest::newRow("PATH of another type leaves the path empty")
        << true << Registry::Type(Registry::ExpandString) << viewer << all << true << QByteArray("file") << both
        << Lines{""} << true << 1;
    // Reading alone is not enough, as the open also asks for rights to write; the refusal leads on
    // to the folder.
    QTest::newRow("PATH refused for want of write rights")
        << true << string << viewer << Registry::Access(Registry::Read) << true << QByteArray("file") << both
        << Lines{FileMark} << false << 2;
}

void TestAbout::systemInfo()
{
    QFETCH(bool, hasPath);
    QFETCH(Registry::Type, pathType);
    QFETCH(QByteArray, pathData);
    QFETCH(Registry::Access, pathGranted);
    QFETCH(bool, hasFolder);
    QFETCH(QByteArray, folderHolds);
    QFETCH(QStringList, installed);
    QFETCH(QList<QByteArray>, started);
    QFETCH(bool, box);
    QFETCH(int, keysOpened);

    // A folder with a blank in its name, as "Program Files" has.
    QTemporaryDir root;
    const QString folder = root.filePath("Shared Tools");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/MSINFO32.EXE";
    if (folderHolds == "file") {
        QVERIFY(writeViewer(file));
    } else if (folderHolds == "folder") {
        QVERIFY(QDir().mkpath(file));
    }
    FakeRegistry& registry = m_services->registry;
    if (hasPath) {
        registry.setValue(Registry::LocalMachine, SysInfoKeyName, SysInfoValueName, pathType, pathData);
        registry.setGrantedAccess(Registry::LocalMachine, SysInfoKeyName, pathGranted);
    }
    if (hasFolder) {
        // The name is stored as the file system's own bytes with a closing NUL, like the PATH
        // strings above.
        registry.setValue(
            Registry::LocalMachine, FolderKey, "MSINFO", Registry::String, QFile::encodeName(folder) + '\0');
    }
    // replaceInStrings changes the list in place. The installed list takes the bare path.
    m_services->programs.installed = installed.replaceInStrings(FileMark, file);
    // The expected lines take the path as CommandLineOf writes it, since the folder's name has a
    // blank in it.
    for (QByteArray& line : started) {
        line.replace(FileMark, CommandLineOf(file));
    }

    showDialog();
    // click() returns only after the handler has ended and a box, if one came up, has been
    // answered, so the results can be read at once.
    button("cmdSysInfo")->click();

    // The whole list is compared, so a second start or a start in a row that expects none fails
    // here.
    QCOMPARE(m_services->programs.commandLines, started);
    // Refused and missing keys count too: the row with neither value expects 2.
    QCOMPARE(registry.opened.size(), keysOpened);
    QCOMPARE(registry.opened.constFirst(), QByteArray(SysInfoKeyName));
    if (keysOpened == 2) {
        QCOMPARE(registry.opened.constLast(), FolderKey);
    }
    // Holds for each row, including those where the open is refused or the value is empty.
    QCOMPARE(registry.openKeyCount(), 0);
    if (box) {
        QCOMPARE(m_boxes->boxes().size(), 1);
        const ModalAnswerer::Box shown = m_boxes->boxes().constFirst();
        QCOMPARE(shown.title, QStringLiteral("Scrivlock"));
        QCOMPARE(shown.text, Unavailable);
        QCOMPARE(shown.icon, QMessageBox::NoIcon);
        QCOMPARE(shown.buttons, QStringList{QStringLiteral("OK")});
    } else {
        QVERIFY(m_boxes->boxes().isEmpty());
    }
    // The dialog stays open either way.
    QVERIFY(m_dialog->isVisible());
}

void TestAbout::systemInfoStartsTheViewerWithoutWaiting()
{
    QTemporaryDir folder;
    const QString viewer = folder.filePath("hardinfo");
    const QString marker = folder.filePath("started");
    QVERIFY(writeViewer(viewer));
    // The mark's path follows the program as its first argument, which the script from writeViewer
    // receives as $1.
    m_services->registry.setValue(Registry::LocalMachine,
                                  SysInfoKeyName,
                                  SysInfoValueName,
                                  Registry::String,
                                  CommandLineOf(viewer) + ' ' + QFile::encodeName(marker) + '\0');
    // The real starter takes the place of the fake one; the registry, shell and volumes stay
    // doubles.
    DesktopProgramStarter programs;
    InstallServices({&m_services->registry, &programs, &m_services->shell, &m_services->volumes});

    showDialog();
    QElapsedTimer clock;
    clock.start();
    button("cmdSysInfo")->click();
    // The viewer sleeps two seconds before it leaves its mark: the click came back first.
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!QFile::exists(marker));
    // Shows that the viewer did run, and also keeps the temporary folder in place until the script
    // has written into it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QVERIFY(m_boxes->boxes().isEmpty());
    QVERIFY(m_dialog->isVisible());
}

// The desktop's own registry and starter, with a folder on PATH whose name is
// not valid UTF-8 holding the first viewer that they look for.
void TestAbout::systemInfoFindsTheViewerInAFolderNamedByItsBytes()
{
    QTemporaryDir root;
    // In UTF-8 the byte e4 must be followed by continuation bytes, which "t" is not, and ff does
    // not occur at all.
    const QByteArray folder = QFile::encodeName(root.path()) + "/Ger\xe4te \xff";
    // Makes sure the name really suffers from a trip through QString, where invalid bytes become
    // replacement characters. Otherwise the test would pass without proving anything about raw
    // bytes.
    QVERIFY(QString::fromUtf8(folder).toUtf8() != folder);
    // Called directly with bytes, because QDir takes a QString and could not name this folder.
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const QString script = root.filePath("script");
    QVERIFY(WriteScript(script, ": > \"$VIEWER_MARK\""));
    // WriteScript also takes a QString, so the script is written under a plain name and then moved
    // to its place by bytes.
    QVERIFY(std::rename(QFile::encodeName(script).constData(), (folder + "/hardinfo2").constData()) == 0);
    const QString marker = root.filePath("started");
    const QByteArray path = qgetenv("PATH");
    // Puts the environment back even when a check below returns early, as it belongs to the whole
    // test process.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        qunsetenv("VIEWER_MARK");
    });
    // In front, so that this folder is searched before the system's own; the old entries stay
    // usable behind it.
    qputenv("PATH", folder + ':' + path);
    // The started script inherits the environment and learns from it where to leave its mark, with
    // no need for an argument.
    qputenv("VIEWER_MARK", QFile::encodeName(marker));
    DesktopRegistry registry;
    DesktopProgramStarter programs;
    InstallServices({&registry, &programs, &m_services->shell, &m_services->volumes});

    showDialog();
    button("cmdSysInfo")->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QVERIFY(m_boxes->boxes().isEmpty());
}

QTEST_MAIN(TestAbout)
#include "TestAbout.moc"
