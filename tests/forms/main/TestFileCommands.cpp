/*
 * Runs the main window's open, save and new commands against real files in a temporary folder and
 * checks what the user would find afterwards: both fields, the caption, the length label, the
 * message boxes and the files on disk. A case first queues its reply to the file dialog and then
 * triggers the command, because a dialog that shows holds the command until it is answered. The
 * boxes met on the way are recorded, and checking them also clears the record, so successive
 * checks in a case don't see each other's boxes. The window and the folder are made anew around
 * each case, so no content, undo step or file carries over.
 */
#include "forms/main/Crypt.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TestFiles.h"
#include "textarea/TextArea.h"
#include "widgets/FileDialogParts.h"
#include "widgets/KeyField.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A prefix: the cases append the full path asked for. When this box comes, the one below follows
// it, so a missing file gives two boxes in that order.
const auto NotFound = QStringLiteral("Cannot find required file: ");
// Shown for an empty file, for one that can't be read and for one that memory can't hold, so the
// text alone doesn't tell which of these happened.
const auto EmptyOrTooLarge = QStringLiteral("File was either empty, or was too large to open. (Maximum 32768 bytes.)");
// A caption set by hand. Its path lies outside the temporary folder, so a caption left alone can
// be told both from the bare program name and from one that a command has just set.
const auto Earlier = QStringLiteral("Scrivlock - /earlier/text.txt");

// Sets the mode exactly as given, since chmod is not subject to the umask. A failing QVERIFY
// returns from this helper alone: the case is marked as failed, but its next line still runs.
void setMode(const QString& path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// A read of the file moves its access time forward again, whatever the mount's
// atime policy (relatime updates an access time older than the modification).
void setAccessTimeBack(const QString& path)
{
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // The first entry is the access time, the second the modification time, which UTIME_OMIT
    // leaves as it is. A file modified at 10:00:00 thus appears last read at 09:00:00.
    const timespec times[2] = {{status.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Whole seconds are enough, because the time was set back an hour and a read moves it by about
// 3600 of them. Gives 0 when the file can't be examined.
time_t accessTime(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_atim.tv_sec : 0;
}

} // namespace

// Qt Test runs init() and cleanup() around each slot, and for a slot with a namesake ending in
// _data, around each row which that namesake adds.
class TestFileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dialogIsSetUpAfreshEachTime();
    void dialogShowsItsColumnsWhole();
    void textAndKeyRoundTripEveryByte();
    void failedOpenEmptiesTheField_data();
    void failedOpenEmptiesTheField();
    void fieldIsEmptiedBeforeTheLoad();
    void openTextIsOneUndoStep();
    void undoPutsTheWindowBackAsItWas();
    void folderTypedIntoOpenIsShown();
    void completionClosesWithTheDialog();
    void completionStaysClosedAfterALateListing();
    void listingReadsNoFile();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void emptyFieldIsNotSaved_data();
    void emptyFieldIsNotSaved();
    void saveReplacesWithoutAsking();
    void newKeyFileIsTheOwnersAlone();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void keyOfManyMegabytesRoundTrips();
    void openKeyWithMemoryShortShowsTheBox();
    void largeTextOpens_data();
    void largeTextOpens();

private:
    // Queues the reply to the next dialog, so it has to come before the trigger. A path is entered
    // and accepted, nullopt cancels, and look is handed the dialog so that a case can check it
    // while it is open.
    void answer(
        const std::optional<QString>& path, const std::function<void(QFileDialog*)>& look = [](QFileDialog*) {})
    {
        FileDialogs::answerNext(*m_main.boxes, path, look);
    }
    // Hands the list back through popup, as the callers look at it again after the command has
    // ended. A QPointer turns null if the widget is deleted by then, which is why they test it
    // before asking whether it is visible.
    static void startCompletion(QFileDialog* dialog, const QString& start, QPointer<QWidget>& popup);
    void expectBoxes(const QStringList& texts);
    // Builds a path and creates nothing. Valid only between init() and cleanup(), while m_dir
    // holds a folder.
    QString file(const QString& name) const { return m_dir->filePath(name); }

    MainWindow m_main;
    // Held by pointer so that each case gets a folder of its own; resetting it deletes the folder
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// If a check fails in here, Qt Test doesn't run the case itself, so the cases can rely on the
// folder being there.
void TestFileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Open to others, so that a command run as an ordinary user reaches the files.
    setMode(m_dir->path(), 0755);
    m_main.open();
}

// Goes in the reverse order of init(): the window is closed before the folder its dialog may have
// been showing is deleted.
void TestFileCommands::cleanup()
{
    m_main.close();
    m_dir.reset();
}

// Types the start of a name, key by key, and waits for the list of names
// completing it: the folder's names arrive from a thread of the dialog's own.
void TestFileCommands::startCompletion(QFileDialog* dialog, const QString& start, QPointer<QWidget>& popup)
{
    QLineEdit* name = FileDialogParts::nameField(dialog);
    QVERIFY(name->completer());
    popup = name->completer()->popup();
    FileDialogs::focus(name);
    QTest::keyClicks(name, start);
    QTRY_VERIFY(popup->isVisible());
}

// Compares the texts in the order the boxes came, then the look of each box. An empty list demands
// that no box came at all. The file dialogs answered on the way are not counted among them.
void TestFileCommands::expectBoxes(const QStringList& texts)
{
    QCOMPARE(m_main.boxes->texts(), texts);
    for (const ModalAnswerer::Box& box : m_main.boxes->boxes()) {
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    }
    // Starts the next check from nothing. Without this, a case that calls the helper twice would
    // meet its earlier boxes again.
    m_main.boxes->clear();
}

void TestFileCommands::dialogIsSetUpAfreshEachTime()
{
    TestFiles::write(file("t.txt"), "text");
    // The dialog is built on first use, and then serves every command.
    QVERIFY(!m_main.window->findChild<QFileDialog*>());
    // Filled by the first dialog seen and compared with in the later uses, which shows that one
    // object serves all four commands.
    QPointer<QFileDialog> shared;
    const auto expect = [&](const QString& filter, QFileDialog::AcceptMode mode, const QString& title) {
        // The checker runs after expect has returned, so it copies filter, mode and title, which
        // are gone by then. Only shared is taken by reference, since the checkers must all see the
        // dialog that the first one stored.
        return [=, &shared](QFileDialog* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("CommonDialog1"));
            if (!shared) {
                shared = dialog;
            }
            QCOMPARE(dialog, shared.data());
            QCOMPARE(dialog->nameFilters(), QStringList{filter});
            QCOMPARE(dialog->selectedNameFilter(), filter);
            QCOMPARE(dialog->acceptMode(), mode);
            QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            // Qt's own title for the mode: the command sets none.
            QCOMPARE(dialog->windowTitle(), title);
            QVERIFY(dialog->defaultSuffix().isEmpty());
            // Nothing of an earlier use is proposed, typed or selected.
            QVERIFY(FileDialogParts::nameField(dialog)->text().isEmpty());
            QVERIFY(!FileDialogParts::fileList(dialog)->selectionModel()->hasSelection());
        };
    };
    // The order of the four uses makes leftovers visible: from Open Text to Save Key both filter
    // and mode change, from there to Open Key only the mode, and then both again. Names were
    // accepted in earlier uses, so a stale name or selection would show too.
    answer(file("t.txt"), expect("Text Files (*.txt)", QFileDialog::AcceptOpen, "Open"));
    m_main.trigger("sOpenText");
    answer(file("k.key"), expect("Key Files (*.key)", QFileDialog::AcceptSave, "Save As"));
    // An empty key would be refused with a box before any dialog, and the queued answer would go
    // unused.
    m_main.key->setContent(Key("key"));
    m_main.trigger("sSaveKey");
    answer(std::nullopt, expect("Key Files (*.key)", QFileDialog::AcceptOpen, "Open"));
    m_main.trigger("sOpenKey");
    answer(file("t2.txt"), expect("Text Files (*.txt)", QFileDialog::AcceptSave, "Save As"));
    m_main.trigger("sSaveText");
    expectBoxes({});
    QCOMPARE(TestFiles::read(file("k.key")), QByteArray("key"));
    // The text loaded in the first step has come through the key commands in between unchanged.
    QCOMPARE(TestFiles::read(file("t2.txt")), QByteArray("text"));
    QCOMPARE(m_main.window->findChildren<QFileDialog*>().size(), 1);
}

void TestFileCommands::dialogShowsItsColumnsWhole()
{
    answer(std::nullopt, [](QFileDialog* dialog) {
        QTreeView* details = FileDialogParts::detailList(dialog);
        QHeaderView* header = details->header();
        // The date column holds a whole date, and every column fits in the list.
        const int date = details->fontMetrics().horizontalAdvance(FileDialogParts::widestDate());
        // The last column is the date. It has to be wider than the bare text, as a cell also needs
        // some margin around it.
        QVERIFY(header->sectionSize(header->count() - 1) > date);
        // The header's length is the sum of its visible columns, so anything above the viewport's
        // width would have to be scrolled to.
        QVERIFY2(header->length() <= details->viewport()->width(),
                 QByteArray::number(header->length()) + " > " + QByteArray::number(details->viewport()->width()));
    });
    m_main.trigger("sOpenText");
    expectBoxes({});
}

// Opens and saves in one sequence, checking after each command that it left the other field, the
// caption and the length as they should be. Opening a text sets the caption, saving one puts it
// back to the bare program name, and the key commands don't touch it.
void TestFileCommands::textAndKeyRoundTripEveryByte()
{
    const QByteArray bytes = TestFiles::everyByte();
    TestFiles::write(file("all.txt"), bytes);
    TestFiles::write(file("all.key"), bytes);
    m_main.text->setContent(Text("earlier"));
    m_main.key->setContent(Key("earlier"));

    answer(file("all.txt"));
    m_main.trigger("sOpenText");
    QCOMPARE(m_main.text->content(), bytes);
    QCOMPARE(m_main.window->windowTitle(), "Scrivlock - " + file("all.txt"));
    QCOMPARE(m_main.length->text(), QString::number(bytes.size()) + " bytes");
    QCOMPARE(m_main.key->content(), Key("earlier"));

    // No such file exists yet, so the open fails. The next open has to work normally after that.
    answer(file("key.key"));
    m_main.trigger("sOpenKey");
    expectBoxes({NotFound + file("key.key"), EmptyOrTooLarge});
    answer(file("all.key"));
    m_main.trigger("sOpenKey");
    QCOMPARE(m_main.key->content(), bytes);
    QCOMPARE(m_main.window->windowTitle(), "Scrivlock - " + file("all.txt"));
    QCOMPARE(m_main.length->text(), QString::number(bytes.size()) + " bytes");

    answer(file("saved.key"));
    m_main.trigger("sSaveKey");
    QCOMPARE(TestFiles::read(file("saved.key")), bytes);
    QCOMPARE(m_main.window->windowTitle(), "Scrivlock - " + file("all.txt"));
    answer(file("saved.txt"));
    m_main.trigger("sSaveText");
    QCOMPARE(TestFiles::read(file("saved.txt")), bytes);
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
    // An edited text is saved from its pieces, as it stands.
    m_main.text->setSelection(100, 110);
    QTest::keyClick(m_main.text, Qt::Key_X);
    answer(file("edited.txt"));
    m_main.trigger("sSaveText");
    QCOMPARE(TestFiles::read(file("edited.txt")), bytes.left(100) + 'x' + bytes.mid(110));
    expectBoxes({});
}

// Two commands with five situations each give ten rows. The found column says whether the file
// counts as present: a hidden file and a fifo do exist, yet are reported as not found, while an
// empty or unreadable one is found and gives just the second box.
void TestFileCommands::failedOpenEmptiesTheField_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    for (const char* command : {"sOpenText", "sOpenKey"}) {
        const auto row = [&](const char* situation) {
            // A row can't be copied and a lambda with a deduced return type would return a copy,
            // hence the address, which the callers dereference to append the remaining columns.
            // Values must follow the order of the addColumn calls.
            return &(QTest::addRow("%s, %s", command, situation) << QByteArray(command));
        };
        *row("missing") << "missing.txt" << false;
        *row("hidden") << ".hidden.txt" << false;
        *row("fifo") << "fifo.txt" << false;
        *row("empty") << "empty.txt" << true;
        *row("no read permission") << "locked.txt" << true;
    }
}

void TestFileCommands::failedOpenEmptiesTheField()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, name);
    QFETCH(bool, found);
    TestFiles::write(file(".hidden.txt"), "hidden");
    TestFiles::write(file("empty.txt"), "");
    TestFiles::write(file("locked.txt"), "locked");
    setMode(file("locked.txt"), 0);
    QVERIFY(TestFiles::makeFifo(file("fifo.txt")));
    m_main.window->setWindowTitle(Earlier);
    m_main.text->setContent(Text("text"));
    m_main.key->setContent(Key("key"));
    const bool text = command == "sOpenText";

    answer(file(name));
    {
        // Mode 0 doesn't stop root from reading a file, so the command runs as an ordinary user
        // for the locked row to mean anything. The scope ends right after the command.
        AsOrdinaryUser user;
        m_main.trigger(command.constData());
    }
    expectBoxes(found ? QStringList{EmptyOrTooLarge} : QStringList{NotFound + file(name), EmptyOrTooLarge});
    QCOMPARE(m_main.window->windowTitle(), Earlier);
    // Only the field the command was to fill is emptied. For sOpenKey the text stays, and with it
    // the length of its 4 bytes.
    QCOMPARE(m_main.text->content(), text ? Text() : Text("text"));
    QCOMPARE(m_main.key->content(), text ? Key("key") : Key());
    QCOMPARE(m_main.length->text(), text ? QStringLiteral("0 bytes") : QStringLiteral("4 bytes"));
}

void TestFileCommands::fieldIsEmptiedBeforeTheLoad()
{
    m_main.text->setContent(Text("text"));
    // Optional, so that a box that never came is told apart from one that came while the text was
    // empty.
    std::optional<Text> whileReporting;
    answer(file("missing.txt"));
    // Replies are used in the order they are queued: the dialog takes the one above, the first
    // message box takes this one. It must close the box itself, or the command would not return.
    m_main.boxes->onNext([&](QWidget* box) {
        whileReporting = m_main.text->content();
        static_cast<QMessageBox*>(box)->buttons().constFirst()->click();
    });
    m_main.trigger("sOpenText");
    QCOMPARE(whileReporting, std::optional<Text>(Text()));
    // The box saying that the file was not found went to the handler above and is not in the
    // record, so only the second one is left to expect.
    expectBoxes({EmptyOrTooLarge});
}

// One undo has to bring back the earlier text whole, with its line break as it was, and leave
// nothing more to undo: setContent() itself adds no step. Redo then loads the text again without
// another dialog.
void TestFileCommands::openTextIsOneUndoStep()
{
    const Text earlier("earlier\r\ntext");
    m_main.text->setContent(earlier);
    TestFiles::write(file("t.txt"), "loaded");
    answer(file("t.txt"));
    m_main.trigger("sOpenText");
    QCOMPARE(m_main.text->content(), Text("loaded"));
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_main.text->content(), earlier);
    QCOMPARE(m_main.text->content().constData(), earlier.constData());
    QVERIFY(!m_main.text->isUndoAvailable());
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_main.text->content(), Text("loaded"));
}

// Undo of Open Text brings its caption back with the text, undo of New the key
// too; Open Key is no step of the text's, so undo leaves the key it loaded.
// Redo does each command again.
void TestFileCommands::undoPutsTheWindowBackAsItWas()
{
    // A snapshot of caption, key, text and length, in that order, so that a whole state of the
    // window is compared at once. Latin-1 gives one character for each byte.
    const auto window = [this] {
        return QStringList{m_main.window->windowTitle(),
                           QString::fromLatin1(m_main.key->content()),
                           QString::fromLatin1(m_main.text->content()),
                           m_main.length->text()};
    };
    const auto open = [this](const char* command, const QString& name) {
        answer(file(name));
        m_main.trigger(command);
    };
    const auto undo = [this] { QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [this] { QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    TestFiles::write(file("a.txt"), "first text");
    TestFiles::write(file("b.txt"), "second");
    TestFiles::write(file("k.key"), "loaded key");
    m_main.key->setContent(Key("typed key"));
    m_main.text->setContent(Text("typed"));
    const QStringList start = window();

    open("sOpenText", "a.txt");
    const QStringList openedA{"Scrivlock - " + file("a.txt"), "typed key", "first text", "10 bytes"};
    QCOMPARE(window(), openedA);
    open("sOpenText", "b.txt");
    open("sOpenKey", "k.key");
    const QStringList openedB{"Scrivlock - " + file("b.txt"), "loaded key", "second", "6 bytes"};
    QCOMPARE(window(), openedB);
    // A failed open empties the text and leaves the caption.
    open("sOpenText", "missing.txt");
    expectBoxes({NotFound + file("missing.txt"), EmptyOrTooLarge});
    const QStringList failed{"Scrivlock - " + file("b.txt"), "loaded key", "", "0 bytes"};
    QCOMPARE(window(), failed);
    m_main.trigger("sNew");
    const QStringList cleared{"Scrivlock", "", "", "0 bytes"};
    QCOMPARE(window(), cleared);

    // The states in the order undo reaches them, taking back New, the failed open, b.txt and
    // a.txt. The last two never existed on the way forward: they pair the earlier texts with the
    // key loaded later, and "typed key" doesn't come back.
    const QList<QStringList> before{failed,
                                    openedB,
                                    {"Scrivlock - " + file("a.txt"), "loaded key", "first text", "10 bytes"},
                                    {start[0], "loaded key", start[2], start[3]}};
    for (const QStringList& expected : before) {
        undo();
        QCOMPARE(window(), expected);
    }
    QVERIFY(!m_main.text->isUndoAvailable());
    // Redo passes the same states the other way. It begins with the opening of a.txt, again with
    // the loaded key, and ends with the window that New cleared.
    const QList<QStringList> after{before[2], openedB, failed, cleared};
    for (const QStringList& expected : after) {
        redo();
        QCOMPARE(window(), expected);
    }
    QVERIFY(!m_main.text->isRedoAvailable());
}

void TestFileCommands::folderTypedIntoOpenIsShown()
{
    // The name ends in .txt like a text file's, so nothing but its being a folder sets it apart.
    QVERIFY(QDir(m_dir->path()).mkdir("folder.txt"));
    m_main.text->setContent(Text("text"));
    QString shown;
    bool stayed = false;
    m_main.boxes->onNext([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        FileDialogs::typeInto(dialog, file("folder.txt"));
        // Recorded here and checked after the command. A check failing at this point would leave
        // the handler before the cancel, and the dialog would stay open and hold the command.
        shown = dialog->directory().absolutePath();
        stayed = dialog->isVisible();
        FileDialogs::cancel(dialog);
    });
    m_main.trigger("sOpenText");
    // The dialog opens the folder rather than returning it.
    QVERIFY(stayed);
    QCOMPARE(shown, file("folder.txt"));
    expectBoxes({});
    QCOMPARE(m_main.text->content(), Text("text"));
    // A folder dropped onto the text area comes this far.
    m_main.window->openTextFile(file("folder.txt"));
    // Without the dialog in between, a folder is treated like a missing file: both boxes come, the
    // text is emptied and the caption stays.
    expectBoxes({NotFound + file("folder.txt"), EmptyOrTooLarge});
    QVERIFY(m_main.text->content().isEmpty());
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
}

void TestFileCommands::completionClosesWithTheDialog()
{
    TestFiles::write(file("t.txt"), "text");
    QPointer<QWidget> popup;
    m_main.boxes->onNext([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        // Closes the dialog on every way out of the handler, including a failed check, which
        // returns early. After a name has been accepted the cancel changes nothing: the text is
        // still loaded.
        const auto close = qScopeGuard([dialog] { FileDialogs::cancel(dialog); });
        startCompletion(dialog, file("t"), popup);
        FileDialogs::typeInto(dialog, file("t.txt"));
    });
    m_main.trigger("sOpenText");
    QCOMPARE(m_main.text->content(), Text("text"));
    QVERIFY(popup && !popup->isVisible());
}

// While the completion shows, a user's keys go to it, and it hands them to the
// name field. Typed quickly on into a folder not yet listed, the name matches
// nothing, and Enter closes the dialog; the listing, coming in after that, must
// not bring the completion back.
void TestFileCommands::completionStaysClosedAfterALateListing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("only a real window system gives the keys to the completion; TestFileCommandsOnX11 runs this");
    }
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("late")));
    // Its name begins with the name typed below, so the late listing does bring something that
    // could complete it.
    TestFiles::write(file("late/t.txt.old"), "old");
    QPointer<QWidget> popup;
    std::unique_ptr<QSignalSpy> listed;
    m_main.boxes->onNext([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        const auto close = qScopeGuard([dialog] { FileDialogs::cancel(dialog); });
        startCompletion(dialog, file("l"), popup);
        // A failed check inside startCompletion returns only from that helper. Going on would send
        // keys to a list that may not be there; the guard above still closes the dialog.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Set up before the folder's name is typed, so that its listing can't be missed. It is
        // kept outside the handler because the signal is awaited after the command has returned.
        listed = std::make_unique<QSignalSpy>(FileDialogParts::folderModel(dialog), &QFileSystemModel::directoryLoaded);
        // Continues the "l" already typed, which makes late/t.txt.
        QTest::keyClicks(popup, QStringLiteral("ate/t.txt"));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    m_main.text->setContent(Text("text"));
    m_main.trigger("sSaveText");
    // The file has the name typed in full, so the keys did reach the name field through the list.
    QCOMPARE(TestFiles::read(file("late/t.txt")), QByteArray("text"));
    QVERIFY(listed);
    // Other folders may be reported as well, so the wait is for this one. Until it has been
    // listed, a closed completion would prove nothing.
    QTRY_VERIFY(std::any_of(listed->cbegin(), listed->cend(), [this](const QList<QVariant>& arguments) {
        return arguments.value(0).toString() == file("late");
    }));
    QVERIFY(popup && !popup->isVisible());
}

void TestFileCommands::listingReadsNoFile()
{
    // Names that tell nothing of the type, and contents that would.
    const QMap<QString, QByteArray> files{
        {"notes", "%PDF-1.4\n"}, {"run", "#!/bin/sh\n"}, {"page.data", "<html><body>"}, {"k.key", "key"}};
    // Each file's own: the files may be written in different seconds.
    QMap<QString, time_t> before;
    for (auto it = files.begin(); it != files.end(); ++it) {
        TestFiles::write(file(it.key()), it.value());
        // Has to follow the write, as the new time is reckoned from the modification time.
        setAccessTimeBack(file(it.key()));
        before[it.key()] = accessTime(file(it.key()));
    }
    // A control: this file is read on purpose. If its access time doesn't move, as on a mount that
    // keeps none, the comparison at the end could never fail, so the case is skipped.
    TestFiles::write(file("probe"), "probe");
    setAccessTimeBack(file("probe"));
    const time_t unread = accessTime(file("probe"));
    TestFiles::read(file("probe"));
    if (accessTime(file("probe")) == unread) {
        QSKIP("this file system does not record reads");
    }
    m_main.boxes->onNext([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QVERIFY(dialog);
        // Nothing else ends this dialog: the handler only waits, and leaving it cancels.
        const auto close = qScopeGuard([dialog] { FileDialogs::cancel(dialog); });
        dialog->setDirectory(m_dir->path());
        QFileSystemModel* model = FileDialogParts::folderModel(dialog);
        // Types and icons come from a thread of the model's own; wait until it named them all.
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Keeps the event loop running while it waits, which the model needs to take in the
            // results of its thread.
            QTRY_VERIFY(!model->type(model->index(file(it.key()))).isEmpty());
        }
    });
    m_main.trigger("sOpenKey");
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A single read would have moved the time forward by about an hour. The message names the
        // file concerned.
        QVERIFY2(accessTime(file(it.key())) == before[it.key()], qPrintable(it.key() + " was read"));
    }
}

void TestFileCommands::cancelChangesNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    for (const char* command : {"sOpenText", "sSaveText", "sOpenKey", "sSaveKey"}) {
        QTest::newRow(command) << QByteArray(command);
    }
}

void TestFileCommands::cancelChangesNothing()
{
    QFETCH(QByteArray, command);
    m_main.window->setWindowTitle(Earlier);
    m_main.text->setContent(Text("text"));
    m_main.key->setContent(Key("key"));
    answer(std::nullopt);
    m_main.trigger(command.constData());
    expectBoxes({});
    QCOMPARE(m_main.window->windowTitle(), Earlier);
    QCOMPARE(m_main.text->content(), Text("text"));
    QCOMPARE(m_main.key->content(), Key("key"));
    QCOMPARE(m_main.length->text(), QStringLiteral("4 bytes"));
    // The folder was empty at the start, so this also rules out a file left behind by a cancelled
    // save.
    QVERIFY(TestFiles::names(m_dir->path()).isEmpty());
}

void TestFileCommands::emptyFieldIsNotSaved_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << QByteArray("sSaveText") << "There was no text to save.";
    QTest::newRow("key") << QByteArray("sSaveKey") << "There was no key to save.";
}

// Both fields are empty in the new window, so the command must stop at the box. It leaves the
// caption too, unlike a Save Text that gets as far as writing.
void TestFileCommands::emptyFieldIsNotSaved()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, message);
    m_main.window->setWindowTitle(Earlier);
    // No dialog is answered: one that showed would hold the command.
    m_main.trigger(command.constData());
    expectBoxes({message});
    QCOMPARE(m_main.window->windowTitle(), Earlier);
}

void TestFileCommands::saveReplacesWithoutAsking()
{
    // Far longer than the new text, so any old bytes left after the first three would show up in
    // the comparison.
    TestFiles::write(file("t.txt"), QByteArray(5000, 'o'));
    m_main.text->setContent(Text("new"));
    answer(file("t.txt"));
    m_main.trigger("sSaveText");
    expectBoxes({});
    QCOMPARE(TestFiles::read(file("t.txt")), QByteArray("new"));
}

void TestFileCommands::newKeyFileIsTheOwnersAlone()
{
    // The modes expected below depend on the umask, which belongs to the whole process, so it is
    // fixed here and put back on leaving. With 022, an ordinary new file asked for with 0666 gets
    // 0644.
    const mode_t umask = ::umask(022);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    const auto modeOf = [](const QString& path) {
        struct stat status;
        // Keeps the permission bits and drops those for the file type. A file that can't be
        // examined gives 0, which matches none of the modes expected.
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    m_main.key->setContent(Key("key"));
    m_main.text->setContent(Text("text"));
    answer(file("new.key"));
    m_main.trigger("sSaveKey");
    answer(file("new.txt"));
    m_main.trigger("sSaveText");
    // A key that replaces another keeps the mode its owner gave the file.
    TestFiles::write(file("shared.key"), "old");
    // Neither the 0600 of a new key file nor the 0644 of a new text, so a mode that was kept can
    // be told from one newly given.
    setMode(file("shared.key"), 0640);
    answer(file("shared.key"));
    m_main.trigger("sSaveKey");
    expectBoxes({});
    QCOMPARE(modeOf(file("new.key")), 0600u);
    QCOMPARE(modeOf(file("new.txt")), 0644u);
    QCOMPARE(modeOf(file("shared.key")), 0640u);
    QCOMPARE(TestFiles::read(file("shared.key")), QByteArray("key"));
}

// Two commands with six situations each give twelve rows. The test compares the situation strings
// literally, so renaming one here means renaming it there. The reason is the second line of the
// box, after the path.
void TestFileCommands::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    for (const char* command : {"sSaveText", "sSaveKey"}) {
        const auto row = [&](const char* situation) {
            return &(QTest::addRow("%s, %s", command, situation)
                     << QByteArray(command) << QString::fromLatin1(situation));
        };
        *row("read-only") << "The file is read-only";
        *row("missing folder") << "No such file or directory";
        *row("full tmpfs") << "No space left on device";
        // A second name has the file written in place.
        *row("full tmpfs, in place") << "No space left on device";
        *row("file size limit") << "File too large";
        *row("path too long") << "The path is longer than the system allows";
    }
}

void TestFileCommands::failedSaveKeepsTheOldFile()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    // Lives until the end of the case, because the folder checked at the end may lie in it. It is
    // made just for the situations that need one; where that isn't possible, the case is skipped
    // with its reason.
    std::unique_ptr<SmallFileSystem> small;
    QString folder = m_dir->path();
    if (situation.startsWith("full tmpfs") || situation == "file size limit") {
        small = std::make_unique<SmallFileSystem>(
            situation.startsWith("full tmpfs") ? SmallFileSystem::Kind::Tmpfs : SmallFileSystem::Kind::FileSizeLimit);
        if (small->path().isEmpty()) {
            QSKIP(qPrintable(small->reason()));
        }
        folder = small->path();
    }
    const QString old = folder + "/old.txt";
    TestFiles::write(old, "old content");
    if (situation == "read-only") {
        setMode(old, 0444);
    }
    if (situation == "full tmpfs, in place") {
        QVERIFY(::link(QFile::encodeName(old).constData(), QFile::encodeName(folder + "/second").constData()) == 0);
    }
    // Listed after all the preparations, so that the comparison at the end shows any temporary
    // file a failed save left behind.
    const QStringList names = TestFiles::names(folder);
    QString path = situation == "missing folder" ? folder + "/missing/new.txt" : old;
    if (situation == "path too long") {
        // Each part adds 251 characters, so 17 of them make 4267, beyond the 4096 that Linux
        // allows for a path. Each name stays below the limit of 255 for a single one, so it is the
        // whole path that is too long.
        path = folder + QString("/" + QString(250, 'd')).repeated(17) + "/old.txt";
    }
    // Four times the capacity, so the write is bound to fail on the small file systems. Both
    // fields get it, and one test body serves both commands.
    const QByteArray content = TestFiles::randomBytes(4 * SmallFileSystem::Capacity, 3);
    m_main.text->setContent(content);
    m_main.key->setContent(content);
    m_main.window->setWindowTitle(Earlier);
    answer(path);
    m_main.trigger(command.constData());
    expectBoxes({"Could not save file: " + path + "\n" + reason});
    QCOMPARE(TestFiles::read(old), QByteArray("old content"));
    QCOMPARE(TestFiles::names(folder), names);
    // Save Text resets the caption whether or not the write succeeded.
    QCOMPARE(m_main.window->windowTitle(), command == "sSaveText" ? QStringLiteral("Scrivlock") : Earlier);
}

// Uses the same key as the next case, where memory is limited. Since it loads and saves here
// without a box, the failure there comes from the memory and not from the size.
void TestFileCommands::keyOfManyMegabytesRoundTrips()
{
    const QByteArray key = TestFiles::randomBytes(64 * 1024 * 1024, 6);
    TestFiles::write(file("long.key"), key);
    answer(file("long.key"));
    m_main.trigger("sOpenKey");
    expectBoxes({});
    QVERIFY(m_main.key->content() == key);
    answer(file("saved.key"));
    m_main.trigger("sSaveKey");
    expectBoxes({});
    QVERIFY(TestFiles::read(file("saved.key")) == key);
}

void TestFileCommands::openKeyWithMemoryShortShowsTheBox()
{
    TestFiles::write(file("long.key"), TestFiles::randomBytes(64 * 1024 * 1024, 6));
    m_main.key->setContent(Key("key"));
    answer(file("long.key"));
    {
        // Room for the dialog, not for the key.
        MemoryLimit limit(48 << 20);
        m_main.trigger("sOpenKey");
    }
    expectBoxes({EmptyOrTooLarge});
    QVERIFY(m_main.key->content().isEmpty());
}

void TestFileCommands::largeTextOpens_data()
{
    QTest::addColumn<QByteArray>("big");
    QTest::addColumn<TextView>("view");
    QTest::newRow("random bytes") << TestFiles::randomBytes(8 * 1024 * 1024, 5) << TextView::CodePage;
    // Read beside the text area getting ready for its first rows.
    const QByteArray line
        = QStringLiteral("Grüße aus Köln — “quoted”, привет мир, مرحبا, 漢字 👋🏽\r\n")
              .toUtf8();
    // The division rounds down, so the repeated lines may fall short by less than one line. The
    // spaces make up the rest to exactly 8388608 bytes, the length the test expects of every row,
    // and being single bytes they keep the text valid UTF-8.
    QByteArray scripts = line.repeated(8 * 1024 * 1024 / line.size());
    scripts += QByteArray(8 * 1024 * 1024 - scripts.size(), ' ');
    QTest::newRow("mixed scripts") << scripts << TextView::Utf8;
    // A character cut short at the end: the text is no UTF-8, though its start is.
    scripts.back() = '\xe2';
    QTest::newRow("mixed scripts, cut short at the end") << scripts << TextView::CodePage;
}

void TestFileCommands::largeTextOpens()
{
    QFETCH(QByteArray, big);
    QFETCH(TextView, view);
    TestFiles::write(file("big.txt"), big);
    answer(file("big.txt"));
    m_main.trigger("sOpenText");
    expectBoxes({});
    QCOMPARE(m_main.text->content(), big);
    QCOMPARE(m_main.length->text(), QStringLiteral("8388608 bytes"));
    // The view is chosen from the whole content: text that is valid UTF-8 to its end is shown as
    // such, while random bytes, or a single bad byte at the very end, give the code page.
    QCOMPARE(m_main.text->textView(), view);
    // One step, that undo takes back whole.
    m_main.text->undo();
    QVERIFY(m_main.text->content().isEmpty());
    QVERIFY(!m_main.text->isUndoAvailable());
}

QTEST_MAIN(TestFileCommands)
#include "TestFileCommands.moc"
