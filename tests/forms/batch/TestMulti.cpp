/*
 * Tests the batch window through its real controls, on real files, with a main window that
 * supplies the key. init() builds a fresh folder and both windows for each test, and cleanup()
 * takes them down. A click on Command1 or Command2 comes back when the run is over, so whatever is
 * to happen in mid-run must be planted before the click. whileConverting() does this with a timer
 * that fires from the run's event pumps, and m_boxes->onNext() with a handler for the next box.
 * After the click the tests compare the bytes on disk, the boxes shown and the labels.
 */
#include "appearance/Appearance.h"
#include "appearance/Twips.h"
#include "cipher/Cipher.h"
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "tests/support/Accessible.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/TestFiles.h"
#include "widgets/DriveList.h"
#include "widgets/FileList.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <climits>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The box of a run that stopped before its end.
QString stoppedEarly(int converted, int listed)
{
    return QStringLiteral("The run stopped before its end: %1 of the %2 listed files were converted, and the others "
                          "were left as they were.")
        .arg(converted)
        .arg(listed);
}

const auto HelpText = QStringLiteral(
    "This feature is used for encrypting or decrypting an entire directory of text files. (.TXT File Only). You can "
    "also choose to exclude large files. This will skip all files over 32768 bytes. This will also save conversion "
    "time.");

// Tells a file left alone from one replaced by a file with the same content, which comparing bytes
// cannot do. It gives 0 when stat fails, for instance for a missing file.
ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A change to the files, given the folder the run converts and one outside it.
using FolderChange = std::function<void(const QDir& folder, const QDir& outside)>;

// Gives the name as the bytes the system calls need. The table writes the odd name as the four
// characters \xFF, since a QString cannot carry the lone byte through encodeName(). The
// replacement after encoding turns those four characters into the single byte 0xFF.
QByteArray native(const QDir& dir, const QString& name)
{
    // The one name of the table that is not valid UTF-8.
    return QFile::encodeName(dir.filePath(name)).replace("\\xFF", "\xff");
}

// The target is stored as given, so a plain "a.txt" is looked up in the link's own folder. QVERIFY
// leaves only this helper when it fails: the test is marked as failed, but its caller runs on.
void makeLink(const QString& target, const QByteArray& link)
{
    QVERIFY(::symlink(QFile::encodeName(target).constData(), link.constData()) == 0);
}

void makeHardLink(const QByteArray& target, const QByteArray& link)
{
    QVERIFY(::link(target.constData(), link.constData()) == 0);
}

// Every entry below the folder, by its readable name: "link " followed by
// where it leads, or "file " followed by its content.
QMap<QString, QByteArray> snapshot(const QDir& base)
{
    QMap<QString, QByteArray> entries;
    // QDir::System also brings in links that lead nowhere and special files. Without
    // FollowSymlinks the iterator lists a link to a folder but does not go into it.
    QDirIterator all(base.path(), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        // readlink() fails on whatever is not a link, so a length of 0 or more marks one. It
        // writes no closing zero byte, hence the cut to length. Folders take the "file " branch
        // too, so their names are part of a snapshot.
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
        entries.insert(ReadableName(QFile::encodeName(base.relativeFilePath(path))),
                       length >= 0 ? "link " + target.left(length) : "file " + TestFiles::read(path));
    }
    return entries;
}

} // namespace

Q_DECLARE_METATYPE(FolderChange)

class TestMulti : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void hasTheWindowsLook();
    void namesEveryControl();
    void opensOneWindowAtATime();
    void startsAtTheCurrentFolder();
    void navigates();
    void convertsTheListedTextFiles();
    void reportsAFolderWithoutTextFiles();
    void excludesLargeFiles_data();
    void excludesLargeFiles();
    void skipsAHugeFileUnread();
    void leavesAnEmptyFileAlone();
    void reportsADeletedFileAndGoesOn();
    void reportsFilesItCouldNotConvert_data();
    void reportsFilesItCouldNotConvert();
    void showsTheFileBeingConverted();
    void pauseHoldsTheRun();
    void pauseWithoutARun();
    void showsHelp();
    void theKeyboardReachesEveryControl();
    void aScreenReaderIsToldTheRunsEnd();
    void refusesASecondRun_data();
    void refusesASecondRun();
    void usesTheKeyAsItStandsForEachFile();
    void stopsAtAnEmptyKey_data();
    void stopsAtAnEmptyKey();
    void keepsItsFolderWhenTheListsChange();
    void closingStopsTheRunAtTheNextFile();
    void closingStillReportsWhatFailed();
    void closingEndsTheRunABoxHolds_data();
    void closingEndsTheRunABoxHolds();
    void aFolderEmptiedUnderTheRunIsToldOnce();
    void convertedFilesAreInPlaceBeforeALongTurnEnds_data();
    void convertedFilesAreInPlaceBeforeALongTurnEnds();
    void aLongFailureReportFitsTheScreen();
    void convertsItsOwnFilesOnce_data();
    void convertsItsOwnFilesOnce();

private:
    Multi* openMulti();
    template <typename T>
    T* control(const char* name) const;
    QLabel* label(const char* name) const { return control<QLabel>(name); }
    void click(const char* name) { control<QPushButton>(name)->click(); }
    void write(const QString& name, const Text& text) { TestFiles::write(path(name), text); }
    QString path(const QString& name) const { return m_folder->filePath(name); }
    Text bytes(const QString& name) const { return TestFiles::read(path(name)); }
    // Files a to e with random texts of a few kilobytes, listed in the window.
    QList<Text> writeFiveFiles();
    // Calls action from the run's event pumps while the run converts the named file.
    void whileConverting(const QString& name, std::function<void()> action);
    void trigger(const char* name) { m_window->findChild<QAction*>(QLatin1String(name))->trigger(); }

    std::unique_ptr<Crypt> m_window;
    // Becomes null by itself when the window is deleted. Several tests wait for that to learn that
    // a closed window has really gone.
    QPointer<Multi> m_multi;
    ModalAnswerer* m_boxes = nullptr;
    // Lives as long as the test object and is therefore shared by all the tests. init() sets its
    // volume list again each time, because the temporary folder changes.
    TestServices m_services;
    std::unique_ptr<QTemporaryDir> m_folder;
    const Key m_key = "batch key";
};

void TestMulti::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // Set before the windows are made, so that the drive list offers the temporary folder as a
    // drive of its own beside "/".
    m_services.volumes.list
        = {{QStringLiteral("/"), QStringLiteral("System")}, {m_folder->path(), QStringLiteral("Test")}};
    m_window = std::make_unique<Crypt>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_boxes = new ModalAnswerer(m_window.get());
    m_window->findChild<KeyField*>(QStringLiteral("Text1"))->setContent(m_key);
    m_multi = openMulti();
    QVERIFY(m_multi);
    // The file list follows the folder list, so it is filled here, while the folder is still
    // empty. Files written later do not show up by themselves: a test must set the path again
    // before a run will find them.
    control<FolderList>("Dir1")->setPath(m_folder->path());
}

void TestMulti::cleanup()
{
    // The windows go before the folder they show is deleted.
    m_window.reset();
    m_folder.reset();
}

// Triggers the main window's action, then looks for the batch window that is visible. A closed
// window can still be among the children until the event loop deletes it, so taking the first
// child found could return the old one. The result is null when none is visible.
Multi* TestMulti::openMulti()
{
    trigger("sMultiFilez");
    const QList<Multi*> windows = m_window->findChildren<Multi*>();
    for (Multi* window : windows) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Finds a child of the batch window by object name and type. A missing control ends the program,
// because a null result would crash the caller at once, with no hint of which name was wrong.
template <typename T>
T* TestMulti::control(const char* name) const
{
    auto* found = m_multi->findChild<T*>(QLatin1String(name));
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}

// Writes a.txt to e.txt with 2000, 3000, 4000, 5000 and 6000 bytes and returns their texts in the
// same order, so texts[1] belongs to b.txt. The different sizes and seeds make a mix-up of files
// show in the comparisons.
QList<Text> TestMulti::writeFiveFiles()
{
    QList<Text> texts;
    for (int i = 0; i < 5; ++i) {
        texts.append(TestFiles::randomBytes(2000 + 1000 * i, i + 1));
        write(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt"), texts.constLast());
    }
    // Lists the folder again, as the files were written after the list was last filled.
    control<FileList>("File1")->setPath(m_folder->path());
    return texts;
}

// Starts a timer of interval 0, which fires whenever the run pumps events, and compares Label3
// with the name. The name must be short enough to show uncut, or it never matches. If the file's
// turn never pumps events, action is not called and nothing fails here, so callers have to check
// for its effects. Locals that action refers to must live until the click returns.
void TestMulti::whileConverting(const QString& name, std::function<void()> action)
{
    auto* timer = new QTimer(m_window.get());
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, timer, [this, timer, name, action] {
        if (m_multi && label("Label3")->text() == name) {
            // Stopped before action is called, because action may open a box whose own event loop
            // would fire the timer again. deleteLater() is used since the timer is still
            // delivering its signal.
            timer->stop();
            timer->deleteLater();
            action();
        }
    });
    timer->start();
}

void TestMulti::hasTheWindowsLook()
{
    QCOMPARE(m_multi->windowTitle(), QStringLiteral("Batch Conversion"));
    QCOMPARE(m_multi->objectName(), QStringLiteral("Multi"));
    const Qt::WindowFlags flags = m_multi->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Positions and sizes are given in twips and converted for this window's resolution. Equal
    // minimum and maximum sizes mean that the user cannot resize it.
    const QSize size(Twips::toPixelsX(m_multi, 4605), Twips::toPixelsY(m_multi, 3075));
    QCOMPARE(m_multi->minimumSize(), size);
    QCOMPARE(m_multi->maximumSize(), size);
    QVERIFY(m_multi->testAttribute(Qt::WA_OpaquePaintEvent));

    // A null caption means that no text is compared; an empty one means that the control must show
    // none. Labels need a caption that is not null, because the width check below reads its first
    // character.
    struct Place
    {
        const char* name;
        const char* caption;
        int left, top, width, height;
    };
    const QList<Place> places = {{"Dir1", nullptr, 120, 120, 2175, 1890},
                                 {"File1", nullptr, 2280, 120, 2175, 1845},
                                 {"Drive1", nullptr, 120, 2040, 2175, 315},
                                 {"Check1", "Exclude Large Files", 2400, 2040, 2055, 255},
                                 {"Command1", "Encrypt", 120, 2400, 975, 255},
                                 {"Command2", "Decrypt", 1200, 2400, 975, 255},
                                 {"Command3", "Pause", 2400, 2400, 975, 255},
                                 {"Command4", "Help", 3480, 2400, 975, 255},
                                 {"Label1", "Current File:", 120, 2760, 855, 255},
                                 {"Label3", "", 1080, 2760, 1815, 255},
                                 {"Label2", "File Size:", 3000, 2760, 735, 255},
                                 {"Label4", "", 3840, 2760, 735, 255}};
    for (const Place& place : places) {
        auto* widget = control<QWidget>(place.name);
        const QRect given = Twips::toPixels(m_multi, place.left, place.top, place.width, place.height);
        QCOMPARE(widget->geometry().topLeft(), given.topLeft());
        QCOMPARE(widget->height(), given.height());
        // Only a fixed caption that would be cut grows, and never over its neighbour.
        if (qobject_cast<QLabel*>(widget) && place.caption[0]) {
            QVERIFY(widget->width() >= given.width());
            QVERIFY(widget->width() == given.width() || widget->width() == widget->sizeHint().width());
        } else {
            QCOMPARE(widget->width(), given.width());
        }
        if (place.caption) {
            QCOMPARE(widget->property("text").toString(), QLatin1String(place.caption));
        }
    }
    QVERIFY(label("Label1")->geometry().right() < label("Label3")->x());
    QVERIFY(label("Label2")->geometry().right() < label("Label4")->x());
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
        QVERIFY(!label(name)->autoFillBackground());
        QCOMPARE(label(name)->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::HighlightedText));
    }
    // Unselectable, yet reached by Tab and scrolled by the keys.
    QCOMPARE(control<FileList>("File1")->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(control<FileList>("File1")->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(control<FileList>("File1")->pattern(), QStringLiteral("*.txt"));
    QVERIFY(!control<QCheckBox>("Check1")->isChecked());

    // The focus chain, among the window's own controls.
    QStringList chain;
    // The chain is a ring that also runs through inner widgets, such as the viewport of a list.
    // Only named direct children of the window are kept. The loop tests at its end because it
    // starts on the very widget it stops at.
    QWidget* widget = control<QWidget>("Dir1");
    do {
        if (!widget->objectName().isEmpty() && widget->parentWidget() == m_multi) {
            chain.append(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != control<QWidget>("Dir1"));
    // The first eight entries are the controls a user can reach. Check1 comes last, although it is
    // placed above the buttons.
    QCOMPARE(chain.mid(0, 8),
             (QStringList{"Dir1", "File1", "Drive1", "Command1", "Command2", "Command3", "Command4", "Check1"}));
    QApplication::setActiveWindow(m_multi);
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("Dir1"));

    // Centred on the screen when created, frame and all.
    const QRect screen = m_multi->screen()->geometry();
    // frameGeometry() includes the title bar and borders, which geometry() leaves out, so the
    // whole window is centred and not just its content.
    const QRect outer = m_multi->frameGeometry();
    const TwipPoint place = CenterPosition(float(Twips::fromPixelsX(m_multi, screen.width())),
                                           float(Twips::fromPixelsY(m_multi, screen.height())),
                                           float(Twips::fromPixelsX(m_multi, outer.width())),
                                           float(Twips::fromPixelsY(m_multi, outer.height())));
    // The screen's own corner is added because a screen need not start at 0,0. The comparison is
    // retried, since the window system may place the window a little later.
    QTRY_COMPARE(m_multi->pos(),
                 screen.topLeft()
                     + QPoint(Twips::toPixelsX(m_multi, place.left), Twips::toPixelsY(m_multi, place.top)));
}

// Each entry gives an object name and then the role, name and description that a screen reader
// gets. Label3 and Label4 have empty names because no file is being converted.
void TestMulti::namesEveryControl()
{
    using enum QAccessible::Role;
    const QString drive = control<DriveList>("Drive1")->currentText();
    CompareFacts(m_multi,
                 {
                     {"Multi", {Window, "Batch Conversion", ""}},
                     {"Dir1",
                      {Tree,
                       "Folder",
                       "The open folder, whose text files Encrypt and Decrypt convert. Enter opens the highlighted "
                       "folder."}},
                     {"File1", {List, "Text files", "The text files of the open folder."}},
                     // On Linux a drive list is named by the drive it shows.
                     {"Drive1", {ComboBox, drive, "The drive whose folders the folder list shows."}},
                     {"Check1", {CheckBox, "Exclude Large Files", "Leaves files of more than 32768 bytes alone."}},
                     {"Command1", {Button, "Encrypt", "Enciphers every text file of the folder in place."}},
                     {"Command2", {Button, "Decrypt", "Deciphers every text file of the folder in place."}},
                     {"Command3", {Button, "Pause", "Holds a running conversion until you click OK."}},
                     {"Command4", {Button, "Help", "Explains this window."}},
                     {"Label1", {StaticText, "Current File:", ""}},
                     {"Label3", {StaticText, "", ""}},
                     {"Label2", {StaticText, "File Size:", ""}},
                     {"Label4", {StaticText, "", ""}},
                     {"RunNotice", {Notification, "", ""}},
                 });
}

void TestMulti::opensOneWindowAtATime()
{
    // Moved away from its centred place first. If opening again made a new window or centred the
    // old one, the position would differ from moved.
    m_multi->move(m_multi->pos() + QPoint(30, 20));
    const QPoint moved = m_multi->pos();
    QCOMPARE(openMulti(), m_multi.data());
    QCOMPARE(m_window->findChildren<Multi*>().size(), 1);
    QCOMPARE(m_multi->pos(), moved);
    // Minimized, the same window comes back.
    m_multi->showMinimized();
    QCOMPARE(openMulti(), m_multi.data());
    QVERIFY(!m_multi->isMinimized());

    control<QCheckBox>("Check1")->setChecked(true);
    m_multi->close();
    // Closing only hides the window at first, and the deletion follows from the event loop. The
    // test waits for it, so that the count of one below is that of the new window.
    QTRY_VERIFY(!m_multi);
    m_multi = openMulti();
    QVERIFY(m_multi);
    QCOMPARE(m_window->findChildren<Multi*>().size(), 1);
    QVERIFY(!control<QCheckBox>("Check1")->isChecked());
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());
}

void TestMulti::startsAtTheCurrentFolder()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder->path()));
    write(QStringLiteral("here.txt"), "x");
    // The closed window may still exist when the next line opens a new one. openMulti() passes
    // over it because it is no longer visible.
    m_multi->close();
    m_multi = openMulti();
    // Put back at once, before the comparisons, as a failing one leaves the test and would let
    // later tests run in a deleted folder.
    QDir::setCurrent(before);
    // The current folder is reported with its links resolved, while the temporary path may lead
    // through one, so the expected path is resolved too.
    const QString folder = QDir(m_folder->path()).canonicalPath();
    QCOMPARE(control<FolderList>("Dir1")->path(), folder);
    QCOMPARE(control<FileList>("File1")->path(), folder);
    QCOMPARE(control<FileList>("File1")->entries(), QStringList{"here.txt"});
    // The drive is the volume that holds the folder.
    QCOMPARE(control<DriveList>("Drive1")->drive(), m_folder->path());
}

void TestMulti::navigates()
{
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("inner")));
    write(QStringLiteral("inner/in.txt"), "x");
    write(QStringLiteral("out.txt"), "x");
    auto* dir = control<FolderList>("Dir1");
    auto* files = control<FileList>("File1");
    // out.txt exists by now, but the list was filled in init(). This pins down that it does not
    // refresh itself.
    QVERIFY(files->entries().isEmpty());
    dir->setPath(path(QStringLiteral("inner")));
    QCOMPARE(files->path(), path(QStringLiteral("inner")));
    QCOMPARE(files->entries(), QStringList{"in.txt"});
    // Choosing a drive opens its root.
    auto* drive = control<DriveList>("Drive1");
    QCOMPARE(drive->count(), 2);
    // Picks whichever of the two drives is not shown. Setting the current index again would change
    // nothing and leave the folder list where it is.
    drive->setCurrentIndex(drive->currentIndex() == 0 ? 1 : 0);
    QCOMPARE(dir->path(), drive->drive());
    QCOMPARE(files->path(), drive->drive());
}

void TestMulti::convertsTheListedTextFiles()
{
    // The three names check that the pattern ignores case. The text of 70000 bytes is well over
    // the limit for large files, which does not apply here because Check1 is off.
    const QList<QPair<QString, Text>> texts = {{"a.txt", TestFiles::randomBytes(5000, 1)},
                                               {"B.TXT", "short\r\ntext"},
                                               {"c.Txt", TestFiles::randomBytes(70000, 3)}};
    for (const auto& [name, text] : texts) {
        write(name, text);
    }
    for (const char* other : {"d.text", ".hidden.txt"}) {
        write(QLatin1String(other), "left alone");
    }
    // A folder and a named pipe whose names match the pattern. Neither may be listed: opening a
    // pipe for reading that nobody writes to can block, and the run would hang.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("x.txt")));
    QCOMPARE(TestFiles::makeFifo(path("e.txt")), true);
    auto* files = control<FileList>("File1");
    files->setPath(m_folder->path());
    QCOMPARE(files->entries(), (QStringList{"a.txt", "B.TXT", "c.Txt"}));

    click("Command1");
    for (const auto& [name, text] : texts) {
        QCOMPARE(bytes(name), EncryptText(text, m_key));
    }
    QCOMPARE(bytes(QStringLiteral("d.text")), Text("left alone"));
    QCOMPARE(bytes(QStringLiteral(".hidden.txt")), Text("left alone"));
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());

    // Decrypt works on what Encrypt has just left on disk, so the second half checks the round
    // trip of each file back to its original bytes.
    click("Command2");
    for (const auto& [name, text] : texts) {
        QCOMPARE(bytes(name), text);
    }
    QVERIFY(m_boxes->boxes().isEmpty());
    // Nothing is left beside the files but what was there.
    QCOMPARE(QDir(m_folder->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name | QDir::IgnoreCase),
             (QStringList{".hidden.txt", "a.txt", "B.TXT", "c.Txt", "d.text", "e.txt", "x.txt"}));
}

void TestMulti::reportsAFolderWithoutTextFiles()
{
    // Ends in .text and so does not match *.txt. The folder counts as having no text files
    // although it is not empty.
    write(QStringLiteral("notes.text"), "x");
    control<FileList>("File1")->setPath(m_folder->path());
    click("Command1");
    click("Command2");
    const QString message
        = QStringLiteral("No text files were found in the ") + m_folder->path() + QStringLiteral(" directory.");
    QCOMPARE(m_boxes->texts(), (QStringList{message, message}));
    QCOMPARE(m_boxes->boxes()[0].title, QStringLiteral("Error"));
    QCOMPARE(m_boxes->boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(bytes(QStringLiteral("notes.text")), Text("x"));

    // A folder whose path is longer than the system allows is not taken for empty.
    m_boxes->clear();
    // Seventeen parts of 251 characters make 4267, more than the 4096 Linux allows for a path.
    // Each name has 250 characters and stays under the limit of 255, so it is the length of the
    // whole path that fails.
    const QString deep = m_folder->path() + QString("/" + QString(250, 'd')).repeated(17);
    control<FolderList>("Dir1")->setPath(deep);
    click("Command1");
    QCOMPARE(m_boxes->texts(), QStringList{deep + ": The path is longer than the system allows"});
}

void TestMulti::excludesLargeFiles_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<bool>("converted");
    QTest::newRow("32768, excluding") << qsizetype(32768) << true << true;
    QTest::newRow("32769, excluding") << qsizetype(32769) << true << false;
    QTest::newRow("32768, not excluding") << qsizetype(32768) << false << true;
    QTest::newRow("32769, not excluding") << qsizetype(32769) << false << true;
}

void TestMulti::excludesLargeFiles()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, exclude);
    QFETCH(bool, converted);
    const Text first = TestFiles::randomBytes(100, 1);
    const Text large = TestFiles::randomBytes(size, 2);
    write(QStringLiteral("a.txt"), first);
    write(QStringLiteral("b.txt"), large);
    // c.txt is deleted once it has been listed. Its missing-file box then holds the run right
    // after the turn of b.txt, which is the moment to read the size label before the end of the
    // run clears it.
    write(QStringLiteral("c.txt"), "gone");
    control<FileList>("File1")->setPath(m_folder->path());
    QVERIFY(QFile::remove(path(QStringLiteral("c.txt"))));
    // Checked while the first file converts: read when the long file is met.
    whileConverting(QStringLiteral("a.txt"), [&] { control<QCheckBox>("Check1")->setChecked(exclude); });
    QString sizeShown;
    m_boxes->onNext([&](QWidget* box) {
        sizeShown = label("Label4")->text();
        box->close();
    });
    click("Command1");
    QCOMPARE(bytes(QStringLiteral("a.txt")), EncryptText(first, m_key));
    QCOMPARE(bytes(QStringLiteral("b.txt")), converted ? EncryptText(large, m_key) : large);
    // A skipped file leaves the size of the one before it.
    QCOMPARE(sizeShown, QString::number(converted ? size : 100));
}

void TestMulti::skipsAHugeFileUnread()
{
    // A sparse file of 4 GiB, which would not even fit in the memory allowed:
    // excluded, it is neither read nor reported.
    QFile huge(path(QStringLiteral("huge.txt")));
    // resize() extends the file without writing data, so it takes hardly any disk space. The
    // qint64 is needed because 4 << 30 does not fit in an int.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(4) << 30));
    huge.close();
    control<FileList>("File1")->setPath(m_folder->path());
    control<QCheckBox>("Check1")->setChecked(true);
    {
        // The limit of 256 MiB applies only inside this block, around the run. Reading the 4 GiB
        // file would fail under it, and the missing box below shows that no such failure was met.
        MemoryLimit limit(qsizetype(256) << 20);
        click("Command1");
    }
    QVERIFY(m_boxes->boxes().isEmpty());
    QCOMPARE(QFileInfo(path(QStringLiteral("huge.txt"))).size(), qint64(4) << 30);
}

void TestMulti::leavesAnEmptyFileAlone()
{
    write(QStringLiteral("a.txt"), {});
    write(QStringLiteral("b.txt"), "gone");
    control<FileList>("File1")->setPath(m_folder->path());
    QVERIFY(QFile::remove(path(QStringLiteral("b.txt"))));
    // An empty file replaced by another empty one would have the same bytes. The inode shows that
    // the file itself was not touched.
    const ino_t inode = inodeOf(path(QStringLiteral("a.txt")));
    QString sizeShown;
    m_boxes->onNext([&](QWidget* box) {
        sizeShown = label("Label4")->text();
        box->close();
    });
    click("Command1");
    // The turn of the empty file did take place and its size was shown, although nothing was
    // converted.
    QCOMPARE(sizeShown, QStringLiteral("0"));
    QCOMPARE(inodeOf(path(QStringLiteral("a.txt"))), inode);
    QVERIFY(bytes(QStringLiteral("a.txt")).isEmpty());
}

void TestMulti::reportsADeletedFileAndGoesOn()
{
    const QList<Text> texts = writeFiveFiles();
    QVERIFY(QFile::remove(path(QStringLiteral("b.txt"))));
    // The box holds the run, with the file converted before it in place.
    Text firstWhileHeld;
    QString title;
    QString text;
    // A handler given to onNext() takes the next box for itself, and that box is then not recorded
    // in boxes(). The check for an empty list further down therefore means that no second box
    // followed.
    m_boxes->onNext([&](QWidget* widget) {
        firstWhileHeld = bytes(QStringLiteral("a.txt"));
        title = widget->windowTitle();
        text = qobject_cast<QMessageBox*>(widget)->text();
        widget->close();
    });
    click("Command2");
    QCOMPARE(firstWhileHeld, DecryptText(texts[0], m_key));
    // Exactly one separator between the folder and the name.
    QCOMPARE(text, QStringLiteral("Cannot find required file: ") + m_folder->path() + QStringLiteral("/b.txt"));
    QCOMPARE(title, QStringLiteral("Error"));
    QVERIFY(m_boxes->boxes().isEmpty());
    for (int i : {0, 2, 3, 4}) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), DecryptText(texts[i], m_key));
    }
    QVERIFY(!QFile::exists(path(QStringLiteral("b.txt"))));
}

void TestMulti::reportsFilesItCouldNotConvert_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("Encrypt") << QByteArray("Command1") << true;
    QTest::newRow("Decrypt") << QByteArray("Command2") << false;
}

void TestMulti::reportsFilesItCouldNotConvert()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, encrypt);
    // As an ordinary user who may change the folder and its files, except that
    // b.txt cannot be opened for reading and d.txt is read-only.
    const QList<Text> texts = writeFiveFiles();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
        | QFile::WriteOther;
    // Besides reading and writing, the folder needs the execute bits, without which another user
    // could not reach the files in it.
    QVERIFY(QFile::setPermissions(m_folder->path(), all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    for (const char* name : {"a.txt", "c.txt", "e.txt"}) {
        QVERIFY(QFile::setPermissions(path(QLatin1String(name)), all));
    }
    QVERIFY(QFile::setPermissions(path(QStringLiteral("b.txt")), {}));
    QVERIFY(
        QFile::setPermissions(path(QStringLiteral("d.txt")), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        // Permission bits do not stop root, so the click is made as an ordinary user. The block
        // ends before the comparisons, which have to read b.txt although it has no permissions at
        // all.
        AsOrdinaryUser user;
        click(command.constData());
    }
    for (int i = 0; i < 5; ++i) {
        // Indexes 1 and 3 are b.txt and d.txt, the two that must keep their original bytes.
        const Text expected = i == 1 || i == 3 ? texts[i]
            : encrypt                          ? EncryptText(texts[i], m_key)
                                               : DecryptText(texts[i], m_key);
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), expected);
    }
    QCOMPARE(m_boxes->boxes().size(), 1);
    const ModalAnswerer::Box box = m_boxes->boxes().constFirst();
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    // The heading, an empty line and one line for each of the two files, in the order of the list.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("These files could not be converted and were left as they were:"));
    QVERIFY2(lines[2].startsWith(path(QStringLiteral("b.txt")) + QStringLiteral(": ")), qPrintable(lines[2]));
    QVERIFY2(lines[3].startsWith(path(QStringLiteral("d.txt")) + QStringLiteral(": ")), qPrintable(lines[3]));
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());
}

void TestMulti::aLongFailureReportFitsTheScreen()
{
    // Read-only files, which the store refuses to replace whoever runs the program.
    QStringList names;
    for (int i = 0; i < 25; ++i) {
        // Padded to two digits, f00.txt to f24.txt, so that the order of the names is also that of
        // the numbers and details[i] can be matched with names[i].
        names.append(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        write(names.last(), Text("plain"));
        QVERIFY(QFile::setPermissions(path(names.last()), QFile::ReadOwner));
    }
    control<FileList>("File1")->setPath(m_folder->path());
    click("Command1");
    QCOMPARE(m_boxes->boxes().size(), 1);
    const ModalAnswerer::Box box = m_boxes->boxes().constFirst();
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    // The heading, an empty line, ten files and the closing line, 13 in all. With 25 failures, ten
    // shown leave the 15 of the last line, and the box's details hold the complete list.
    QCOMPARE(lines.size(), 2 + 10 + 1);
    QCOMPARE(lines.last(), QStringLiteral("... and 15 more."));
    const QStringList details = box.details.split(QLatin1Char('\n'));
    QCOMPARE(details.size(), 25);
    for (int i = 0; i < 25; ++i) {
        QVERIFY2(details[i].startsWith(path(names[i]) + QStringLiteral(": ")), qPrintable(details[i]));
        QCOMPARE(bytes(names[i]), Text("plain"));
    }
}

void TestMulti::showsTheFileBeingConverted()
{
    const QList<Text> texts = writeFiveFiles();
    QStringList seen;
    auto* timer = new QTimer(m_window.get());
    timer->setInterval(0);
    // Notes what the two labels show at each event pump and drops repeats, which leaves the
    // sequence of states a user could see.
    connect(timer, &QTimer::timeout, this, [&] {
        const QString shown = label("Label3")->text() + QLatin1Char(' ') + label("Label4")->text();
        if (seen.isEmpty() || seen.constLast() != shown) {
            seen.append(shown);
        }
    });
    timer->start();
    click("Command1");
    // Stopped before the test can return, as its slot refers to local variables.
    timer->stop();
    // An entry such as "b.txt 2000" would mean that events were pumped between setting the name
    // and setting the size. The exact list rules out such a half-updated state.
    QCOMPARE(seen, (QStringList{"a.txt 2000", "b.txt 3000", "c.txt 4000", "d.txt 5000", "e.txt 6000"}));
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());
    QVERIFY(m_boxes->boxes().isEmpty());

    // A name too long for the label and the list is cut in the middle, and
    // shows whole in the tooltip.
    const QString name = QString(100, 'l') + "-end.txt";
    write(name, "x");
    control<FileList>("File1")->setPath(m_folder->path());
    // The new file sorts after a.txt to e.txt, which take the rows 0 to 4.
    QCOMPARE(control<FileList>("File1")->item(5)->toolTip(), name);
    QString cut;
    auto* watch = new QTimer(m_window.get());
    watch->setInterval(0);
    connect(watch, &QTimer::timeout, this, [&] {
        // The label's text is cut and cannot be compared with the name, so the tooltip tells when
        // this file's turn is on.
        if (label("Label3")->toolTip() == name) {
            cut = label("Label3")->text();
        }
    });
    watch->start();
    click("Command1");
    watch->stop();
    // 0x2026 is the ellipsis character that stands for the part cut out. Both the start and the
    // ending of the name must survive.
    QVERIFY2(cut.startsWith("lll") && cut.endsWith("-end.txt") && cut.contains(QChar(0x2026)), qPrintable(cut));
    QVERIFY(label("Label3")->fontMetrics().horizontalAdvance(cut) <= label("Label3")->width());
    QCOMPARE(label("Label3")->toolTip(), QString());
}

void TestMulti::pauseHoldsTheRun()
{
    const QList<Text> texts = writeFiveFiles();
    // Pause is clicked while c.txt is being converted, so the box opens in the middle of that
    // file's turn.
    whileConverting(QStringLiteral("c.txt"), [&] { click("Command3"); });
    ModalAnswerer::Box shown;
    QList<Text> whileHeld;
    m_boxes->onNext([&](QWidget* widget) {
        // The files converted before the pause are in place while it holds.
        for (const char* name : {"a.txt", "b.txt"}) {
            whileHeld.append(bytes(QLatin1String(name)));
        }
        auto* box = qobject_cast<QMessageBox*>(widget);
        shown = {box->windowTitle(), box->text(), box->icon(), {}, {}};
        for (QAbstractButton* button : box->buttons()) {
            shown.buttons.append(button->text());
        }
        // Gives a run that did not really stop 50 ms to go on. The last three files are read after
        // this wait, so any progress made behind the box would be caught.
        QTest::qWait(50);
        for (const char* name : {"c.txt", "d.txt", "e.txt"}) {
            whileHeld.append(bytes(QLatin1String(name)));
        }
        box->buttons().constFirst()->click();
    });
    click("Command1");
    QCOMPARE(shown.title, QStringLiteral("Scrivlock"));
    QCOMPARE(shown.text, QStringLiteral("Click OK to unpause."));
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QCOMPARE(shown.buttons, QStringList{"OK"});
    // a.txt and b.txt are enciphered; c.txt, whose turn is under way, still has its old content
    // along with the files after it.
    QCOMPARE(whileHeld, (QList<Text>{EncryptText(texts[0], m_key), EncryptText(texts[1], m_key)} + texts.mid(2)));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), EncryptText(texts[i], m_key));
    }
}

void TestMulti::pauseWithoutARun()
{
    const QList<Text> texts = writeFiveFiles();
    // With no run to hold, Pause shows the same box, converts nothing and leaves the labels empty.
    click("Command3");
    QCOMPARE(m_boxes->boxes().size(), 1);
    QCOMPARE(m_boxes->boxes()[0].text, QStringLiteral("Click OK to unpause."));
    QCOMPARE(m_boxes->boxes()[0].title, QStringLiteral("Scrivlock"));
    QCOMPARE(bytes(QStringLiteral("a.txt")), texts[0]);
    QVERIFY(label("Label3")->text().isEmpty());
}

void TestMulti::showsHelp()
{
    click("Command4");
    QCOMPARE(m_boxes->boxes().size(), 1);
    const ModalAnswerer::Box box = m_boxes->boxes().constFirst();
    QCOMPARE(box.title, QStringLiteral("Batch Conversion Help"));
    QCOMPARE(box.text, HelpText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
}

void TestMulti::theKeyboardReachesEveryControl()
{
    // Thirty rows are more than the list can show at once, so reaching the last one takes
    // scrolling.
    for (int i = 0; i < 30; ++i) {
        write(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "plain");
    }
    auto* files = control<FileList>("File1");
    files->setPath(m_folder->path());
    QApplication::setActiveWindow(m_multi);
    control<QWidget>("Dir1")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("Dir1"));
    // Tab reaches the file list, and its keys show every file.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), files);
    const QModelIndex last = files->model()->index(29, 0);
    // Makes sure that the last row starts out of view, as the keys would otherwise prove nothing.
    QVERIFY(!files->viewport()->rect().intersects(files->visualRect(last)));
    // The first Page Down goes to the page's last row, the second scrolls.
    QTest::keyClick(files, Qt::Key_PageDown);
    QTest::keyClick(files, Qt::Key_PageDown);
    QVERIFY(files->verticalScrollBar()->value() > 0);
    QTest::keyClick(files, Qt::Key_End);
    QVERIFY(files->viewport()->rect().contains(files->visualRect(last)));
    // The keys move the current row, but nothing becomes selected, because the list does not allow
    // selection.
    QVERIFY(files->selectedItems().isEmpty());

    // Enter presses the focused button, as Space does.
    for (const char* key : {"Return", "Enter"}) {
        control<QWidget>("Command4")->setFocus();
        QTest::keyClick(control<QWidget>("Command4"), QLatin1String(key) == "Return" ? Qt::Key_Return : Qt::Key_Enter);
        QTRY_COMPARE(m_boxes->boxes().size(), 1);
        QCOMPARE(m_boxes->boxes()[0].title, QStringLiteral("Batch Conversion Help"));
        m_boxes->clear();
    }
    control<QWidget>("Command1")->setFocus();
    QTest::keyClick(control<QWidget>("Command1"), Qt::Key_Return);
    // f29.txt is the last file of the list, so its new content shows that the run started by the
    // key went through to the end.
    QTRY_COMPARE(bytes(QStringLiteral("f29.txt")), EncryptText(Text("plain"), m_key));
}

void TestMulti::aScreenReaderIsToldTheRunsEnd()
{
    writeFiveFiles();
    // One file of the five is missing, which makes the number converted differ from the number
    // listed in the notice.
    QVERIFY(QFile::remove(path(QStringLiteral("c.txt"))));
    auto* notice = control<QWidget>("RunNotice");
    // As when a screen reader listens: events are sent only then.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    // The handler is a plain function pointer, so the lambda may capture nothing and has to write
    // to a static list. That list outlives the test and is cleared before use.
    static QStringList s_shown;
    s_shown.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::ObjectShow && event->accessibleInterface()
            && event->accessibleInterface()->role() == QAccessible::Notification) {
            s_shown.append(event->accessibleInterface()->text(QAccessible::Name));
        }
    });
    // Runs however the test is left, also after a failed comparison. Otherwise the handler and the
    // active accessibility would stay on for the tests that follow.
    const auto listening = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    });
    // It shows, as a notification, only once a run is over, and anew for each run.
    QVERIFY(!notice->isVisible());
    click("Command1");
    click("Command2");
    QCOMPARE(s_shown,
             (QStringList{"Encrypt is done: 4 of the 5 listed files were converted.",
                          "Decrypt is done: 4 of the 5 listed files were converted."}));
    QVERIFY(!QAccessible::queryAccessibleInterface(notice)->state().invisible);
    // It covers no control of the window.
    QVERIFY(notice->width() * notice->height() <= 1);
}

void TestMulti::refusesASecondRun_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("Encrypt again") << QByteArray("Command1");
    QTest::newRow("Decrypt") << QByteArray("Command2");
}

void TestMulti::refusesASecondRun()
{
    QFETCH(QByteArray, second);
    const QList<Text> texts = writeFiveFiles();
    // The second click comes from inside the first run. If it were obeyed, files would be
    // enciphered twice, or deciphered again in the Decrypt row.
    whileConverting(QStringLiteral("b.txt"), [&] { click(second.constData()); });
    click("Command1");
    // Each file converted once, by the first run.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), EncryptText(texts[i], m_key));
    }
    // The second click is turned down without a word: no box may appear for it.
    QVERIFY(m_boxes->boxes().isEmpty());
}

void TestMulti::usesTheKeyAsItStandsForEachFile()
{
    const QList<Text> texts = writeFiveFiles();
    const Key changed = "changed";
    // The file being converted keeps its key; those after it take the new one.
    whileConverting(QStringLiteral("b.txt"),
                    [&] { m_window->findChild<KeyField*>(QStringLiteral("Text1"))->setContent(changed); });
    click("Command1");
    for (int i = 0; i < 5; ++i) {
        // The key changes during the turn of b.txt. Indexes 0 and 1 still have the old key, as a
        // file's key is taken before its conversion pumps events; c.txt to e.txt have the new one.
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")),
                 EncryptText(texts[i], i < 2 ? m_key : changed));
    }
}

void TestMulti::stopsAtAnEmptyKey_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("Encrypt") << QByteArray("Command1") << "No encryption key was given.";
    QTest::newRow("Decrypt") << QByteArray("Command2") << "No decryption key was given.";
}

void TestMulti::stopsAtAnEmptyKey()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, message);
    const QList<Text> texts = writeFiveFiles();
    // New in the main window clears the key while b.txt converts.
    whileConverting(QStringLiteral("b.txt"), [&] { trigger("sNew"); });
    click(command.constData());
    // The key goes during the turn of b.txt, which is still finished with the old one. The empty
    // key is met at c.txt, so 2 of 5 are converted, and both messages share one box.
    QCOMPARE(m_boxes->texts(), QStringList{message + "\n\n" + stoppedEarly(2, 5)});
    QCOMPARE(m_boxes->boxes()[0].title, QStringLiteral("Error"));
    // Holds a pointer to one of the two functions. Default arguments are not available through a
    // pointer, so the call below has to pass PumpEvents itself.
    const auto cipher = command == "Command1" ? EncryptText : DecryptText;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")),
                 i < 2 ? cipher(texts[i], m_key, PumpEvents) : texts[i]);
    }
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());
}

void TestMulti::keepsItsFolderWhenTheListsChange()
{
    const QList<Text> texts = writeFiveFiles();
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("other")));
    write(QStringLiteral("other/a.txt"), "other");
    whileConverting(QStringLiteral("b.txt"), [&] {
        // The lists move to another folder in mid-run, to one that also has an a.txt. A run that
        // built its paths from the lists would look for its files there.
        control<FolderList>("Dir1")->setPath(path(QStringLiteral("other")));
        // Deleted at the same moment. The box that follows shows that the run works from the list
        // it took at its start, not from a fresh look at the folder.
        QVERIFY(QFile::remove(path(QStringLiteral("e.txt"))));
    });
    click("Command1");
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), EncryptText(texts[i], m_key));
    }
    // The run still visits every name it started with, in its own folder.
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Cannot find required file: ") + path("e.txt")});
    QCOMPARE(bytes(QStringLiteral("other/a.txt")), Text("other"));
    QCOMPARE(control<FileList>("File1")->entries(), QStringList{"a.txt"});
}

void TestMulti::closingStopsTheRunAtTheNextFile()
{
    const QList<Text> texts = writeFiveFiles();
    // The close comes from inside the run's own event pump. It must not delete the window there
    // and then, as the run is still using it.
    whileConverting(QStringLiteral("b.txt"), [&] { m_multi->close(); });
    click("Command1");
    // The file being converted is finished; the rest stay as they were.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")),
                 i < 2 ? EncryptText(texts[i], m_key) : texts[i]);
    }
    // Told over the main window what the run did.
    QCOMPARE(m_boxes->texts(), QStringList{stoppedEarly(2, 5)});
    QTRY_VERIFY(!m_multi);
    m_multi = openMulti();
    QVERIFY(m_multi);
    QVERIFY(label("Label3")->text().isEmpty());
}

void TestMulti::closingStillReportsWhatFailed()
{
    const QList<Text> texts = writeFiveFiles();
    // a.txt is read-only and fails, so b.txt is the single file converted before the close, and
    // the count becomes 1 of 5.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("a.txt")), QFile::ReadOwner));
    whileConverting(QStringLiteral("b.txt"), [&] { m_multi->close(); });
    QList<QWidget*> parents;
    QStringList reports;
    // Two boxes are expected, and each handler serves one. The handlers close the boxes themselves
    // and note the parent, which the recorded boxes do not provide here.
    for (int box = 0; box < 2; ++box) {
        m_boxes->onNext([&](QWidget* box) {
            parents.append(box->parentWidget());
            reports.append(qobject_cast<QMessageBox*>(box)->text());
            box->close();
        });
    }
    click("Command1");
    // Both boxes belong to the main window, since the batch window is already closed when they
    // appear.
    QCOMPARE(parents, (QList<QWidget*>{m_window.get(), m_window.get()}));
    // The early stop is told first, and the list of failed files follows in a box of its own.
    QCOMPARE(reports.value(0), stoppedEarly(1, 5));
    const QString report = reports.value(1);
    QVERIFY2(report.endsWith(path(QStringLiteral("a.txt")) + QStringLiteral(": The file is read-only")),
             qPrintable(report));
    QCOMPARE(bytes(QStringLiteral("a.txt")), texts[0]);
    QCOMPARE(bytes(QStringLiteral("b.txt")), EncryptText(texts[1], m_key));
    QCOMPARE(bytes(QStringLiteral("c.txt")), texts[2]);
    // The window, gone for the user, was not touched after its close.
    QVERIFY(m_multi);
    // A run that ends in an open window clears this label. Here it still shows the last name, as
    // the run no longer writes to a window that was closed.
    QCOMPARE(label("Label3")->text(), QStringLiteral("b.txt"));
    QTRY_VERIFY(!m_multi);
}

void TestMulti::closingEndsTheRunABoxHolds_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("the Pause box") << true;
    QTest::newRow("a missing file's box") << false;
}

void TestMulti::closingEndsTheRunABoxHolds()
{
    QFETCH(bool, paused);
    const QList<Text> texts = writeFiveFiles();
    if (paused) {
        // Both rows lead to the same count. The Pause box opens while b.txt converts, and that
        // file is still finished; the missing-file box opens at c.txt, after a.txt and b.txt are
        // done.
        whileConverting(QStringLiteral("b.txt"), [&] { click("Command3"); });
    } else {
        QVERIFY(QFile::remove(path(QStringLiteral("c.txt"))));
    }
    // Closed as the window system asks, by its close box, while the box is up.
    m_boxes->onNext([&](QWidget* box) {
        // Goes the way a click on the close box goes, which a modal box can block, whereas a
        // direct close() would pass it by. Synchronous delivery means that the event has been
        // handled when the call returns.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(m_multi->windowHandle());
        // A box that kept the window from closing is answered, and the run goes on.
        if (box->isVisible()) {
            box->close();
        }
    });
    click("Command1");
    QVERIFY(!m_multi || !m_multi->isVisible());
    // Index 2 is left out because one of the rows deletes c.txt.
    for (int i : {0, 1, 3, 4}) {
        QCOMPARE(bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")),
                 i < 2 ? EncryptText(texts[i], m_key) : texts[i]);
    }
    // The box that held the run went to the onNext() handler and is not recorded, so the report of
    // the early stop is the only one in the list.
    QCOMPARE(m_boxes->texts(), QStringList{stoppedEarly(2, 5)});
    QTRY_VERIFY(!m_multi);
}

void TestMulti::aFolderEmptiedUnderTheRunIsToldOnce()
{
    const QList<Text> texts = writeFiveFiles();
    whileConverting(QStringLiteral("b.txt"), [&] { click("Command3"); });
    // While the run is paused the files after the one it converts go.
    m_boxes->onNext([&](QWidget* box) {
        for (const char* name : {"c.txt", "d.txt", "e.txt"}) {
            QVERIFY(QFile::remove(path(QLatin1String(name))));
        }
        box->close();
    });
    click("Command1");
    // Once the pause ends, b.txt is finished. At c.txt neither it nor the two files after it
    // exist, so a single box covers all three and gives the count of 2 of 5.
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("Cannot find required file: ") + path("c.txt")
                         + ", nor any of the 2 files listed after it. The run ends here: 2 of the 5 listed files "
                           "were converted."});
    QCOMPARE(bytes(QStringLiteral("b.txt")), EncryptText(texts[1], m_key));
    QVERIFY(label("Label3")->text().isEmpty() && label("Label4")->text().isEmpty());
}

void TestMulti::convertedFilesAreInPlaceBeforeALongTurnEnds_data()
{
    QTest::addColumn<qsizetype>("size");
    // Handed over before it begins, as it may take long to convert.
    QTest::newRow("a long text") << qsizetype(16) * 1024 * 1024;
    // Handed over while it converts.
    QTest::newRow("a shorter one") << qsizetype(1024) * 1024;
}

void TestMulti::convertedFilesAreInPlaceBeforeALongTurnEnds()
{
    QFETCH(qsizetype, size);
    const QList<Text> texts = writeFiveFiles();
    // Sorts after the five files, so they have all had their turn when this one begins.
    write(QStringLiteral("z.txt"), TestFiles::randomBytes(size, 9));
    control<FileList>("File1")->setPath(m_folder->path());
    bool inPlace = false;
    // The last file's turn lasts until the files before it are on disk, or
    // for long enough to say that they never would be.
    whileConverting(QStringLiteral("z.txt"), [&] {
        const auto converted = [&] {
            for (int i = 0; i < 5; ++i) {
                if (bytes(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")) != EncryptText(texts[i], m_key)) {
                    return false;
                }
            }
            return true;
        };
        // Waits inside the turn of z.txt, so the run cannot go on meanwhile, but other threads can
        // and events are still handled. A failure here leaves only this lambda, which is why
        // inPlace is checked again after the click.
        QTRY_VERIFY_WITH_TIMEOUT(inPlace = converted(), 10000);
    });
    click("Command1");
    QVERIFY(inPlace);
    QVERIFY(m_boxes->boxes().isEmpty());
}

void TestMulti::convertsItsOwnFilesOnce_data()
{
    // Called before the folder is listed, to add links or odd names to the three plain files. The
    // second change, duringB, is made while b.txt is being converted.
    QTest::addColumn<FolderChange>("layout");
    QTest::addColumn<FolderChange>("duringB");
    // Names below the base folder, which holds the run's folder "in" and "out" beside it.
    QTest::addColumn<QStringList>("converted");
    QTest::addColumn<QStringList>("reported");
    const FolderChange nothing = [](const QDir&, const QDir&) {};
    const QStringList abc{"in/a.txt", "in/b.txt", "in/c.txt"};
    const QStringList ac{"in/a.txt", "in/c.txt"};
    const QString changed = ": The file changed during its turn and was left as it is now";
    const QString secondName = ": Another name of a file this run took already; left alone";

    QTest::newRow("plain files") << nothing << nothing << abc << QStringList();
    QTest::newRow("link out of the folder") << FolderChange([](const QDir& in, const QDir& out) {
        TestFiles::write(out.filePath("secret.txt"), "secret");
        makeLink(out.filePath("secret.txt"), native(in, "notes.txt"));
    }) << nothing << abc
                                            << QStringList{"in/notes.txt: A link that leads out of the folder; left "
                                                           "alone"};
    // d.txt sorts after a.txt, so the file is taken under its own name first and the link is the
    // one reported.
    QTest::newRow("link after its file") << FolderChange([](const QDir& in, const QDir&) {
        makeLink("a.txt", native(in, "d.txt"));
    }) << nothing << abc << QStringList{"in/d.txt" + secondName};
    // 0.txt sorts first, so c.txt is reached through the link. Its content is converted and the
    // link stays a link, while c.txt is reported when its own turn comes.
    QTest::newRow("link before its file")
        << FolderChange([](const QDir& in, const QDir&) { makeLink("c.txt", native(in, "0.txt")); }) << nothing << abc
        << QStringList{"in/c.txt" + secondName};
    // Both names belong to one file. It is converted once, both names must then show the new
    // content, and the later name is still reported.
    QTest::newRow("hard link in the folder")
        << FolderChange([](const QDir& in, const QDir&) { makeHardLink(native(in, "a.txt"), native(in, "d.txt")); })
        << nothing << abc + QStringList{"in/d.txt"} << QStringList{"in/d.txt" + secondName};
    // Every name of the file shows the new content.
    QTest::newRow("hard link outside") << FolderChange(
        [](const QDir& in, const QDir& out) { makeHardLink(native(in, "a.txt"), native(out, "a.txt")); })
                                       << nothing << abc + QStringList{"out/a.txt"} << QStringList();
    QTest::newRow("name not valid UTF-8") << FolderChange([](const QDir& in, const QDir&) {
        makeHardLink(native(in, "a.txt"), native(in, "bad\\xFF.txt"));
        QVERIFY(::unlink(native(in, "a.txt").constData()) == 0);
    }) << nothing << QStringList{"in/bad\\xFF.txt", "in/b.txt", "in/c.txt"}
                                          << QStringList();
    // The file outside the folder must keep its content. The snapshot covers "out" as well, so
    // writing through the new link would be noticed.
    QTest::newRow("swapped for a link during its turn") << nothing << FolderChange([](const QDir& in, const QDir& out) {
        TestFiles::write(out.filePath("secret.txt"), "secret");
        QVERIFY(QFile::remove(in.filePath("b.txt")));
        makeLink(out.filePath("secret.txt"), native(in, "b.txt"));
    }) << ac << QStringList{"in/b.txt" + changed};
    QTest::newRow("deleted during its turn")
        << nothing << FolderChange([](const QDir& in, const QDir&) { QVERIFY(QFile::remove(in.filePath("b.txt"))); })
        << ac << QStringList{"in/b.txt" + changed};
    QTest::newRow("moved during its turn") << nothing << FolderChange([](const QDir& in, const QDir& out) {
        QVERIFY(QFile::rename(in.filePath("b.txt"), out.filePath("b.txt")));
    }) << ac << QStringList{"in/b.txt" + changed};
    QTest::newRow("grown during its turn") << nothing << FolderChange([](const QDir& in, const QDir&) {
        QFile file(in.filePath("b.txt"));
        QVERIFY(file.open(QIODevice::Append) && file.write("more") == 4);
    }) << ac << QStringList{"in/b.txt" + changed};
    // rename() puts another file under the same name in one step. The name never goes missing, so
    // only a check of which file it is can tell the difference.
    QTest::newRow("replaced during its turn") << nothing << FolderChange([](const QDir& in, const QDir&) {
        TestFiles::write(in.filePath("new"), "another file");
        QVERIFY(::rename(native(in, "new").constData(), native(in, "b.txt").constData()) == 0);
    }) << ac << QStringList{"in/b.txt" + changed};
    // a.txt, converted, waits for the files after it to share its sync: it is
    // put in place only while it still is the file read.
    const QStringList bc{"in/b.txt", "in/c.txt"};
    QTest::newRow("grown while its group waits") << nothing << FolderChange([](const QDir& in, const QDir&) {
        QFile file(in.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::Append) && file.write("more") == 4);
    }) << bc << QStringList{"in/a.txt" + changed};
    QTest::newRow("replaced while its group waits") << nothing << FolderChange([](const QDir& in, const QDir&) {
        TestFiles::write(in.filePath("new"), "another file");
        QVERIFY(::rename(native(in, "new").constData(), native(in, "a.txt").constData()) == 0);
    }) << bc << QStringList{"in/a.txt" + changed};
    QTest::newRow("deleted while its group waits")
        << nothing << FolderChange([](const QDir& in, const QDir&) { QVERIFY(QFile::remove(in.filePath("a.txt"))); })
        << bc << QStringList{"in/a.txt" + changed};
}

void TestMulti::convertsItsOwnFilesOnce()
{
    QFETCH(FolderChange, layout);
    QFETCH(FolderChange, duringB);
    QFETCH(QStringList, converted);
    QFETCH(QStringList, reported);
    const QDir base(m_folder->path());
    QVERIFY(base.mkdir("in") && base.mkdir("out"));
    const QDir in(base.filePath("in"));
    const QDir out(base.filePath("out"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        // The seed comes from the name, so the three files of equal length have different
        // contents.
        TestFiles::write(in.filePath(name), TestFiles::randomBytes(3000, qHash(QByteArray(name))));
    }
    layout(in, out);
    // The layout is in place by now, so this listing already includes its links and odd names.
    control<FolderList>("Dir1")->setPath(in.path());
    const QMap<QString, QByteArray> before = snapshot(base);
    // Listed readably, whatever the bytes of their names.
    for (const QString& name : converted) {
        // mid(3) takes off "in/". Names under "out" are passed over, since the window does not
        // list that folder.
        QVERIFY(!name.startsWith("in/") || control<FileList>("File1")->entries().contains(name.mid(3)));
    }
    // What the files are after the change, for those the run must leave alone.
    QMap<QString, QByteArray> left = before;
    whileConverting("b.txt", [&] {
        duringB(in, out);
        // Taken after the change, because a file altered in mid-run must keep the altered content
        // and not the one it had at the start.
        left = snapshot(base);
    });
    click("Command1");

    const QMap<QString, QByteArray> after = snapshot(base);
    // The run may neither add a listed name nor lose one, compared with the folder as the change
    // left it.
    QCOMPARE(after.keys(), left.keys());
    for (const QString& name : after.keys()) {
        // mid(5) takes off the "file " in front of the content. The text to encipher comes from
        // before and not from left, as a.txt may already be converted when left is taken.
        const QByteArray expected
            = converted.contains(name) ? "file " + EncryptText(before[name].mid(5), m_key) : left[name];
        QVERIFY2(after[name] == expected, qPrintable(name));
    }
    QStringList lines;
    for (const QString& line : reported) {
        lines.append(base.filePath(line));
    }
    // All the failures of a run share one box at its end. With none expected, no box may appear at
    // all.
    QCOMPARE(m_boxes->texts(),
             lines.isEmpty() ? QStringList()
                             : QStringList{"These files could not be converted and were left as they were:\n\n"
                                           + lines.join('\n')});
}

QTEST_MAIN(TestMulti)
#include "TestMulti.moc"
