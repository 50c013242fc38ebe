/*
 * Drives a field that holds a key as raw bytes, through the events that a keyboard, mouse, input
 * method, drag or screen reader would send, and compares the bytes, caret or selection that
 * result. Text enters as windows-1252, and input with a character outside that page is refused
 * whole. Much depends on whether the key is masked or revealed: masked, the field must give away
 * neither its characters nor its word bounds, by copying, undo or accessibility, so several tests
 * run the same steps in both states and expect different results.
 */
#include "core/ByteCodec.h"
#include "tests/support/TestFiles.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Compared word for word with the tooltip, so a new wording in the field has to be repeated here.
const auto Refused = QStringLiteral("The key can hold only characters of windows-1252.");

// Sends one key press per code point, with the character only in the event's text and no key code.
// Going by code points keeps a character beyond the basic plane whole: U+1F600 is two UTF-16 units
// but one press.
void typeCharacters(QWidget* field, const QString& characters)
{
    // What a keyboard layout sends for characters beyond ASCII.
    for (const char32_t c : characters.toUcs4()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QApplication::sendEvent(field, &press);
    }
}

QVariant ask(QWidget* field, Qt::InputMethodQuery query)
{
    // As the input method asks: through the focus object's query event.
    QInputMethodQueryEvent event(query);
    // The field writes its answer into the event. As sendEvent returns only after the event was
    // handled, the value can be read at once.
    QApplication::sendEvent(field, &event);
    return event.value(query);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// run builds its own field, so no key, history or revealed state passes from one row to the next;
// the clipboard and the application's settings are shared.
class TestKeyField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsAnyKeyExactly();
    void isMaskedUntilRevealed();
    void revealIsAToggleTheKeyboardSwitches();
    void hiddenKeyGivesOnlyItsMask();
    void caretStandsWhereTheInputMethodPutsIt_data();
    void caretStandsWhereTheInputMethodPutsIt();
    void eyeIsDrawnForThePixelRatio_data();
    void eyeIsDrawnForThePixelRatio();
    void typingGivesCodePageBytes();
    void characterThePageLacksIsRefused_data();
    void characterThePageLacksIsRefused();
    void editingKeys_data();
    void editingKeys();
    void maskedKeyTellsNothing_data();
    void maskedKeyTellsNothing();
    void revealedKeyTellsTheInputMethodAPiece();
    void copyAndPasteWithTheTextAreaKeepEveryByte();
    void keyOfManyMegabytes();
    void memoryRunningOutChangesNothing();
    void dropTheKeyRefusesIsRefusedToItsSource_data();
    void dropTheKeyRefusesIsRefusedToItsSource();
    void typingIsUndoneAndRedone_data();
    void typingIsUndoneAndRedone();
    void keyTakenOutWhileMaskedIsNotUndone_data();
    void keyTakenOutWhileMaskedIsNotUndone();
    void clicksSelectAWordAndTheWholeKey_data();
    void clicksSelectAWordAndTheWholeKey();
    void tabbingInSelectsTheKey();
    void togglingTellsTheInputMethodOfTheFieldAfresh();
    void textInProgressIsDrawnAndComposes_data();
    void textInProgressIsDrawnAndComposes();
};

void TestKeyField::holdsAnyKeyExactly()
{
    KeyField field;
    QSignalSpy changed(&field, &KeyField::contentChanged);
    Key key;
    // Counting down puts the zero byte at index 255 with seven more bytes after it, 263 in all. A
    // key handled as a C string would lose that tail, and one that trims or converts line ends
    // would change it.
    for (int code = 255; code >= 0; --code) {
        key.append(static_cast<char>(code));
    }
    key += Key("\r\n\r\n\t  ");
    field.setContent(key);
    QCOMPARE(field.content(), key);
    QCOMPARE(field.property("content").toByteArray(), key);
    // One call is one change, however long the key, and the caret ends up behind the last byte.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(field.cursorPosition(), key.size());
}

void TestKeyField::isMaskedUntilRevealed()
{
    KeyField field;
    QVERIFY(!field.isRevealed());
    // Found by its object name, which the field must therefore keep; eyeOf() and the icon test
    // look for the same name.
    auto* reveal = field.findChild<QAction*>(QStringLiteral("revealKey"));
    QVERIFY(reveal);
    reveal->trigger();
    QVERIFY(field.isRevealed());
    reveal->trigger();
    QVERIFY(!field.isRevealed());
}

namespace {

QToolButton* eyeOf(const KeyField& field)
{
    // An action knows the objects it was added to, and the tool button among them is the eye. The
    // result is null if the action has no button yet.
    for (QObject* object : field.findChild<QAction*>(QStringLiteral("revealKey"))->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(object)) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

void TestKeyField::revealIsAToggleTheKeyboardSwitches()
{
    KeyField field;
    field.setContent("key");
    field.show();
    QApplication::setActiveWindow(&field);
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QToolButton* eye = eyeOf(field);
    QVERIFY(eye);
    // Out of the tab order, so that the form's own order stays as designed.
    QCOMPARE(eye->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(eye);
    // A check box role together with the checked state lets a screen reader say whether the key is
    // shown. The interface is fetched once and asked again after each switch, so its state must
    // follow the action.
    QCOMPARE(toggle->role(), QAccessible::CheckBox);
    QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Show key"));
    QCOMPARE(toggle->text(QAccessible::Description), QStringLiteral("Show the key (Ctrl+H)"));
    QVERIFY(!toggle->state().checked);
    QAccessibleInterface* key = QAccessible::queryAccessibleInterface(&field);
    QCOMPARE(key->text(QAccessible::Description), QStringLiteral("The key is hidden; Ctrl+H shows it."));

    // The key field hands Ctrl+H to the eye.
    QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(field.isRevealed());
    QVERIFY(toggle->state().checked);
    QCOMPARE(key->text(QAccessible::Description), QStringLiteral("The key is shown; Ctrl+H hides it."));
    // Showing the key changes only how it is drawn, never its bytes.
    QCOMPARE(field.content(), Key("key"));
    QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!field.isRevealed());
    QVERIFY(!toggle->state().checked);
    // A screen reader switches it through its action.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(field.isRevealed());
}

void TestKeyField::hiddenKeyGivesOnlyItsMask()
{
    KeyField field;
    const QString key = QStringLiteral("secret key");
    field.setContent(key.toLatin1());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    // Whatever is asked, the answer holds no character of the key.
    auto holdsNoKey = [&key](const QString& answer) {
        // Looks for single characters, so even one letter of the key in an answer fails. An answer
        // made of mask characters passes. An accessible name such as "Key" would fail too, for its
        // e and y.
        for (const QChar c : answer) {
            if (key.contains(c)) {
                return false;
            }
        }
        return true;
    };
    QVERIFY(holdsNoKey(accessible->text(QAccessible::Value)));
    QVERIFY(holdsNoKey(accessible->text(QAccessible::Name)));
    QVERIFY(holdsNoKey(text->text(0, int(key.size()))));
    // Each kind of boundary can take its own path through the text interface, and each could leak
    // the real text or its word bounds.
    for (const auto boundary : {QAccessible::CharBoundary,
                                QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary,
                                QAccessible::LineBoundary,
                                QAccessible::NoBoundary}) {
        int start = 0;
        int end = 0;
        QVERIFY(holdsNoKey(text->textAtOffset(2, boundary, &start, &end)));
        QVERIFY(holdsNoKey(text->textBeforeOffset(4, boundary, &start, &end)));
        QVERIFY(holdsNoKey(text->textAfterOffset(1, boundary, &start, &end)));
    }
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().passwordEdit);
    // Shown, the key reads as it stands.
    field.setRevealed(true);
    QVERIFY(!accessible->state().passwordEdit);
    QCOMPARE(text->text(0, int(key.size())), key);
    QCOMPARE(accessible->text(QAccessible::Value), key);
    // What a screen reader types goes in as a paste would, within the code page.
    accessible->editableTextInterface()->replaceText(0, 6, QStringLiteral("caf\u00e9"));
    QCOMPARE(field.content(), Key("caf\xe9 key"));
    // This character has no byte in the code page, so the key must stay as the line before left
    // it.
    accessible->editableTextInterface()->insertText(0, QStringLiteral("\u4e2d"));
    QCOMPARE(field.content(), Key("caf\xe9 key"));
}

void TestKeyField::eyeIsDrawnForThePixelRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void TestKeyField::eyeIsDrawnForThePixelRatio()
{
    QFETCH(qreal, ratio);
    KeyField field;
    const QIcon eye = field.findChild<QAction*>(QStringLiteral("revealKey"))->icon();
    // Asks for 16 logical pixels at the given ratio. At 1.5 that is an image of 24 device pixels
    // that still counts as 16 in the layout.
    const QPixmap pixmap = eye.pixmap(QSize(16, 16), ratio);
    // As many device pixels as the ratio asks, not a 16-pixel image stretched.
    QCOMPARE(pixmap.size(), QSize(qRound(16 * ratio), qRound(16 * ratio)));
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
    // Drawn, and on a clear ground.
    const QImage image = pixmap.toImage();
    // The corner must be transparent and the centre painted, which rules out both a filled
    // background and an empty image.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 0);
}

void TestKeyField::typingGivesCodePageBytes()
{
    KeyField field;
    field.show();
    // The euro sign tells windows-1252 from Latin-1: U+20AC is the byte 80 there, while Latin-1
    // has no euro at all. The accented letter is E9 in both.
    typeCharacters(&field, QStringLiteral("a \u00e9\u20ac"));
    QCOMPARE(field.content(), Key("a \xe9\x80"));
    // Alt with a letter is a command of the window, not part of the key.
    QTest::keyClick(&field, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(field.content(), Key("a \xe9\x80"));
}

void TestKeyField::characterThePageLacksIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("characters");
    for (const char* how : {"typed", "pasted", "committed by the input method"}) {
        QTest::addRow("%s Cyrillic", how) << how << QStringLiteral("\u0441\u0435\u043a\u0440\u0435\u0442");
        QTest::addRow("%s Chinese", how) << how << QStringLiteral("\u4e2d");
        if (how != QLatin1String("typed")) {
            // The byte 81 stands for no character in windows-1252, so U+0081 cannot be stored,
            // although its number would fit into a byte.
            QTest::addRow("%s a C1 control", how) << how << QStringLiteral("\u0081");
        }
        QTest::addRow("%s outside the basic plane", how) << how << QString::fromUcs4(U"\U0001F600");
    }
}

void TestKeyField::characterThePageLacksIsRefused()
{
    QFETCH(QString, how);
    QFETCH(QString, characters);
    KeyField field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setContent(Key("key"));
    QSignalSpy changed(&field, &KeyField::contentChanged);
    // The letters around the character could be stored on their own. That none of them goes in
    // shows that the input is refused whole, not just stripped of what does not fit.
    const QString mixed = "ab" + characters + "cd";
    if (how == "typed") {
        // Typed characters arrive one by one, so letters before the foreign one would rightly go
        // in. Only the foreign ones are sent here, while a paste or a commit brings the mixed text
        // in one piece.
        typeCharacters(&field, characters);
    } else if (how == "pasted") {
        QApplication::clipboard()->setText(mixed);
        field.paste();
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(mixed);
        QApplication::sendEvent(&field, &commit);
    }
    // Never "?" in place of the character: the key stays as it was, and the field says why.
    QCOMPARE(field.content(), Key("key"));
    QCOMPARE(changed.count(), 0);
    // Waits for the tooltip, which need not be up yet when the event returns.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), Refused);
    QToolTip::hideText();
}

void TestKeyField::editingKeys_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("cursor");
    // Gives the braced list a type, since a bare one cannot stand to the right of <<.
    const auto keys = [](std::initializer_list<QKeySequence> list) { return QList<QKeySequence>(list); };
    // Each row starts from "one two!", eight bytes, with the caret behind the last, where
    // setContent leaves it. Backspace therefore takes the "!" and leaves the caret at 7.
    QTest::newRow("backspace") << false << keys({Qt::Key_Backspace}) << QByteArray("one two") << 7;
    QTest::newRow("home, delete") << false << keys({Qt::Key_Home, Qt::Key_Delete}) << QByteArray("ne two!") << 0;
    // Left moves the caret to 7, the selection then covers 0 to 7, and Delete leaves only the "!".
    QTest::newRow("left, select to start, delete")
        << false << keys({Qt::Key_Left, Qt::SHIFT | Qt::Key_Home, Qt::Key_Delete}) << QByteArray("!") << 0;
    QTest::newRow("select all, type") << false << keys({Qt::CTRL | Qt::Key_A, Qt::Key_X}) << QByteArray("x") << 1;
    // Stopping at the space would tell where the words of a hidden key lie, so masked, the whole
    // key counts as one word.
    QTest::newRow("masked: a word back is the start")
        << false << keys({Qt::CTRL | Qt::Key_Backspace}) << QByteArray() << 0;
    // Goes from 8 back to 4, where "two!" begins: the punctuation goes with the word and the space
    // stays.
    QTest::newRow("revealed: a word back") << true << keys({Qt::CTRL | Qt::Key_Backspace}) << QByteArray("one ") << 4;
    QTest::newRow("revealed: word left, type")
        << true << keys({Qt::CTRL | Qt::Key_Left, Qt::Key_Y}) << QByteArray("one ytwo!") << 5;
    // There is nothing to select behind the last byte, so z is added and replaces nothing.
    QTest::newRow("shift right past the end")
        << false << keys({Qt::SHIFT | Qt::Key_Right, Qt::Key_Z}) << QByteArray("one two!z") << 9;
}

void TestKeyField::editingKeys()
{
    QFETCH(bool, revealed);
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(QByteArray, expected);
    QFETCH(int, cursor);
    KeyField field;
    field.setRevealed(revealed);
    field.show();
    field.setContent(Key("one two!"));
    for (const QKeySequence& key : keys) {
        QTest::keySequence(&field, key);
    }
    QCOMPARE(field.content(), expected);
    QCOMPARE(field.cursorPosition(), qsizetype(cursor));
}

void TestKeyField::maskedKeyTellsNothing_data()
{
    QTest::addColumn<int>("query");
    // These are the queries whose answers would hold the key's characters or give a position
    // within it.
    for (const auto query : {Qt::ImSurroundingText,
                             Qt::ImCurrentSelection,
                             Qt::ImTextBeforeCursor,
                             Qt::ImTextAfterCursor,
                             Qt::ImCursorPosition,
                             Qt::ImAnchorPosition}) {
        QTest::addRow("%d", int(query)) << int(query);
    }
}

void TestKeyField::maskedKeyTellsNothing()
{
    QFETCH(int, query);
    KeyField field;
    field.show();
    field.setFocus();
    field.setContent(Key("marker secret"));
    // A selection in the middle makes the checks count: the true positions would not be 0, and
    // copy and cut would have something to take.
    field.setSelection(2, 9);
    const QVariant answer = ask(&field, Qt::InputMethodQuery(query));
    // Text queries must come back empty and position queries may say 0, so that not even the
    // caret's place within the key is told.
    QVERIFY2(answer.toString().isEmpty() || answer.toString() == "0", qPrintable(answer.toString()));
    const auto hints = Qt::InputMethodHints(ask(&field, Qt::ImHints).toInt());
    QVERIFY(hints & Qt::ImhHiddenText);
    QVERIFY(hints & Qt::ImhSensitiveData);
    // Nor copy, cut or the accessibility interface.
    QApplication::clipboard()->setText("before");
    field.copy();
    field.cut();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(field.content(), Key("marker secret"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(accessible);
    for (const auto role : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
        QVERIFY(!accessible->text(role).contains("secret"));
    }
    QVERIFY(!accessible->textInterface() || !accessible->textInterface()->text(0, 13).contains("secret"));
}

void TestKeyField::caretStandsWhereTheInputMethodPutsIt_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::newRow("shown") << true;
    QTest::newRow("masked") << false;
}

void TestKeyField::caretStandsWhereTheInputMethodPutsIt()
{
    QFETCH(bool, revealed);
    KeyField field;
    field.setRevealed(revealed);
    field.show();
    field.setContent(Key("ab"));
    // Puts the caret between a and b without a selection, so that the text in progress stands in
    // the middle of the key.
    field.setSelection(1, 1);
    const int before = ask(&field, Qt::ImCursorRectangle).toRect().left();
    const QFontMetricsF metrics(field.font());
    // Text in progress is masked like the key itself, so the caret moves by the width of the
    // style's password character when the key is hidden, and by that of x when it is shown.
    const QString first = revealed
        ? QStringLiteral("x")
        : QString(QChar(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field)));
    for (const int within : {1, 2}) {
        // The attribute puts the input method's caret behind the first or the second x. Each event
        // replaces the text in progress of the one before, so both distances are measured from the
        // same starting point.
        QInputMethodEvent composing(QStringLiteral("xx"), {{QInputMethodEvent::Cursor, within, 1}});
        QApplication::sendEvent(&field, &composing);
        QCOMPARE(ask(&field, Qt::ImCursorRectangle).toRect().left(),
                 before + qRound(metrics.horizontalAdvance(first.repeated(within))));
    }
    // Text in progress is not part of the key until it is committed.
    QCOMPARE(field.content(), Key("ab"));
}

void TestKeyField::revealedKeyTellsTheInputMethodAPiece()
{
    KeyField field;
    field.setRevealed(true);
    field.show();
    field.setFocus();
    Key key(100000, 'k');
    // Six bytes replace six, so the key keeps its 100000 bytes and the marker stands at exactly
    // 50000 to 50006.
    key.replace(50000, 6, "marker");
    field.setContent(key);
    field.setSelection(50000, 50006);
    QCOMPARE(ask(&field, Qt::ImCurrentSelection).toString(), QStringLiteral("marker"));
    const QString around = ask(&field, Qt::ImSurroundingText).toString();
    // The position counts within the piece that was handed out, not within the key. As the caret
    // is at the end of the marker, the six characters before it must be the marker.
    const int cursor = ask(&field, Qt::ImCursorPosition).toInt();
    // A piece around the cursor, never the whole of a long key.
    QVERIFY(around.size() < 1000);
    QCOMPARE(around.mid(cursor - 6, 6), QStringLiteral("marker"));
    // A shown key is still one that the input method must not keep.
    const auto hints = Qt::InputMethodHints(ask(&field, Qt::ImHints).toInt());
    QVERIFY(!(hints & Qt::ImhHiddenText));
    QVERIFY(hints & Qt::ImhSensitiveData);
}

void TestKeyField::copyAndPasteWithTheTextAreaKeepEveryByte()
{
    const QByteArray bytes = TestFiles::everyByte();
    TextArea area;
    KeyField field;
    // A masked key is never copied, so the way back to the text area needs it revealed.
    field.setRevealed(true);
    area.setContent(bytes);
    area.selectAll();
    area.copy();
    field.paste();
    QCOMPARE(field.content(), bytes);
    // And back: the lone CR, the lone LF and the CR LF pairs stay as they are.
    field.selectAll();
    field.copy();
    // Emptied first, or the last comparison would find the bytes that the area held from the
    // start.
    area.setContent({});
    area.paste();
    QCOMPARE(area.content(), bytes);
}

void TestKeyField::keyOfManyMegabytes()
{
    const Key key = TestFiles::randomBytes(64 * 1024 * 1024, 7);
    KeyField field;
    field.resize(210, 19);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setContent(key);
    QCOMPARE(field.content(), key);
    // Shown masked and revealed, the view ends at the cursor, at the key's end.
    for (const bool revealed : {false, true}) {
        field.setRevealed(revealed);
        QVERIFY(!field.grab().isNull());
        // The caret is at the end, and a field 210 pixels wide has no room for 300 characters. The
        // first one drawn must therefore lie among the last 300, which also shows that painting
        // need not go through all 64 MiB.
        QVERIFY(field.firstShown() > key.size() - 300);
    }
    // Typed at the start and at the end.
    QTest::keyClick(&field, Qt::Key_Home);
    // Home must bring the view back along with the caret, all the way to the first byte.
    QCOMPARE(field.firstShown(), 0);
    QTest::keyClick(&field, Qt::Key_A);
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClick(&field, Qt::Key_Z);
    QCOMPARE(field.content().size(), key.size() + 2);
    QVERIFY(field.content() == 'a' + key + 'z');
    // Undoes the typing by hand: Backspace takes the z at the end, and Home with Delete takes the
    // a at the start, which leaves the original key.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClick(&field, Qt::Key_Delete);
    QVERIFY(field.content() == key);
}

void TestKeyField::memoryRunningOutChangesNothing()
{
    const Key key = TestFiles::randomBytes(64 * 1024 * 1024, 8);
    KeyField field;
    field.setRevealed(true);
    field.show();
    // The byte array shares its data until one side changes it. As key lives on in this test,
    // typing into the field needs a second copy of all 64 MiB.
    field.setContent(key);
    field.selectAll();
    QApplication::clipboard()->setText("before");
    {
        // Too little to copy the key, or to change it while the caller holds it too.
        MemoryLimit limit(16 << 20);
        field.copy();
        // End drops the selection, so that x would be added to the full key instead of replacing
        // it.
        QTest::keyClick(&field, Qt::Key_End);
        QTest::keyClick(&field, Qt::Key_X);
    }
    QVERIFY(field.content() == key);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

namespace {

// Chooses the entry of the context menu that opens on the field, as a user would.
void chooseFromContextMenu(KeyField* field, const QString& entry)
{
    bool chosen = false;
    // Queued before the menu opens, because sendEvent below does not return until the menu has
    // closed. The timer fires in the menu's own event loop and makes the choice from there.
    QTimer::singleShot(0, field, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            // The caption may hold an & for its shortcut letter and more text after the name, so
            // the & is removed and only the beginning compared.
            if (action->text().remove(u'&').startsWith(entry)) {
                QVERIFY(action->isEnabled());
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        // With no matching entry the menu must still be closed, or sendEvent would wait for ever
        // instead of letting the check below fail.
        menu->close();
    });
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, field->rect().center(), field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &event);
    QVERIFY2(chosen, qPrintable(entry));
}

} // namespace

void TestKeyField::dropTheKeyRefusesIsRefusedToItsSource_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<bool>("taken");
    QTest::newRow("characters of the page") << QStringLiteral(u"d\u00e9j\u00e0") << true;
    QTest::newRow("a character the page lacks") << QStringLiteral(u"\u0436uk") << false;
    // An empty text would change nothing, yet it has to be refused like a foreign character.
    QTest::newRow("nothing") << QString() << false;
}

// A program that moves text by a drop deletes it once the drop is taken: a
// refused drop must say so, or the text is lost there.
void TestKeyField::dropTheKeyRefusesIsRefusedToItsSource()
{
    QFETCH(QString, dropped);
    QFETCH(bool, taken);
    KeyField field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QMimeData data;
    data.setText(dropped);
    // As a drag that moves text brings it: it enters first, then drops.
    const QPoint point = field.rect().center();
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &enter);
    // Entering is accepted in every row, also for text that is refused later: the decision falls
    // at the drop, so the drop event alone tells the source whether its text was taken.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    // For the first row these are the bytes 64 E9 6A E0; a refused drop leaves the field empty as
    // it was.
    QCOMPARE(field.content(), taken ? ByteCodec::encode(dropped) : Key());
}

void TestKeyField::typingIsUndoneAndRedone_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("masked, by keys") << false << false;
    QTest::newRow("shown, by keys") << true << false;
    QTest::newRow("masked, by the context menu") << false << true;
    QTest::newRow("shown, by the context menu") << true << true;
}

void TestKeyField::typingIsUndoneAndRedone()
{
    QFETCH(bool, revealed);
    QFETCH(bool, byMenu);
    KeyField field;
    field.setRevealed(revealed);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    const auto undo = [&] {
        if (byMenu) {
            chooseFromContextMenu(&field, QStringLiteral("Undo"));
        } else {
            QTest::keySequence(&field, QKeySequence::Undo);
        }
    };
    const auto redo = [&] {
        if (byMenu) {
            chooseFromContextMenu(&field, QStringLiteral("Redo"));
        } else {
            QTest::keySequence(&field, QKeySequence::Redo);
        }
    };
    QVERIFY(!field.isUndoAvailable());
    QTest::keyClicks(&field, "open");
    // Moves the caret from 4 to 3, which ends the first undo step. The letters "ed" then go in
    // before the n and form a second one.
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClicks(&field, "ed");
    QCOMPARE(field.content(), Key("opeedn"));
    // Typing is one step until the caret moves, and undo puts the caret back.
    undo();
    QCOMPARE(field.content(), Key("open"));
    // Where the caret stood before "ed" was typed, not the end of the text.
    QCOMPARE(field.cursorPosition(), 3);
    undo();
    QCOMPARE(field.content(), Key());
    QVERIFY(!field.isUndoAvailable());
    if (revealed) {
        // Two steps were undone, so two redos bring both back, and nothing is left to redo
        // afterwards.
        redo();
        redo();
        QCOMPARE(field.content(), Key("opeedn"));
    } else {
        // What undo took out of the hidden key is kept for no redo, as in a
        // line edit's password mode: the menu offers none, and the keys bring nothing.
        QVERIFY(!field.isRedoAvailable());
        // Sent by keys even in the rows that use the menu, since chooseFromContextMenu() demands
        // an enabled entry and this one is not.
        QTest::keySequence(&field, QKeySequence::Redo);
        QCOMPARE(field.content(), Key());
    }
    QVERIFY(!field.isRedoAvailable());
    // A new key, loaded or cleared, starts a new history.
    field.setContent("loaded");
    // Otherwise undo could bring back the key that was there before the new one was loaded.
    QVERIFY(!field.isUndoAvailable());
}

void TestKeyField::keyTakenOutWhileMaskedIsNotUndone_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QList<QKeySequence>>("edit");
    QTest::addColumn<Key>("edited");
    QTest::addColumn<Key>("undone");
    const QKeySequence all(QKeySequence::SelectAll);
    // The last column is the key after one undo. Taking a character out of a masked key ends the
    // history altogether: undo restores neither the t nor the state before "secret" was typed.
    QTest::newRow("masked, Backspace") << false << QList<QKeySequence>{Qt::Key_Backspace} << Key("secre")
                                       << Key("secre");
    QTest::newRow("masked, all deleted") << false << QList<QKeySequence>{all, Qt::Key_Delete} << Key() << Key();
    // Even the x that replaced the key stays, as undoing that step would put the old key back.
    QTest::newRow("masked, typed over") << false << QList<QKeySequence>{all, Qt::Key_X} << Key("x") << Key("x");
    // In a shown key the same edit is an ordinary step, and undo brings the t back.
    QTest::newRow("shown, Backspace") << true << QList<QKeySequence>{Qt::Key_Backspace} << Key("secre")
                                      << Key("secret");
    QTest::newRow("shown, typed over") << true << QList<QKeySequence>{all, Qt::Key_X} << Key("x") << Key("secret");
}

// Someone at the keyboard after the user must not get a key back that the user
// took out of the hidden field, not even by showing it first.
void TestKeyField::keyTakenOutWhileMaskedIsNotUndone()
{
    QFETCH(bool, revealed);
    QFETCH(QList<QKeySequence>, edit);
    QFETCH(Key, edited);
    QFETCH(Key, undone);
    KeyField field;
    field.setRevealed(revealed);
    field.show();
    QApplication::setActiveWindow(&field);
    QVERIFY(QTest::qWaitForWindowActive(&field));
    QTest::keyClicks(&field, "secret");
    for (const QKeySequence& key : edit) {
        QTest::keySequence(&field, key);
    }
    QCOMPARE(field.content(), edited);
    QTest::keySequence(&field, QKeySequence::Undo);
    QCOMPARE(field.content(), undone);
    // Switches to the other state. For the masked rows this is the attempt to show the key first
    // and then undo.
    QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(field.isRevealed(), !revealed);
    QTest::keySequence(&field, QKeySequence::Undo);
    QTest::keySequence(&field, QKeySequence::Undo);
    // A field that began shown still has the typing of "secret" to undo, which leaves it empty
    // even though it is masked by now. One that began masked has no history left, so further undos
    // change nothing.
    QCOMPARE(field.content(), revealed ? Key() : undone);
}

void TestKeyField::clicksSelectAWordAndTheWholeKey_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("shown: the word") << true << QByteArray("two");
    // A masked key shows no words.
    QTest::newRow("masked: the whole key") << false << QByteArray("one two three");
}

void TestKeyField::clicksSelectAWordAndTheWholeKey()
{
    QFETCH(bool, revealed);
    QFETCH(QByteArray, word);
    // A third click counts however long a loaded machine takes between the clicks.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(60000);
    // Puts the application's setting back on every way out, also when a failed comparison returns
    // early.
    const auto restore = qScopeGuard([hints, interval] { hints->setMouseDoubleClickInterval(interval); });
    KeyField field;
    field.setRevealed(revealed);
    field.resize(300, field.sizeHint().height());
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setContent("one two three");
    // Position 5 lies behind the t of "two", so the caret's rectangle gives a point inside that
    // word whatever the font.
    field.setSelection(5, 5);
    const QRect caret = ask(&field, Qt::ImCursorRectangle).toRect();
    QTest::mouseDClick(&field, Qt::LeftButton, {}, caret.center());
    QCOMPARE(field.selectedContent(), word);
    // A further click at the same place and within the interval counts as the third, which takes
    // the whole key in both states.
    QTest::mouseClick(&field, Qt::LeftButton, {}, caret.center());
    QCOMPARE(field.selectedContent(), Key("one two three"));
    // Elsewhere, a click after a double click is a click again.
    QTest::mouseDClick(&field, Qt::LeftButton, {}, caret.center());
    // The long interval still runs here, so only the distance of 60 pixels can make this a new
    // click, one that clears the selection.
    QTest::mouseClick(&field, Qt::LeftButton, {}, caret.center() + QPoint(60, 0));
    QVERIFY(field.selectedContent().isEmpty());
}

void TestKeyField::tabbingInSelectsTheKey()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* field = new KeyField;
    // The layout hands both widgets to the window, which deletes them. Adding the line edit first
    // makes the key field the next stop for Tab.
    layout->addWidget(before);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setContent("old key");
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->selectedContent(), Key("old key"));
    // Typing replaces it; a click into the field places the caret instead.
    QTest::keyClick(field, Qt::Key_N);
    QCOMPARE(field->content(), Key("n"));
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    // Focus now comes from the mouse, not from Tab. The whole key must not be selected, or the
    // next letter typed would wipe it out.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(field->selectedContent().isEmpty());
}

void TestKeyField::togglingTellsTheInputMethodOfTheFieldAfresh()
{
    // Qt's input method looks again at whether it may take the focused object,
    // and hands it to the platform's input method, when its window says the
    // focus object changed: an input method that takes no hidden text then
    // takes the revealed key, and leaves the masked one.
    KeyField field;
    field.show();
    QApplication::setActiveWindow(&field);
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    QTRY_VERIFY(field.hasFocus());
    QSignalSpy told(qApp, &QGuiApplication::focusObjectChanged);
    // The field starts masked, so the first switch shows the key and the second hides it. The
    // count goes up by exactly one each time, and the hints must already fit the new state.
    for (const bool revealed : {true, false}) {
        QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(field.isRevealed(), revealed);
        QCOMPARE(told.count(), revealed ? 1 : 2);
        QCOMPARE(told.last().first().value<QObject*>(), &field);
        QCOMPARE(bool(Qt::InputMethodHints(ask(&field, Qt::ImHints).toInt()) & Qt::ImhHiddenText), !revealed);
    }
    // Without the focus there is nothing to tell.
    field.clearFocus();
    // Losing the focus may itself be announced, so what was counted up to here is dropped before
    // the switch.
    told.clear();
    field.setRevealed(true);
    QVERIFY(told.isEmpty());
}

void TestKeyField::textInProgressIsDrawnAndComposes_data()
{
    QTest::addColumn<bool>("reveal");
    QTest::newRow("masked") << false;
    QTest::newRow("right after Ctrl+H") << true;
}

void TestKeyField::textInProgressIsDrawnAndComposes()
{
    QFETCH(bool, reveal);
    // A caret that does not blink, so that only the text in progress changes what is drawn.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    KeyField field;
    field.resize(300, field.sizeHint().height());
    field.show();
    QApplication::setActiveWindow(&field);
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setContent("ab");
    if (reveal) {
        QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(field.isRevealed());
    }
    // Taken after the optional switch, so that the later pictures differ from it only by the text
    // in progress.
    const QImage before = field.grab().toImage();
    // A dead key: the accent waits underlined at the caret, and no byte goes in yet.
    QInputMethodEvent composing(QStringLiteral(u"\u00B4"), {});
    QApplication::sendEvent(&field, &composing);
    QCOMPARE(field.content(), Key("ab"));
    const QImage shown = field.grab().toImage();
    // The accent must be visible although the bytes are unchanged, in a masked field as well as
    // right after the key was shown.
    QVERIFY(shown != before);
    // Then the letter: one composed character, and nothing drawn in progress.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral(u"\u00E9"));
    // The commit ends the text in progress. The key gains the one byte E9, with no separate byte
    // for the accent.
    QApplication::sendEvent(&field, &composed);
    QCOMPARE(field.content(), Key("ab\xE9"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    // With the letter removed, the text and the caret are as before. A remaining accent or
    // underline would show as a difference in the picture.
    QCOMPARE(field.grab().toImage(), before);
}

QTEST_MAIN(TestKeyField)
#include "TestKeyField.moc"
