/*
 * Drives an EditHistory through a small text with a selection and checks which texts and
 * selections undo and redo bring back. Each change is recorded before the text is altered, because
 * the record needs the bytes about to go and the selection as it stood. Replaying reads a step
 * with next(), moves the history past it with take() and applies it to the text, so the two have
 * to stay in step. Undoing down to the empty history gives a list of texts, which shows where one
 * step ends and the next begins.
 */
#include "textarea/EditHistory.h"

#include <QTest>

using Direction = EditHistory::Direction;

namespace {

// A text with a selection, edited and replayed through its history as the text area does.
struct Document
{
    Text text;
    // The selection lies between anchor and cursor, in either order; equal values mean a bare
    // caret.
    qsizetype anchor = 0;
    qsizetype cursor = 0;
    EditHistory history;

    // Replaces bytes at position and leaves a bare caret after the new ones. On "abc", edit(1, 1,
    // "x", true) records "b" as the bytes taken out and puts the caret at 1 + 1 = 2.
    void edit(qsizetype position, qsizetype removed, const Text& inserted, bool typing = false)
    {
        // Has to come before replace(): mid() reads the bytes about to be removed, and cursor and
        // anchor are still what an undo must restore. Cursor goes before anchor here, the reverse
        // of select(), and a swap would compile.
        history.record({position, text.mid(position, removed), inserted, cursor, anchor, typing});
        text.replace(position, removed, inserted);
        anchor = cursor = position + inserted.size();
    }
    // Inserts at the cursor and removes nothing, even with a selection set; typing over a
    // selection is written as edit() with typing set.
    void type(const Text& bytes) { edit(cursor, 0, bytes, true); }
    // A command's new text, which leaves the selection where it was.
    void replaceAll(const Text& bytes, bool joinsLast = false)
    {
        // If there is no step that can be amended, amendLast() returns false and the change
        // becomes a step of its own.
        if (!joinsLast || !history.amendLast(bytes)) {
            // The whole old text is the removed part, hence position 0. The final true, which
            // edit() leaves out, marks a whole-text step, whose redo keeps the selection.
            history.record({0, text, bytes, cursor, anchor, false, true});
        }
        text = bytes;
    }
    void select(qsizetype from, qsizetype to)
    {
        history.closeTyping();
        anchor = from;
        cursor = to;
    }
    bool replay(Direction direction)
    {
        // Ends the run of typing. In the row "typed after redo" the caret is back at 2, just where
        // "ab" ended, and "c" still becomes a new step.
        history.closeTyping();
        // Nothing comes back when no step is left in that direction; the loops over replay() end
        // on that.
        const std::optional<Replay> step = history.next(direction);
        if (!step) {
            return false;
        }
        history.take(direction);
        // removed is a count of bytes, while inserted holds the bytes themselves and has to be
        // turned into a Text.
        text.replace(step->position, step->removed, step->inserted.toText());
        anchor = step->anchor;
        cursor = step->cursor;
        return true;
    }
    // The texts that undoing step by step shows, down to the empty history.
    QList<Text> undoAll()
    {
        // Each text is added after its undo, so the current text is missing from the list and the
        // last entry is the text at the start. Afterwards the steps are waiting to be redone.
        QList<Text> texts;
        while (replay(Direction::Undo)) {
            texts.append(text);
        }
        return texts;
    }
};

} // namespace

class TestEditHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingMerges_data();
    void typingMerges();
    void undoAndRedoGoInOrder();
    void newEditClearsRedo();
    void undoRestoresTheSelection();
    void wholeTextStepsKeepTheSelection();
    void nextLeavesTheHistoryAlone();
};

// A row holds edits and the texts that undoing them shows, newest first. The number of entries is
// the number of steps: three typed bytes with the one entry "" have merged.
void TestEditHistory::typingMerges_data()
{
    // Each lambda has a type of its own, so the rows wrap them in std::function to match the
    // column.
    QTest::addColumn<std::function<void(Document&)>>("edits");
    QTest::addColumn<QList<Text>>("undone");

    QTest::newRow("typed one after another") << std::function([](Document& d) {
        d.type("a");
        d.type("b");
        d.type("c");
    }) << QList<Text>{""};
    QTest::newRow("typed after moving") << std::function([](Document& d) {
        d.type("ab");
        d.select(0, 0);
        d.type("c");
    }) << QList<Text>{"ab", ""};
    // The cursor is set by hand without closeTyping(), so only the position tells that the run is
    // broken: "ab" ended at 2 and "c" goes in at 1.
    QTest::newRow("typed elsewhere without a move") << std::function([](Document& d) {
        d.type("ab");
        d.cursor = 1;
        d.type("c");
    }) << QList<Text>{"ab", ""};
    QTest::newRow("pasted between typing") << std::function([](Document& d) {
        d.type("a");
        d.edit(1, 0, "pasted");
        d.type("b");
    }) << QList<Text>{"apasted", "a", ""};
    QTest::newRow("typed after undoing a paste") << std::function([](Document& d) {
        d.type("a");
        d.edit(1, 0, "pasted");
        d.replay(Direction::Undo);
        d.type("b");
    }) << QList<Text>{"a", ""};
    // A replacement stays a step of its own even when marked as typing: "y", typed right behind it
    // at 2, does not join. Undoing "axyc" shows "axc", "abc" and "".
    QTest::newRow("typed over a selection") << std::function([](Document& d) {
        d.type("abc");
        d.edit(1, 1, "x", true);
        d.type("y");
    }) << QList<Text>{"axc", "abc", ""};
    QTest::newRow("typed after a deletion") << std::function([](Document& d) {
        d.type("abc");
        d.edit(2, 1, {});
        d.type("d");
    }) << QList<Text>{"ab", "abc", ""};
    QTest::newRow("typed after redo") << std::function([](Document& d) {
        d.type("ab");
        d.replay(Direction::Undo);
        d.replay(Direction::Redo);
        d.type("c");
    }) << QList<Text>{"ab", ""};
}

void TestEditHistory::typingMerges()
{
    QFETCH(std::function<void(Document&)>, edits);
    QFETCH(QList<Text>, undone);
    Document document;
    edits(document);
    QCOMPARE(document.undoAll(), undone);
}

void TestEditHistory::undoAndRedoGoInOrder()
{
    Document document;
    document.edit(0, 0, "one");
    document.edit(3, 0, " two");
    // Replaces the first word of "one two", which leaves the caret at 5; the last redo below has
    // to bring it back there.
    document.edit(0, 3, "three");
    QVERIFY(!document.history.isAvailable(Direction::Redo));

    QCOMPARE(document.undoAll(), (QList<Text>{"one two", "one", ""}));
    QVERIFY(!document.history.isAvailable(Direction::Undo));

    QList<Text> texts;
    while (document.replay(Direction::Redo)) {
        texts.append(document.text);
        QCOMPARE(document.cursor, document.anchor);
    }
    QCOMPARE(texts, (QList<Text>{"one", "one two", "three two"}));
    QCOMPARE(document.cursor, 5);
    QCOMPARE(document.undoAll(), (QList<Text>{"one two", "one", ""}));
}

void TestEditHistory::newEditClearsRedo()
{
    Document document;
    document.edit(0, 0, "one");
    document.edit(3, 0, " two");
    document.replay(Direction::Undo);
    QVERIFY(document.history.isAvailable(Direction::Redo));
    // Recording drops the undone " two", since its position refers to a text that the new edit has
    // replaced.
    document.edit(3, 0, "!");
    QVERIFY(!document.history.isAvailable(Direction::Redo));
    QVERIFY(!document.replay(Direction::Redo));
    QCOMPARE(document.undoAll(), (QList<Text>{"one", ""}));
}

void TestEditHistory::undoRestoresTheSelection()
{
    Document document;
    document.edit(0, 0, "hello world");
    document.select(6, 11);
    document.edit(6, 5, "there");
    // A backward selection, so that mixing up anchor and cursor on their way through the history
    // would show.
    document.select(2, 0);
    document.edit(0, 2, "HE");

    QVERIFY(document.replay(Direction::Undo));
    QCOMPARE(document.text, "hello there");
    QCOMPARE(document.anchor, 2);
    QCOMPARE(document.cursor, 0);
    QVERIFY(document.replay(Direction::Undo));
    QCOMPARE(document.text, "hello world");
    QCOMPARE(document.anchor, 6);
    QCOMPARE(document.cursor, 11);
    // A redo puts the caret after what it inserts.
    QVERIFY(document.replay(Direction::Redo));
    QCOMPARE(document.text, "hello there");
    // The caret is at 6 + 5 = 11. The anchor tells this apart from the old selection, which also
    // had its cursor at 11 but its anchor at 6.
    QCOMPARE(document.anchor, 11);
    QCOMPARE(document.cursor, 11);
}

void TestEditHistory::nextLeavesTheHistoryAlone()
{
    // The text area reads a step, makes room for it and only then takes it.
    Document document;
    document.edit(0, 0, "one");
    const std::optional<Replay> step = document.history.next(Direction::Undo);
    QVERIFY(step);
    QCOMPARE(step->inserted.toText(), Text());
    // Undoing the insertion of "one" takes out three bytes and puts none back.
    QCOMPARE(step->removed, 3);
    QVERIFY(document.history.isAvailable(Direction::Undo));
    QVERIFY(!document.history.isAvailable(Direction::Redo));
    QVERIFY(!document.history.next(Direction::Redo));
    QCOMPARE(document.undoAll(), (QList<Text>{""}));
}

void TestEditHistory::wholeTextStepsKeepTheSelection()
{
    Document document;
    document.edit(0, 0, "plain text");
    document.select(2, 6);
    document.replaceAll("enciphered");
    QVERIFY(document.replay(Direction::Undo));
    QCOMPARE(document.text, "plain text");
    QVERIFY(document.replay(Direction::Redo));
    QCOMPARE(document.text, "enciphered");
    QCOMPARE(document.anchor, 2);
    QCOMPARE(document.cursor, 6);

    // Emptying and then loading is one step; joined to a typed edit, it is one of its own.
    document.replaceAll({});
    // Joined to the emptying before it, so one undo goes from "loaded" to "enciphered" without
    // showing the empty text.
    document.replaceAll("loaded", true);
    QCOMPARE(document.undoAll(), (QList<Text>{"enciphered", "plain text", ""}));
    Document typed;
    typed.type("ab");
    typed.replaceAll("new", true);
    QCOMPARE(typed.undoAll(), (QList<Text>{"ab", ""}));
}

// The history needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestEditHistory)
#include "TestEditHistory.moc"
