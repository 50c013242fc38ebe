/*
 * Feeds keys and direct calls to the editing core and compares the bytes, the selection, the undo
 * steps and the calls its view receives. A key takes the path it has in a widget: press() builds a
 * key event, KeyBindings::find() turns it into a command, and runKey() carries it out or declines
 * it. keys() runs each row on both stores, so their results have to agree. The clipboard test goes
 * through the system clipboard, so its steps build on what the ones before left there.
 */
#include "core/ByteClipboard.h"
#include "textarea/ByteBuffer.h"
#include "textarea/EditorCore.h"
#include "textarea/PieceTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

namespace {

// A view that remembers what the core told it, and refuses a '#' typed or pasted.
class RecordingView : public EditorView
{
public:
    // What the core reported, in order. Tests clear it between steps to see the calls of one step
    // alone.
    QStringList calls;

    void aboutToApply(const Replay& edit) override { calls << QStringLiteral("about %1").arg(edit.position); }
    void applied(const Replay& edit) override
    {
        // Written as position, bytes removed and bytes inserted: "applied 1 -2 +3" means two bytes
        // at 1 gave way to three.
        calls << QStringLiteral("applied %1 -%2 +%3").arg(edit.position).arg(edit.removed).arg(edit.inserted.size());
    }
    // The positions are dropped, as the tests read them from the core; here only the call and its
    // place in the order count.
    void selectionMoved(qsizetype, qsizetype, bool) override { calls << QStringLiteral("selection"); }
    void changed() override { calls << QStringLiteral("changed"); }
    std::optional<Text> bytesOf(QStringView characters) override
    {
        // One '#' refuses the whole run, so "a#b" does not even add its "a".
        if (characters.contains(u'#')) {
            return std::nullopt;
        }
        return characters.toLatin1();
    }
};

// One field's core with its view, driven by keys as the widgets drive it.
template <typename Buffer>
struct Field
{
    // Has to be declared before core, which is built with it: members are constructed in the order
    // of their declaration, whatever the initialiser list says.
    RecordingView view;
    EditorCore<Buffer> core;

    Field(TextShape shape, const Text& text, qsizetype anchor, qsizetype cursor)
        : core(view, shape)
    {
        core.reset(text, 0);
        // Comes after reset(), since the positions refer to the new text.
        core.select(anchor, cursor);
        // Drops what the setup reported, so that a test sees only the calls of its own steps.
        view.calls.clear();
    }
    // What a key of the table does here; false for a key the core leaves to the view.
    bool press(const QKeySequence& key)
    {
        // Only the first key of a sequence is pressed; several keys in a row are given as several
        // sequences.
        const QKeyCombination combination = key[0];
        // With Ctrl, Alt or Meta held the event carries no text, so Ctrl+A cannot type an "a".
        const bool plain = !(combination.keyboardModifiers() & ~Qt::ShiftModifier);
        // Key codes below 0x80 are the ASCII characters: Qt::Key_X is 0x58, 'X', and becomes "x".
        // Keys such as Qt::Key_Left lie far above that and bring no text.
        const QString text
            = plain && combination.key() < 0x80 ? QString(QChar(combination.key())).toLower() : QString();
        const QKeyEvent event(QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), text);
        // A typed character is found as a command too, and its text goes along to runKey().
        // Without a command, press() is false just as when the core declines one.
        const std::optional<KeyCommand> command = KeyBindings::find(&event);
        return command && core.runKey(*command, event.text());
    }
};

using Keys = QList<QKeySequence>;

} // namespace

// The editing core on its own, with no widget: what keys, edits, undo and the
// clipboard do to the bytes and the selection, for both stores and shapes.
class TestEditorCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void viewHearsEachEditInOrder();
    void typingIsOneUndoStepUntilAMove();
    void undoAndRedoRestoreTheSelection();
    void refusedCharactersChangeNothing();
    void wholeTextStepsJoin();
    void movedSelectionIsOneStep();
    void clipboardKeepsEveryByteAndAMaskedTextGivesNothing();
};

// A row gives the text and selection to start from, the keys pressed in turn, and the text and
// selection expected at the end. taken is checked for each key, so one row cannot mix keys the
// core takes with keys it leaves.
void TestEditorCore::keys_data()
{
    QTest::addColumn<TextShape>("shape");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<Text>("text");
    // The columns are int so that the plain numbers in the rows match their type; keys() widens
    // them to qsizetype.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<Text>("expected");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");

    const auto lines = TextShape::Lines;
    const auto oneLine = TextShape::OneLine;
    // CR and LF are at 7 and 8, "three" starts at 9 and the length is 14.
    const Text text("one two\r\nthree");
    // The '!' moves CR to 8 and LF to 9; "k" is at 10 and the length is 11.
    const Text key("one two!\r\nk");
    // Characters
    QTest::newRow("lines: right over CR LF")
        << lines << false << text << 7 << 7 << Keys{Qt::Key_Right} << true << text << 9 << 9;
    // In this shape the caret may stand between CR and LF, so it goes from 8 to 9, where the row
    // above steps over both from 7 to 9.
    QTest::newRow("one line: CR and LF are two")
        << oneLine << false << key << 8 << 8 << Keys{Qt::Key_Right} << true << key << 9 << 9;
    // Both bytes at 7 and 8 go at once, so no lone CR is left behind.
    QTest::newRow("lines: backspace takes CR LF")
        << lines << false << text << 9 << 9 << Keys{Qt::Key_Backspace} << true << Text("one twothree") << 7 << 7;
    // With a selection, a plain Left goes to its lower end, 2, and not one step back from the
    // cursor to 5.
    QTest::newRow("left collapses to the start")
        << lines << false << text << 2 << 6 << Keys{Qt::Key_Left} << true << text << 2 << 2;
    // The selection was made backwards, so its end is the anchor at 6 and not the cursor at 2.
    QTest::newRow("right collapses to the end")
        << oneLine << false << key << 6 << 2 << Keys{Qt::Key_Right} << true << key << 6 << 6;
    QTest::newRow("shift left extends") << lines << false << text << 3 << 3
                                        << Keys{Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left} << true << text << 3
                                        << 1;
    // Nothing can be deleted or passed at 11, yet both keys count as taken: the result tells whose
    // key it is, not whether anything changed.
    QTest::newRow("past the end stays") << oneLine << false << key << 11 << 11 << Keys{Qt::Key_Delete, Qt::Key_Right}
                                        << true << key << 11 << 11;
    // Words
    QTest::newRow("lines: word right skips the blank")
        << lines << false << text << 0 << 0 << Keys{Qt::CTRL | Qt::Key_Right} << true << text << 4 << 4;
    QTest::newRow("lines: a word is letters")
        << lines << false << Text("one two!") << 8 << 8 << Keys{Qt::CTRL | Qt::Key_Backspace} << true << Text("one two")
        << 7 << 7;
    // Same text and key as the row above, other shape. There "!" is apart from "two" and only the
    // byte at 7 goes; here the word reaches back to the blank at 3, so 4 to 8 goes.
    QTest::newRow("one line: a word runs to a blank")
        << oneLine << false << Text("one two!") << 8 << 8 << Keys{Qt::CTRL | Qt::Key_Backspace} << true << Text("one ")
        << 4 << 4;
    // The caret passes the blank at 3 and goes straight to 0, so the word keys do not show where
    // the blanks of a masked text are.
    QTest::newRow("masked: word left is the start")
        << oneLine << true << key << 6 << 6 << Keys{Qt::CTRL | Qt::Key_Left} << true << key << 0 << 0;
    QTest::newRow("masked: word delete to the end")
        << oneLine << true << key << 2 << 2 << Keys{Qt::CTRL | Qt::Key_Delete} << true << Text("on") << 2 << 2;
    // Lines and the keys a view keeps
    QTest::newRow("one line: home is the start")
        << oneLine << false << key << 10 << 10 << Keys{Qt::Key_Home} << true << key << 0 << 0;
    // The core declines the key and the caret stays at 12, where the row above goes to 0 across CR
    // and LF.
    QTest::newRow("lines: home is the view's")
        << lines << false << text << 12 << 12 << Keys{Qt::Key_Home} << false << text << 12 << 12;
    QTest::newRow("one line: return is not taken")
        << oneLine << false << key << 3 << 3 << Keys{Qt::Key_Return} << false << key << 3 << 3;
    QTest::newRow("one line: down is not taken")
        << oneLine << false << key << 3 << 3 << Keys{Qt::Key_Down} << false << key << 3 << 3;
    QTest::newRow("end of document") << lines << false << text << 0 << 0 << Keys{Qt::CTRL | Qt::SHIFT | Qt::Key_End}
                                     << true << text << 0 << 14;
    // Edits and the history
    QTest::newRow("select all, type") << oneLine << false << key << 3 << 3 << Keys{Qt::CTRL | Qt::Key_A, Qt::Key_X}
                                      << true << Text("x") << 1 << 1;
    // "x" and "y" were typed in one run, so a single undo takes out both and the caret returns to
    // 3.
    QTest::newRow("typed, undone") << oneLine << true << key << 3 << 3
                                   << Keys{Qt::Key_X, Qt::Key_Y, Qt::CTRL | Qt::Key_Z} << true << key << 3 << 3;
    // The redo puts the caret after both bytes, at 3 + 2 = 5. QKeySequence::Redo stands for the
    // platform's own key, so the key pressed here can differ between systems.
    QTest::newRow("typed, undone, redone")
        << lines << false << text << 3 << 3 << Keys{Qt::Key_X, Qt::Key_Y, Qt::CTRL | Qt::Key_Z, QKeySequence::Redo}
        << true << Text("onexy two\r\nthree") << 5 << 5;
    // Loading the text with reset() left no step to undo. The core still takes the key.
    QTest::newRow("nothing to undo") << lines << false << text << 3 << 3 << Keys{Qt::CTRL | Qt::Key_Z} << true << text
                                     << 3 << 3;
}

void TestEditorCore::keys()
{
    QFETCH(TextShape, shape);
    QFETCH(bool, masked);
    QFETCH(Text, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(Keys, keys);
    QFETCH(bool, taken);
    QFETCH(Text, expected);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCursor);
    // Generic because the two fields differ in type. A failed QCOMPARE returns from the lambda
    // only, so the second store is still run.
    const auto check = [&](auto& field) {
        field.core.setMasked(masked);
        for (const QKeySequence& key : keys) {
            QCOMPARE(field.press(key), taken);
        }
        QCOMPARE(field.core.bytes().toText(), expected);
        QCOMPARE(field.core.anchor(), qsizetype(expectedAnchor));
        QCOMPARE(field.core.cursor(), qsizetype(expectedCursor));
    };
    // Both stores behave alike.
    Field<PieceTable> pieces(shape, text, anchor, cursor);
    check(pieces);
    Field<ByteBuffer> buffer(shape, text, anchor, cursor);
    check(buffer);
}

void TestEditorCore::viewHearsEachEditInOrder()
{
    Field<PieceTable> field(TextShape::Lines, "abcdef", 1, 3);
    field.core.insert("XYZ");
    // The selection 1 to 3 is replaced, so two bytes go and three come. The selection and
    // changed() are each told once, after the edit.
    QCOMPARE(field.view.calls, (QStringList{"about 1", "applied 1 -2 +3", "selection", "changed"}));
    field.view.calls.clear();
    field.core.replaceWhole("new", false);
    // The text is "aXYZdef" by now, so replacing it whole removes 7 bytes.
    QCOMPARE(field.view.calls, (QStringList{"about 0", "applied 0 -7 +3", "selection", "changed"}));
    field.view.calls.clear();
    // A move tells only the selection.
    QVERIFY(field.press(Qt::Key_Left));
    QCOMPARE(field.view.calls, QStringList{"selection"});
}

void TestEditorCore::typingIsOneUndoStepUntilAMove()
{
    Field<ByteBuffer> field(TextShape::OneLine, "", 0, 0);
    // Left moves the caret from 2 to 1 and ends the first run, so "cd" goes between "a" and "b" as
    // a second step.
    for (const auto key : {Qt::Key_A, Qt::Key_B, Qt::Key_Left, Qt::Key_C, Qt::Key_D}) {
        field.press(key);
    }
    QCOMPARE(field.core.bytes().toText(), Text("acdb"));
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text("ab"));
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text());
    QVERIFY(!field.core.isAvailable(EditHistory::Direction::Undo));
    field.core.replay(EditHistory::Direction::Redo);
    field.core.replay(EditHistory::Direction::Redo);
    QCOMPARE(field.core.bytes().toText(), Text("acdb"));
    QVERIFY(!field.core.isAvailable(EditHistory::Direction::Redo));
}

void TestEditorCore::undoAndRedoRestoreTheSelection()
{
    Field<PieceTable> field(TextShape::Lines, "one two three", 4, 7);
    field.core.removeSelectionOr(0, 0);
    // Only "two" is removed; the blanks on both sides stay, which leaves two in a row.
    QCOMPARE(field.core.bytes().toText(), Text("one  three"));
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text("one two three"));
    QCOMPARE(field.core.anchor(), 4);
    QCOMPARE(field.core.cursor(), 7);
    field.core.replay(EditHistory::Direction::Redo);
    // The redo removes the word again and leaves a bare caret where it stood, not the selection 4
    // to 7.
    QCOMPARE(field.core.anchor(), 4);
    QCOMPARE(field.core.cursor(), 4);
}

void TestEditorCore::refusedCharactersChangeNothing()
{
    Field<ByteBuffer> field(TextShape::OneLine, "key", 3, 3);
    QVERIFY(!field.core.insertCharacters(u"a#b", true));
    QVERIFY(field.core.insertCharacters(u"ab", true));
    QCOMPARE(field.core.bytes().toText(), Text("keyab"));
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text("key"));
    // One undo was enough, so the refused call left no empty step in the history.
    QVERIFY(!field.core.isAvailable(EditHistory::Direction::Undo));
}

void TestEditorCore::wholeTextStepsJoin()
{
    Field<PieceTable> field(TextShape::Lines, "plain", 2, 2);
    field.core.replaceWhole("first", false);
    // The flag joins this change to the step begun by the call above, which passed false.
    field.core.replaceWhole("second", true);
    QCOMPARE(field.core.bytes().toText(), Text("second"));
    // The caret stays where it was, and one undo takes both back.
    QCOMPARE(field.core.cursor(), 2);
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text("plain"));
    QVERIFY(!field.core.isAvailable(EditHistory::Direction::Undo));
}

void TestEditorCore::movedSelectionIsOneStep()
{
    Field<PieceTable> field(TextShape::Lines, "abc def ghi", 4, 7);
    // The target is a position in the text before the move. The bytes 4 to 7 go to the front and
    // the blanks around them stay.
    field.core.moveSelectionTo(0);
    QCOMPARE(field.core.bytes().toText(), Text("defabc  ghi"));
    // The moved bytes stay selected, so the next call moves the same ones again.
    QCOMPARE(field.core.selected(), Text("def"));
    // 11 is the end of the text with "def" still at the front. Once its three bytes are taken out,
    // they go in at 8, the end of "abc  ghi".
    field.core.moveSelectionTo(11);
    QCOMPARE(field.core.bytes().toText(), Text("abc  ghidef"));
    // Two undos take back two moves: removing the bytes in one place and inserting them in another
    // counts as one step.
    field.core.replay(EditHistory::Direction::Undo);
    field.core.replay(EditHistory::Direction::Undo);
    QCOMPARE(field.core.bytes().toText(), Text("abc def ghi"));
}

void TestEditorCore::clipboardKeepsEveryByteAndAMaskedTextGivesNothing()
{
    Text every;
    // All 256 values, with zero, CR and LF among them, so that a byte lost or changed on the way
    // would show.
    for (int byte = 0; byte < 256; ++byte) {
        every.append(char(byte));
    }
    Field<PieceTable> text(TextShape::Lines, every, 0, every.size());
    Field<ByteBuffer> key(TextShape::OneLine, "", 0, 0);
    // A known text, so that a copy or cut of the masked bytes would show by replacing it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    key.core.setMasked(true);
    key.core.insert("secret");
    key.core.selectAll();
    key.core.copy(QClipboard::Clipboard);
    // A masked cut must also leave the bytes in the field, as they would otherwise be gone without
    // being on the clipboard.
    key.core.cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(key.core.bytes().toText(), Text("secret"));
    // Unmasked, every byte goes over as it is, and other programs read text.
    text.core.copy(QClipboard::Clipboard);
    QCOMPARE(ByteClipboard::bytesIn(QGuiApplication::clipboard()->mimeData()), every);
    QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    // The field is still masked, which stops copying out but not pasting in. Its text is still
    // selected, so the paste replaces "secret".
    key.core.paste(QClipboard::Clipboard);
    QCOMPARE(key.core.bytes().toText(), every);
    key.core.setMasked(false);
    key.core.selectAll();
    key.core.cut();
    QCOMPARE(key.core.bytes().toText(), Text());
    // Emptied first, so that the bytes found afterwards can only come from the clipboard.
    text.core.reset({}, 0);
    text.core.paste(QClipboard::Clipboard);
    QCOMPARE(text.core.bytes().toText(), every);
    // Text from elsewhere is typed, and refused where the view refuses it.
    QGuiApplication::clipboard()->setText(QStringLiteral("a#"));
    key.core.paste(QClipboard::Clipboard);
    // The field was empty after the cut and stays so: the '#' keeps the "a" out as well.
    QCOMPARE(key.core.bytes().toText(), Text());
}

// The core needs no widgets: a GUI application, for the clipboard, is enough.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestEditorCore test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestEditorCore.moc"
