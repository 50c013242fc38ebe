/*
 * Checks that the keys a TextArea handles reach it even when the window has a shortcut on the same
 * key, and that other keys trigger the shortcut. Each row is tried twice: first as a
 * ShortcutOverride event sent by hand, then as a key click that has to end up in the text area or
 * in the action. Rows are drawn from the key table itself, so a new binding is covered without a
 * new row. One window serves all rows, so the test sets text, selection, focus and shortcut anew
 * for each.
 */
#include "textarea/KeyBindings.h"
#include "textarea/TextArea.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Every key the table names, with each of the key sequences a standard key stands for here.
QList<QKeySequence> tableKeys()
{
    QList<QKeySequence> keys;
    for (const KeyBinding& binding : KeyBindings::table()) {
        // UnknownKey marks a binding that names its own key and modifiers instead of a standard
        // key.
        if (binding.standard == QKeySequence::UnknownKey) {
            keys.append(QKeySequence(QKeyCombination(binding.with, binding.key)));
            continue;
        }
        for (const QKeySequence& sequence : QKeySequence::keyBindings(binding.standard)) {
            // The test presses a single key, key[0], so a sequence of several could not be tried.
            if (sequence.count() == 1) {
                keys.append(sequence);
            }
        }
    }
    return keys;
}

// The text a keyboard gives with the key, as far as the text area looks at it.
QString textOf(QKeyCombination key)
{
    // In this range the key codes equal the character codes, so a key can be made into a QChar
    // directly.
    const bool ascii = key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde;
    if (!ascii || (key.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return {};
    }
    const QChar c(key.key());
    // Letter keys have the code of the capital: Qt::Key_A gives "a" alone and "A" with Shift.
    return key.keyboardModifiers() & Qt::ShiftModifier ? QString(c) : QString(c.toLower());
}

// Remembers the keys pressed in a widget.
class KeyPresses : public QObject
{
public:
    QList<QKeyCombination> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Override events pass through here too and must not count; a key press arrives only when
        // no shortcut took the key.
        if (event->type() == QEvent::KeyPress) {
            keys.append(static_cast<QKeyEvent*>(event)->keyCombination());
        }
        // Lets the event go on to the widget, so that watching does not change what happens.
        return false;
    }
};

} // namespace

class TestKeyBindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keysReachTheTextAreaBeforeWindowShortcuts_data();
    void keysReachTheTextAreaBeforeWindowShortcuts();

private:
    // Owns the text area and the action, so deleting it in cleanupTestCase() frees them as well.
    QWidget* m_window = nullptr;
    TextArea* m_area = nullptr;
    QAction* m_shortcut = nullptr;
    KeyPresses m_presses;
};

void TestKeyBindings::initTestCase()
{
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_area = new TextArea;
    layout->addWidget(m_area);
    // Somewhere for the focus to go on Ctrl+Tab.
    layout->addWidget(new QLineEdit);
    m_shortcut = new QAction(m_window);
    // Active wherever the focus is in the window, so the action competes with the text area for
    // the key.
    m_shortcut->setShortcutContext(Qt::WindowShortcut);
    m_window->addAction(m_shortcut);
    m_area->installEventFilter(&m_presses);
    m_window->show();
    // Shortcuts and focus work only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestKeyBindings::cleanupTestCase()
{
    delete m_window;
}

void TestKeyBindings::keysReachTheTextAreaBeforeWindowShortcuts_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("handled");

    const QList<QKeySequence> keys = tableKeys();
    // With no keys from the table the remaining rows could still pass, so an empty list has to
    // fail here.
    QVERIFY(!keys.isEmpty());
    for (const QKeySequence& key : keys) {
        QTest::addRow("%s", qPrintable(key.toString())) << key << true;
    }
    // Typed characters.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_A),
                                    QKeySequence(Qt::ShiftModifier | Qt::Key_A),
                                    QKeySequence(Qt::Key_5),
                                    QKeySequence(Qt::Key_Space)}) {
        QTest::addRow("typed %s", qPrintable(key.toString())) << key << true;
    }
    // Keys the window keeps: menus, commands and function keys.
    for (const QKeySequence& key : {QKeySequence(Qt::AltModifier | Qt::Key_F),
                                    QKeySequence(Qt::ControlModifier | Qt::Key_Q),
                                    QKeySequence(Qt::Key_F5),
                                    QKeySequence(Qt::Key_Escape)}) {
        QTest::addRow("window's %s", qPrintable(key.toString())) << key << false;
    }
}

void TestKeyBindings::keysReachTheTextAreaBeforeWindowShortcuts()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, handled);
    const QKeyCombination combination = key[0];

    // Qt sends this event before it looks for shortcuts; a widget that accepts it gets the key as
    // an ordinary press.
    QKeyEvent override(
        QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers(), textOf(combination));
    // Starts from ignored, so that only the text area can have accepted it.
    override.ignore();
    QApplication::sendEvent(m_area, &override);
    QCOMPARE(override.isAccepted(), handled);

    m_area->setContent("one two\r\nthree");
    m_area->setSelection(4, 7);
    m_area->setFocus();
    // The key of an earlier row may have moved the focus away.
    QTRY_VERIFY(m_area->hasFocus());
    m_shortcut->setShortcut(key);
    QSignalSpy triggered(m_shortcut, &QAction::triggered);
    // Presses from earlier rows would otherwise answer for this one.
    m_presses.keys.clear();
    QTest::keyClick(m_area, combination.key(), combination.keyboardModifiers());
    QCOMPARE(m_presses.keys.contains(combination), handled);
    // A key goes one way or the other: either the text area sees it and the action stays quiet, or
    // the action fires once and no press arrives.
    QCOMPARE(triggered.size(), handled ? 0 : 1);
}

QTEST_MAIN(TestKeyBindings)
#include "TestKeyBindings.moc"
