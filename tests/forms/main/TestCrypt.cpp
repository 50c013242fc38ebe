/*
 * Drives the main window through its menu commands, fields and key events, then checks what the
 * fields, the length label, the title and the message boxes hold. Qt Test calls init() and
 * cleanup() around each test function and each of its data rows, so every case opens the shared
 * m_main anew. Converted text is compared with EncryptText or DecryptText called directly on the
 * same bytes. Tests of what happens during a run queue a zero timer before they trigger the
 * command: the timer fires when the run pumps events, and the trigger returns once the run has
 * ended.
 */
#include "cipher/Cipher.h"
#include "forms/main/Crypt.h"
#include "tests/support/Accessible.h"
#include "tests/support/MainWindow.h"
#include "tests/support/TestFiles.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The expected box texts are compared exactly in refusesMissingInputs, so a change of wording in
// the program has to be made here too.
const auto NoEncryptionKey = QStringLiteral("No encryption key was given.");
const auto NoDecryptionKey = QStringLiteral("No decryption key was given.");
const auto NoText = QStringLiteral("No text was given.");
const auto NoMultiKey
    = QStringLiteral("You must type out, or load, an encryption/decryption key before converting multiple files.");

} // namespace

// Qt Test finds its tests among the private slots: a slot named like another plus _data supplies
// that one's rows, and init and cleanup are hooks, not tests. A test declared elsewhere in the
// class would not run.
class TestCrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsEmpty();
    void hasTheMenuTree();
    void namesEveryControl();
    void menuBarOpensFromTheKeyboard_data();
    void menuBarOpensFromTheKeyboard();
    void movingBetweenMenusLeavesTheFieldsAlone();
    void refusesMissingInputs_data();
    void refusesMissingInputs();
    void encryptThenDecryptRestores();
    void lengthLabelCountsBytes();
    void lengthLabelFollowsTyping();
    void newClearsEverything();
    void commandIsOneUndoStep_data();
    void commandIsOneUndoStep();
    void helpBoxes();
    void hasAFixedSize();
    void commandDuringRunRunsToItsEnd();
    void runWorksOnItsCopies();
    void runReadsTheEditedTextAsItStarted();
    void modalBoxHoldsTheRun();
    void refusesARunThatDoesNotFitInMemory();

private:
    // Returns a Text that may share its bytes with the text area; commandIsOneUndoStep relies on
    // that when it compares addresses.
    Text content() const { return m_main.text->content(); }

    MainWindow m_main;
};

void TestCrypt::init()
{
    m_main.open();
}

void TestCrypt::cleanup()
{
    m_main.close();
}

void TestCrypt::startsEmpty()
{
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
    QVERIFY(m_main.key->content().isEmpty());
    QVERIFY(content().isEmpty());
    // Before any text is set the label is blank, not "0 bytes"; that count appears only after a
    // change, as newClearsEverything shows.
    QVERIFY(m_main.length->text().isEmpty());
    // focusWidget() gives nothing useful until the window is active, and activation can arrive
    // through the event loop, hence the polling comparison.
    QApplication::setActiveWindow(m_main.window);
    QTRY_COMPARE(QApplication::focusWidget(), m_main.key);
    for (const char* name : {"Label1", "Label3"}) {
        QVERIFY(m_main.window->findChild<QLabel*>(QLatin1String(name)));
    }
    QCOMPARE(m_main.window->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Encryption Key:"));
    QCOMPARE(m_main.window->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("File Length:"));
    QCOMPARE(m_main.text->font().family(), QStringLiteral("Arial"));
    QCOMPARE(m_main.text->font().pointSizeF(), 8.25);
}

void TestCrypt::namesEveryControl()
{
    using enum QAccessible::Role;
    CompareFacts(m_main.window,
                 {
                     {"Crypt", {Window, "Scrivlock", ""}},
                     {"Label3", {StaticText, "Encryption Key:", ""}},
                     {"Text1", {EditableText, "Encryption Key:", "The key is hidden; Ctrl+H shows it."}},
                     {"Label1", {StaticText, "File Length:", ""}},
                     {"Label2", {StaticText, "", ""}},
                     {"Text2", {EditableText, "Text", "The text that Encrypt and Decrypt convert."}},
                 });
    // The label's accessible name has to follow its text: nine characters plus CR and LF make 11
    // bytes.
    m_main.text->setContent("Two lines\r\n");
    QCOMPARE(FactsOf(m_main.length).name, QStringLiteral("11 bytes"));
    // The menus tell their designed captions, without access letters.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_main.window->menuBar());
    QStringList names;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* menu = bar->child(i);
        names.append(menu->text(QAccessible::Name));
        // Child 0 of a bar item is its drop-down menu. Separators count among that menu's children
        // and give the empty names in the list below.
        for (int j = 0; j < menu->child(0)->childCount(); ++j) {
            names.append(menu->child(0)->child(j)->text(QAccessible::Name));
        }
    }
    QCOMPARE(names,
             QStringList({"File",
                          "Encrypt",
                          "Decrypt",
                          "",
                          "New",
                          "Open Text",
                          "Save Text",
                          "Open Key",
                          "Save Key",
                          "",
                          "Multi Files...",
                          "",
                          "Exit",
                          "Help",
                          "Description",
                          "Ecryption Method",
                          "About"}));
}

// Keys pressed and released, in order.
using KeyStrokes = QList<std::pair<QEvent::Type, int>>;

// Which of the main window's menus shows, if one does.
QMenu* shownMenu(const Crypt* window)
{
    // Both menus must exist under these object names, since the found pointer is used directly.
    for (const char* name : {"sFile", "sHelp"}) {
        auto* menu = window->findChild<QMenu*>(QLatin1String(name));
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

// Turns "no menu" into an empty string, so that QTRY_COMPARE can poll the name while a menu is
// still opening.
QString shownName(const Crypt* window)
{
    const QMenu* menu = shownMenu(window);
    return menu ? menu->objectName() : QString();
}

// Accepts null. An empty result means either that no menu shows or that the menu has no chosen
// item, so callers first make sure that a menu shows.
QString activeItem(const QMenu* menu)
{
    return menu && menu->activeAction() ? menu->activeAction()->objectName() : QString();
}

// Each row is a full sequence of presses and releases. Alt must open the menus only when no other
// key comes between its press and its release, and F10 only without Shift; the captions carry no
// access letter that Alt+F could match.
void TestCrypt::menuBarOpensFromTheKeyboard_data()
{
    QTest::addColumn<KeyStrokes>("keys");
    QTest::addColumn<bool>("opens");
    const auto press = QEvent::KeyPress;
    const auto release = QEvent::KeyRelease;
    QTest::newRow("F10") << KeyStrokes{{press, Qt::Key_F10}, {release, Qt::Key_F10}} << true;
    QTest::newRow("Alt alone") << KeyStrokes{{press, Qt::Key_Alt}, {release, Qt::Key_Alt}} << true;
    QTest::newRow("Alt+F")
        << KeyStrokes{{press, Qt::Key_Alt}, {press, Qt::Key_F}, {release, Qt::Key_F}, {release, Qt::Key_Alt}} << false;
    QTest::newRow("Shift+F10") << KeyStrokes{{press, Qt::Key_Shift},
                                             {press, Qt::Key_F10},
                                             {release, Qt::Key_F10},
                                             {release, Qt::Key_Shift}}
                               << false;
}

void TestCrypt::menuBarOpensFromTheKeyboard()
{
    QFETCH(KeyStrokes, keys);
    QFETCH(bool, opens);
    QApplication::setActiveWindow(m_main.window);
    QTRY_COMPARE(QApplication::focusWidget(), m_main.key);
    // Keys go to the window rather than to a widget, so Qt routes them as it does real ones: to
    // the focus widget, or to an open menu.
    QWindow* window = m_main.window->windowHandle();
    auto pressKeys = [&] {
        // Tracks the modifiers as a keyboard would. For Alt+F, the Alt press, the F press and the
        // F release all carry AltModifier, while the Alt release carries none because its bit is
        // cleared first. For other keys the modifier is NoModifier, which changes nothing in
        // either branch.
        Qt::KeyboardModifiers held;
        for (const auto& [type, key] : keys) {
            const Qt::KeyboardModifier modifier = key == Qt::Key_Alt ? Qt::AltModifier
                : key == Qt::Key_Shift                               ? Qt::ShiftModifier
                                                                     : Qt::NoModifier;
            if (type == QEvent::KeyPress) {
                held |= modifier;
                QTest::keyPress(window, Qt::Key(key), held);
            } else {
                held &= ~modifier;
                QTest::keyRelease(window, Qt::Key(key), held);
            }
        }
    };
    pressKeys();
    if (!opens) {
        // That nothing opens cannot be polled for, so a menu gets 50 ms in which it could wrongly
        // appear.
        QTest::qWait(50);
        QVERIFY(!shownMenu(m_main.window));
        // The key field has the focus, so a stray F from Alt+F would have landed here.
        QCOMPARE(m_main.key->content(), Key());
        return;
    }
    // The first menu drops down with its caption in the bar chosen, as a screen reader then names
    // the menu; the arrows move through the items and the menus.
    QTRY_COMPARE(shownName(m_main.window), QStringLiteral("sFile"));
    QCOMPARE(m_main.window->menuBar()->activeAction()->text(), QStringLiteral("File"));
    // A menu opened from the keyboard starts with no item chosen; the first Down then picks the
    // first item.
    QCOMPARE(activeItem(shownMenu(m_main.window)), QString());
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Down);
    QCOMPARE(activeItem(shownMenu(m_main.window)), QStringLiteral("sEncrypt"));
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Down);
    QCOMPARE(activeItem(shownMenu(m_main.window)), QStringLiteral("sDecrypt"));
    // Escape leaves the menus, back to the field that had the focus.
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu(m_main.window));
    QTRY_COMPARE(QApplication::focusWidget(), m_main.key);
    // The same keys again, then Right to the Help menu, whose first item Enter chooses.
    pressKeys();
    QTRY_VERIFY(shownMenu(m_main.window));
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Right);
    QTRY_COMPARE(shownName(m_main.window), QStringLiteral("sHelp"));
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Down);
    QCOMPARE(activeItem(shownMenu(m_main.window)), QStringLiteral("sDesc"));
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Return);
    QTRY_COMPARE(m_main.boxes->boxes().size(), 1);
    QCOMPARE(m_main.boxes->boxes().first().title, QStringLiteral("Description"));
    // The menu has to be gone before the keys are sent again, because the same keys close a menu
    // that shows.
    QTRY_VERIFY(!shownMenu(m_main.window));
    // Either key also closes a menu that shows.
    pressKeys();
    QTRY_VERIFY(shownMenu(m_main.window));
    pressKeys();
    QTRY_VERIFY(!shownMenu(m_main.window));
}

// Counts the focus a widget takes.
class FocusCounter : public QObject
{
public:
    // The counter is a child of the widget it watches, so it is deleted with that widget and needs
    // no owner in the test.
    explicit FocusCounter(QWidget* widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a FocusIn and 0 for other events. Returning false lets each
        // event go on to the widget, so counting does not alter the behaviour under test.
        count += event->type() == QEvent::FocusIn;
        return false;
    }
};

void TestCrypt::movingBetweenMenusLeavesTheFieldsAlone()
{
    QApplication::setActiveWindow(m_main.window);
    // Starts from the text area, not from the key field that has the focus at opening, so that the
    // last check can tell a restored focus from a default one.
    m_main.text->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_main.text);
    QWindow* window = m_main.window->windowHandle();
    QTest::keyClick(window, Qt::Key_F10);
    QTRY_COMPARE(shownName(m_main.window), QStringLiteral("sFile"));
    // Installed only after the File menu shows, so that the focus changes made to get there are
    // not counted.
    auto* text = new FocusCounter(m_main.text);
    auto* key = new FocusCounter(m_main.key);
    // Right and Left go round the menus, from any item; the fields never take the focus meanwhile.
    for (const auto& [step, menu, caption] : {std::tuple{Qt::Key_Right, "sHelp", "Help"},
                                              {Qt::Key_Right, "sFile", "File"},
                                              {Qt::Key_Left, "sHelp", "Help"},
                                              {Qt::Key_Left, "sFile", "File"}}) {
        // Chooses an item first, so the step to the other menu starts from inside the list; the
        // new menu must then show with no item chosen. With two menus, Right from Help wraps round
        // to File and Left from File wraps round to Help.
        QTest::keyClick(shownMenu(m_main.window), Qt::Key_Down);
        QTest::keyClick(shownMenu(m_main.window), step);
        QTRY_COMPARE(shownName(m_main.window), QLatin1String(menu));
        // A screen reader names the menu by its caption in the bar, which has the focus.
        QCOMPARE(QAccessible::queryAccessibleInterface(shownMenu(m_main.window))->text(QAccessible::Name),
                 QLatin1String(caption));
        QCOMPARE(m_main.window->menuBar()->activeAction()->text(), QLatin1String(caption));
        QCOMPARE(activeItem(shownMenu(m_main.window)), QString());
        // Lets posted events run before the next step, so that a focus change arriving late is
        // still counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QCOMPARE(text->count, 0);
    QCOMPARE(key->count, 0);
    QTest::keyClick(shownMenu(m_main.window), Qt::Key_Escape);
    QTRY_VERIFY(!shownMenu(m_main.window));
    QTRY_COMPARE(QApplication::focusWidget(), m_main.text);
    // Only the key field is checked again: closing the menu gives the text area its focus back,
    // which can raise its own count.
    QCOMPARE(key->count, 0);
}

void TestCrypt::hasTheMenuTree()
{
    // Each pair is an object name and a caption, in menu order. An empty caption stands for a
    // separator, whose object name is checked all the same.
    const QList<QPair<QString, QString>> file = {{"sEncrypt", "Encrypt"},
                                                 {"sDecrypt", "Decrypt"},
                                                 {"ssssslsj", ""},
                                                 {"sNew", "New"},
                                                 {"sOpenText", "Open Text"},
                                                 {"sSaveText", "Save Text"},
                                                 {"sOpenKey", "Open Key"},
                                                 {"sSaveKey", "Save Key"},
                                                 {"ssssssshehe", ""},
                                                 {"sMultiFilez", "Multi Files..."},
                                                 {"sssss", ""},
                                                 {"sExit", "Exit"}};
    const QList<QPair<QString, QString>> help
        = {{"sDesc", "Description"}, {"sMethod", "Ecryption Method"}, {"sAbout", "About"}};
    const QList<QAction*> menus = m_main.window->menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    const QList<QPair<QMenu*, QList<QPair<QString, QString>>>> tree
        = {{menus[0]->menu(), file}, {menus[1]->menu(), help}};
    QCOMPARE(tree[0].first->objectName(), QStringLiteral("sFile"));
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QCOMPARE(tree[1].first->objectName(), QStringLiteral("sHelp"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Help"));
    for (const auto& [menu, items] : tree) {
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), items[i].first);
            QCOMPARE(actions[i]->isSeparator(), items[i].second.isEmpty());
            if (!actions[i]->isSeparator()) {
                QCOMPARE(actions[i]->text(), items[i].second);
            }
            // The items carry neither shortcuts nor access letters; the keyboard reaches them
            // through the open menu, as menuBarOpensFromTheKeyboard does.
            QVERIFY(actions[i]->shortcut().isEmpty());
            QVERIFY(!actions[i]->text().contains(QLatin1Char('&')));
            QVERIFY(actions[i]->isEnabled() && actions[i]->isVisible() && !actions[i]->isChecked());
        }
    }
}

void TestCrypt::refusesMissingInputs_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Key>("key");
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("message");
    // With both inputs missing the key is reported first, and only that: the test expects exactly
    // one box. The "no text" rows therefore need a key to get as far as the text check.
    QTest::newRow("encrypt, both empty") << QByteArray("sEncrypt") << Key() << Text() << NoEncryptionKey;
    QTest::newRow("decrypt, both empty") << QByteArray("sDecrypt") << Key() << Text() << NoDecryptionKey;
    QTest::newRow("encrypt, no key") << QByteArray("sEncrypt") << Key() << Text("t") << NoEncryptionKey;
    QTest::newRow("encrypt, no text") << QByteArray("sEncrypt") << Key("k") << Text() << NoText;
    QTest::newRow("decrypt, no text") << QByteArray("sDecrypt") << Key("k") << Text() << NoText;
    // Multi Files has a message of its own for the missing key, and a filled text area does not
    // make up for it.
    QTest::newRow("multi files, no key") << QByteArray("sMultiFilez") << Key() << Text("t") << NoMultiKey;
}

void TestCrypt::refusesMissingInputs()
{
    QFETCH(QByteArray, command);
    QFETCH(Key, key);
    QFETCH(Text, text);
    QFETCH(QString, message);
    m_main.key->setContent(key);
    m_main.text->setContent(text);
    m_main.trigger(command.constData());
    // A failed QCOMPARE leaves the function, so constFirst() below is not reached with an empty
    // list.
    QCOMPARE(m_main.boxes->boxes().size(), 1);
    const ModalAnswerer::Box box = m_main.boxes->boxes().constFirst();
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
    // A refused command must leave both fields as they were.
    QCOMPARE(content(), text);
    QCOMPARE(m_main.key->content(), key);
}

void TestCrypt::encryptThenDecryptRestores()
{
    // Blanks are a valid key, and line breaks alone a valid text.
    for (const auto& [key, text] :
         {std::pair{Key("   "), Text("\r\n\r\n")}, std::pair{Key("s3cr\xe9t"), TestFiles::randomBytes(100000, 1)}}) {
        m_main.key->setContent(key);
        m_main.text->setContent(text);
        // Both conversions keep the number of bytes, so this label text must hold after each
        // stage.
        const QString length = m_main.length->text();
        m_main.trigger("sEncrypt");
        QCOMPARE(content(), EncryptText(text, key));
        QCOMPARE(m_main.length->text(), length);
        // The text is now enciphered twice over, and the two decryptions have to take off both
        // layers.
        m_main.trigger("sEncrypt");
        m_main.trigger("sDecrypt");
        m_main.trigger("sDecrypt");
        QCOMPARE(content(), text);
        QCOMPARE(m_main.length->text(), length);
        QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
    }
    // An empty list shows that neither the key of blanks nor the text of line breaks was refused
    // as missing.
    QVERIFY(m_main.boxes->boxes().isEmpty());
}

void TestCrypt::lengthLabelCountsBytes()
{
    m_main.text->setContent(Text("x"));
    // The unit stays "bytes" even for one.
    QCOMPARE(m_main.length->text(), QStringLiteral("1 bytes"));
    // Each line break counts as two bytes: a, CR, LF, b, CR, LF make 6.
    m_main.text->setContent(Text("a\r\nb\r\n"));
    QCOMPARE(m_main.length->text(), QStringLiteral("6 bytes"));
    m_main.text->setContent(Text(123456, 'z'));
    QCOMPARE(m_main.length->text(), QStringLiteral("123456 bytes"));
}

void TestCrypt::lengthLabelFollowsTyping()
{
    QApplication::setActiveWindow(m_main.window);
    QTRY_COMPARE(QApplication::focusWidget(), m_main.key);
    // Tab in the key field moves the focus on to the text area instead of typing a character.
    QTest::keyClick(m_main.key, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), m_main.text);
    QTest::keyClicks(m_main.text, "ab");
    QCOMPARE(m_main.length->text(), QStringLiteral("2 bytes"));
    // Return enters CR and LF, so the count goes from 2 to 4. One Backspace removes the pair
    // together, back to 2, and one undo restores it, to 4 again; a lone CR or LF would show as 3.
    QTest::keyClick(m_main.text, Qt::Key_Return);
    QCOMPARE(content(), Text("ab\r\n"));
    QCOMPARE(m_main.length->text(), QStringLiteral("4 bytes"));
    QTest::keyClick(m_main.text, Qt::Key_Backspace);
    QCOMPARE(m_main.length->text(), QStringLiteral("2 bytes"));
    QTest::keySequence(m_main.text, QKeySequence::Undo);
    QCOMPARE(m_main.length->text(), QStringLiteral("4 bytes"));
}

void TestCrypt::newClearsEverything()
{
    // The title is set by hand to one with a path, so that New has something to put back.
    m_main.window->setWindowTitle(QStringLiteral("Scrivlock - /tmp/some.txt"));
    m_main.key->setContent(Key("key"));
    m_main.text->setContent(Text("text"));
    m_main.trigger("sNew");
    QCOMPARE(m_main.window->windowTitle(), QStringLiteral("Scrivlock"));
    QVERIFY(m_main.key->content().isEmpty());
    QVERIFY(content().isEmpty());
    QCOMPARE(m_main.length->text(), QStringLiteral("0 bytes"));
}

void TestCrypt::commandIsOneUndoStep_data()
{
    QTest::addColumn<QByteArray>("command");
    // Tells whether selection and scroll position must survive the command. Encrypt and Decrypt
    // keep the length, so the old positions remain valid; New leaves no text to keep a place in.
    QTest::addColumn<bool>("keepsPlace");
    QTest::newRow("encrypt") << QByteArray("sEncrypt") << true;
    QTest::newRow("decrypt") << QByteArray("sDecrypt") << true;
    QTest::newRow("new") << QByteArray("sNew") << false;
}

void TestCrypt::commandIsOneUndoStep()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, keepsPlace);
    // 19 bytes a line times 200 lines make 3800 bytes, so the selection from 2000 to 2004 lies
    // inside the text, in its 106th line, and there are lines enough to scroll to 20.
    const Text text = Text("one line of words\r\n").repeated(200);
    m_main.key->setContent(Key("key"));
    m_main.text->setContent(text);
    m_main.text->setSelection(2000, 2004);
    m_main.text->verticalScrollBar()->setValue(20);
    m_main.trigger(command.constData());
    const Text result = content();
    QVERIFY(result != text);
    if (keepsPlace) {
        QCOMPARE(m_main.text->anchorPosition(), 2000);
        QCOMPARE(m_main.text->cursorPosition(), 2004);
        QCOMPARE(m_main.text->verticalScrollBar()->value(), 20);
    }
    // The old bytes come back as they were kept, shared rather than copied.
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(content(), text);
    // Compares addresses, not contents. Both text and result stay alive to the end of the test, so
    // an equal address means the very same buffer and not freed memory used again.
    QCOMPARE(content().constData(), text.constData());
    // Undo brings back the cursor as well, even after New, which had emptied the text.
    QCOMPARE(m_main.text->cursorPosition(), 2004);
    QCOMPARE(m_main.length->text(), QString::number(text.size()) + " bytes");
    // One undo has used up the whole history: the command was a single step, and the setContent()
    // before it left none.
    QVERIFY(!m_main.text->isUndoAvailable());
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(content(), result);
    QCOMPARE(content().constData(), result.constData());
}

void TestCrypt::helpBoxes()
{
    m_main.trigger("sDesc");
    m_main.trigger("sMethod");
    const QList<ModalAnswerer::Box> boxes = m_main.boxes->boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].title, QStringLiteral("Description"));
    QCOMPARE(boxes[0].text,
             QStringLiteral("Scrivlock is a text encryption program. With this program, you can encrypt text files, "
                            "of almost any size. You also have the option of encrypting an entire directory of text "
                            "files at one time."));
    QCOMPARE(boxes[1].title, QStringLiteral("Encryption/Decryption Method"));
    QCOMPARE(boxes[1].text,
             QStringLiteral("The original algorithm was an encryption process called KT encrypt. This uses a specific "
                            "case-sensitive password, along with the letters \"KT\", as a reference word. Since this "
                            "method is popular, and a little more easily undecipherable, the algorithm was modified "
                            "again by me, to create a more undecipherable encrypting sequence."));
    for (const ModalAnswerer::Box& box : boxes) {
        // The help boxes are expected with the same icon as the error boxes in
        // refusesMissingInputs.
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons.size(), 1);
    }
}

void TestCrypt::hasAFixedSize()
{
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(m_main.window->minimumSize(), m_main.window->maximumSize());
    const Qt::WindowFlags flags = m_main.window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    const QWidget* client = m_main.window->centralWidget();
    // The design size is in units of 1440 to the logical inch: at 96 dpi, 7530 * 96 / 1440 = 502
    // and 2925 * 96 / 1440 = 195 pixels. Multiplying before the integer division keeps the
    // precision.
    QCOMPARE(client->size(), QSize(7530 * client->logicalDpiX() / 1440, 2925 * client->logicalDpiY() / 1440));
}

void TestCrypt::commandDuringRunRunsToItsEnd()
{
    // The text is this large so that the run lasts long enough to pump events, which the zero
    // timer below depends on.
    const Text big = TestFiles::randomBytes(48 * 1024 * 1024, 2);
    const Key key("outer");
    m_main.key->setContent(key);
    m_main.text->setContent(big);
    QList<Text> written;
    // Connected after the big text is set, so that this first change is not recorded.
    connect(m_main.text, &TextArea::contentChanged, this, [&] { written.append(content()); });
    // A second Encrypt chosen while the first one pumps works on what the text
    // area holds then and writes first; the interrupted run writes last.
    QTimer::singleShot(0, this, [&] {
        m_main.text->setContent(Text("inner"));
        m_main.trigger("sEncrypt");
    });
    m_main.trigger("sEncrypt");
    // The three changes are, in order, the timer's setContent("inner"), the result of the inner
    // run and the result of the outer run.
    QCOMPARE(written.size(), 3);
    QCOMPARE(written[1], EncryptText(Text("inner"), key));
    QCOMPARE(written[2], EncryptText(big, key));
}

void TestCrypt::runWorksOnItsCopies()
{
    const Text big = TestFiles::randomBytes(48 * 1024 * 1024, 3);
    m_main.key->setContent(Key("first"));
    m_main.text->setContent(big);
    // New during the run clears both fields; the run then fills the text area
    // with the result of the inputs it started with.
    QTimer::singleShot(0, this, [&] { m_main.trigger("sNew"); });
    m_main.trigger("sDecrypt");
    // The run writes to the text area only, so the key that New cleared stays cleared.
    QVERIFY(m_main.key->content().isEmpty());
    QCOMPARE(content(), DecryptText(big, Key("first")));
}

void TestCrypt::runReadsTheEditedTextAsItStarted()
{
    const Text big = TestFiles::randomBytes(48 * 1024 * 1024, 5);
    const Key key("key");
    m_main.key->setContent(key);
    m_main.text->setContent(big);
    const qsizetype middle = big.size() / 2;
    // An empty selection just places the cursor, so the typing goes into the middle of the big
    // text and the run has to read old and typed bytes together.
    m_main.text->setSelection(middle, middle);
    QTest::keyClicks(m_main.text, "ab");
    // The expected input is built apart from the text area, so later typing there cannot change
    // it.
    const Text edited = Text(big).insert(middle, "ab");
    // Typing on during the run adds to the bytes that the run reads the typed
    // ones from; a deletion drops some it reads.
    QTimer::singleShot(0, this, [&] {
        // The cursor still stands behind "ab", so "cd" goes in at middle + 2. Moving the selection
        // to the start then makes the deletion take the first ten bytes, as a separate undo step.
        QTest::keyClicks(m_main.text, "cd");
        m_main.text->setSelection(0, 10);
        QTest::keyClick(m_main.text, Qt::Key_Delete);
    });
    m_main.trigger("sEncrypt");
    QCOMPARE(content(), EncryptText(edited, key));
    // Undo takes back the run's result to what the text area held when it ended, and on.
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier);
    // "cd" is inserted before the ten bytes are removed because middle + 2 counts from the start
    // of the undeleted text; the other way round it would land ten bytes too far on.
    QCOMPARE(content(), Text(edited).insert(middle + 2, "cd").remove(0, 10));
    QTest::keyClick(m_main.text, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(content(), Text(edited).insert(middle + 2, "cd"));
}

void TestCrypt::modalBoxHoldsTheRun()
{
    const Text big = TestFiles::randomBytes(48 * 1024 * 1024, 4);
    m_main.key->setContent(Key("k"));
    m_main.text->setContent(big);
    // Starts as false, so the test also fails if the box never appears and the handler below never
    // runs.
    bool heldWhileOpen = false;
    QTimer::singleShot(0, this, [&] { m_main.trigger("sDesc"); });
    // Registered before the command is triggered, because the box opens from inside the run.
    m_main.boxes->onNext([&](QWidget* box) {
        // Spins the event loop while the box is open, which gives a run that is not held the
        // chance to go on and write its result.
        QTest::qWait(20);
        heldWhileOpen = content() == big;
        // The handler closes the box itself; the run can finish only after that.
        box->close();
    });
    m_main.trigger("sEncrypt");
    QVERIFY(heldWhileOpen);
    QCOMPARE(content(), EncryptText(big, Key("k")));
}

void TestCrypt::refusesARunThatDoesNotFitInMemory()
{
    // Room for the text but not for a result as large again.
    const Text big(256 * 1024 * 1024, 'a');
    m_main.key->setContent(Key("k"));
    m_main.text->setContent(big);
    {
        // 64 << 20 is 67108864, a quarter of the text's 268435456 bytes. The limit is created
        // after the text is in place and its scope ends before the checks, so it bears on the
        // command alone.
        MemoryLimit limit(64 << 20);
        m_main.trigger("sEncrypt");
    }
    QCOMPARE(m_main.boxes->texts(), QStringList{QStringLiteral("There is not enough memory to convert this text.")});
    // The failed command must leave the old text whole, with no partial result written.
    QVERIFY(m_main.text->content() == big);
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestCrypt)
#include "TestCrypt.moc"
