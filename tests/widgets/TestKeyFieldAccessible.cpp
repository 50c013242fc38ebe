/*
 * Drives a KeyField with keys and calls, and compares what its accessibility interface answers and
 * announces with what a screen reader may learn. Each test starts with a fresh, focused, masked
 * field from init and a recorder of its events. Tests of events use take(), which hands over what
 * was heard since the previous take, so the events of a test's own setup have to be dropped before
 * the step under test. Other tests question text(), or the AccessibleRanges side of the same
 * interface. Masked text is compared with mask(), which repeats the field's own mask character.
 */
#include "tests/support/Accessible.h"
#include "textarea/AccessibleEditor.h"
#include "widgets/KeyField.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <limits>
#include <memory>

class TestKeyFieldAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void maskedKeyIsAPasswordTextThroughEveryToggle();
    void everyBoundaryAtEveryOffset_data();
    void everyBoundaryAtEveryOffset();
    void longKeyIsToldInPieces();
    void attributesSpanTheWholeKey();
    void caretSelectionAndToggleAreHeard();
    void hitTestingFindsTheCharacterUnderThePoint_data();
    void hitTestingFindsTheCharacterUnderThePoint();
    void rangeExtentsStayWithinTheView();
    void boundedRangesAreTheCharactersInTheBox();
    void cutAndCopyOfAMaskedKeyTakeNothing();

private:
    // Asked for anew at each call, not kept: Qt's accessibility cache owns the interface, and it
    // goes away with the field, so nothing here deletes it.
    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(m_field.get()); }
    QAccessibleTextInterface* text() const { return accessible()->textInterface(); }
    // Takes the character from the field, so the expected text holds whichever mask character the
    // field uses.
    QString mask(qsizetype count) const { return QString(count, m_field->maskCharacter()); }
    void type(const QString& keys);

    std::unique_ptr<HeardEvents> m_heard;
    std::unique_ptr<KeyField> m_field;
};

void TestKeyFieldAccessible::init()
{
    // A screen reader listens before the field exists.
    m_heard = std::make_unique<HeardEvents>(nullptr);
    m_field = std::make_unique<KeyField>();
    // The new recorder is constructed before the assignment destroys the first one, so there is no
    // moment without a listener.
    m_heard = std::make_unique<HeardEvents>(m_field.get());
    m_field->setAccessibleName(QStringLiteral("Encryption Key:"));
    m_field->resize(200, m_field->sizeHint().height());
    m_field->show();
    QApplication::setActiveWindow(m_field.get());
    QVERIFY(QTest::qWaitForWindowActive(m_field.get()));
    m_field->setFocus();
    // Drops what showing and focusing the field announced, so that a test's first take() begins
    // with its own actions.
    m_heard->take();
}

void TestKeyFieldAccessible::cleanup()
{
    // The recorder was given the field's pointer, so it goes first. Left to the members' own
    // destruction, the field would go first, being declared last.
    m_heard.reset();
    m_field.reset();
}

void TestKeyFieldAccessible::type(const QString& keys)
{
    // Sends a press and a release for each character, so a string of two arrives as two separate
    // edits, each with its own insertion and caret move.
    QTest::keyClicks(m_field.get(), keys);
}

void TestKeyFieldAccessible::maskedKeyIsAPasswordTextThroughEveryToggle()
{
    using H = HeardEvent;
    QCOMPARE(accessible()->role(), QAccessible::EditableText);
    QVERIFY(accessible()->state().passwordEdit);
    type("ab");
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextInserted, 0, {}, mask(1)},
                       {QAccessible::TextCaretMoved, 1, {}, {}},
                       {QAccessible::TextInserted, 1, {}, mask(1)},
                       {QAccessible::TextCaretMoved, 2, {}, {}}}));
    QTest::keyClick(m_field.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!accessible()->state().passwordEdit);
    QCOMPARE(m_heard->take(), (QList<H>{{QAccessible::StateChanged, -1, {}, "passwordEdit"}}));
    type("cd");
    // Two keys give four events: c inserted at 2, caret to 3, d inserted at 3, caret to 4. Index 2
    // is therefore the second insertion, told in plain text since the key is shown.
    QCOMPARE(m_heard->take().at(2), (H{QAccessible::TextInserted, 3, {}, "d"}));
    QCOMPARE(text()->text(0, -1), QStringLiteral("abcd"));
    QTest::keyClick(m_field.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(accessible()->state().passwordEdit);
    QCOMPARE(m_heard->take(), (QList<H>{{QAccessible::StateChanged, -1, {}, "passwordEdit"}}));

    // Whatever the field does while masked, a tool hears nothing but the mask.
    type("ef");
    // Selects the f of abcdef, offsets 5 to 6, so the g typed next replaces a character instead of
    // inserting one.
    QTest::keyClick(m_field.get(), Qt::Key_Left, Qt::ShiftModifier);
    type("g");
    QTest::keyClick(m_field.get(), Qt::Key_Backspace);
    QTest::keySequence(m_field.get(), QKeySequence::SelectAll);
    // A masked key is not cut, so the five characters left by the Backspace are still there when
    // setContent replaces them.
    QTest::keySequence(m_field.get(), QKeySequence::Cut);
    m_field->setContent("hij");
    m_field->setContent("");
    const QList<H> heard = m_heard->take();
    // Keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(heard.size() > 10);
    for (const H& event : heard) {
        for (const QString& told : {event.removed, event.inserted}) {
            // A selection event carries the selection's end as digits in its inserted text, such
            // as "1", so it is no mask and has to be left out.
            if (event.type != QAccessible::TextSelectionChanged) {
                QCOMPARE(told, mask(told.size()));
            }
        }
    }
    // The g typed over the selected f: one character replaced at offset 5, told as a mask on both
    // sides.
    QVERIFY(heard.contains(H{QAccessible::TextUpdated, 5, mask(1), mask(1)}));
    // The change from abcde to hij, five characters for three. The old length also proves that the
    // Cut before it removed nothing.
    QVERIFY(heard.contains(H{QAccessible::TextUpdated, 0, mask(5), mask(3)}));
    QVERIFY(heard.contains(H{QAccessible::TextRemoved, 0, mask(3), {}}));
}

void TestKeyFieldAccessible::everyBoundaryAtEveryOffset_data()
{
    QTest::addColumn<Key>("key");
    QTest::addColumn<bool>("revealed");
    // Each key makes two rows, shown and masked, sixteen in all. In the last key the blank after
    // \x01 ends the hex escape; a d directly behind it would be read as another digit.
    const struct
    {
        const char* name;
        Key key;
    } keys[] = {
        {"empty", ""},
        {"one character", "a"},
        {"one word", "abc"},
        {"words and blanks", "ab cd  ef"},
        {"leading blanks", "  lead"},
        {"trailing blanks", "trail  "},
        {"only blanks", "   "},
        {"line breaks and controls", "a\r\nb\tc\x01 d\n"},
    };
    for (const auto& [name, key] : keys) {
        QTest::addRow("%s, shown", name) << key << true;
        QTest::addRow("%s, masked", name) << key << false;
    }
}

void TestKeyFieldAccessible::everyBoundaryAtEveryOffset()
{
    QFETCH(Key, key);
    QFETCH(bool, revealed);
    m_field->setContent(key);
    m_field->setRevealed(revealed);
    QCOMPARE(text()->characterCount(), int(key.size()));
    if (!revealed) {
        QCOMPARE(text()->text(0, -1), mask(key.size()));
    }
    CheckEveryBoundary(text(), int(AccessibleReach));
    // A failed check inside the helper returns from the helper alone, so this function has to stop
    // itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    // One row is also checked against exact units. Its offsets: ab at 0 to 2, cd at 3 to 5, two
    // blanks at 5 and 6, ef at 7 to 9. Offset 9 is the caret's place behind the last character: no
    // word there, but still the line.
    if (revealed && key == "ab cd  ef") {
        int start = 0;
        int end = 0;
        QCOMPARE(text()->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QStringLiteral("cd"));
        // A blank is a unit of its own, as the field's double click takes it.
        QCOMPARE(text()->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
        QCOMPARE(text()->textAtOffset(9, QAccessible::WordBoundary, &start, &end), QString());
        QCOMPARE(start, 9);
        QCOMPARE(text()->textAtOffset(9, QAccessible::LineBoundary, &start, &end), QStringLiteral("ab cd  ef"));
    }
}

void TestKeyFieldAccessible::longKeyIsToldInPieces()
{
    // Three full pieces and a rest of five characters, so that the last piece is shorter than the
    // reach.
    const qsizetype size = 3 * AccessibleReach + 5;
    m_field->setRevealed(true);
    // Drops the state change from revealing, so that first() below is the insertion.
    m_heard->take();
    m_field->setContent(Key(size, 'k'));
    // An event carries no more than its reach, and an answer no more than the reach.
    QCOMPARE(m_heard->take().first(),
             (HeardEvent{QAccessible::TextInserted, 0, {}, QString(AccessibleEventReach, 'k')}));
    QCOMPARE(text()->text(0, -1).size(), AccessibleReach);
    QCOMPARE(accessible()->text(QAccessible::Value).size(), AccessibleReach);
    const Watchdog watchdog("stepping through a long key", 120);
    for (const auto type : {QAccessible::WordBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        int start = 0;
        int end = 0;
        text()->textAtOffset(0, type, &start, &end);
        QCOMPARE(start, 0);
        int pieces = 1;
        while (end < size && type != QAccessible::NoBoundary) {
            const int last = end;
            // The offset is the last character of the current piece, so the piece after it has to
            // begin at last. Asking at last itself would name the next piece as the current one
            // and skip it.
            const QString piece = text()->textAfterOffset(last - 1, type, &start, &end);
            QCOMPARE(piece.size(), end - start);
            QCOMPARE(start, last);
            // The lower bound matters to the loop as well: an empty piece would leave end where it
            // was, and the loop would not finish.
            QVERIFY(end - start <= AccessibleReach && end > start);
            ++pieces;
        }
        // The first piece plus three steps makes four: three of full reach and the rest of five.
        // NoBoundary skips the loop and stays at one.
        QCOMPARE(pieces, type == QAccessible::NoBoundary ? 1 : 4);
        // At the end, the caret stands after the last word, and in the last piece of the line.
        text()->textAtOffset(int(size), type, &start, &end);
        QCOMPARE(end, int(size));
        QCOMPARE(start, type == QAccessible::WordBoundary ? int(size) : int(3 * AccessibleReach));
    }
}

void TestKeyFieldAccessible::attributesSpanTheWholeKey()
{
    m_field->setContent("abc");
    for (const bool revealed : {false, true}) {
        m_field->setRevealed(revealed);
        for (int offset = 0; offset <= 3; ++offset) {
            // Set to -1, which is no valid answer here, so that outputs left unwritten are
            // noticed.
            int start = -1;
            int end = -1;
            QCOMPARE(text()->attributes(offset, &start, &end), QString());
            QCOMPARE(start, 0);
            QCOMPARE(end, 3);
        }
    }
}

void TestKeyFieldAccessible::caretSelectionAndToggleAreHeard()
{
    using H = HeardEvent;
    m_field->setContent("abc");
    m_heard->take();
    // The second pass needs no setRevealed: the Ctrl+H that ends the first pass has already shown
    // the key. It starts with the caret at 3, where End left it, so Home moves it again.
    for (const bool revealed : {false, true}) {
        QTest::keyClick(m_field.get(), Qt::Key_Home);
        QTest::keyClick(m_field.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(m_field.get(), Qt::Key_End);
        QCOMPARE(m_heard->take(),
                 (QList<H>{{QAccessible::TextCaretMoved, 0, {}, {}},
                           {QAccessible::TextSelectionChanged, 0, {}, "1"},
                           {QAccessible::TextCaretMoved, 1, {}, {}},
                           {QAccessible::TextSelectionChanged, 3, {}, "3"},
                           {QAccessible::TextCaretMoved, 3, {}, {}}}));
        // Where Am I: as many mask characters as the key has.
        QCOMPARE(accessible()->text(QAccessible::Value), revealed ? QStringLiteral("abc") : mask(3));
        QTest::keyClick(m_field.get(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(m_heard->take(), (QList<H>{{QAccessible::StateChanged, -1, {}, "passwordEdit"}}));
        QCOMPARE(m_field->isRevealed(), !revealed);
    }
}

void TestKeyFieldAccessible::hitTestingFindsTheCharacterUnderThePoint_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::newRow("shown") << true;
    QTest::newRow("masked") << false;
}

void TestKeyFieldAccessible::hitTestingFindsTheCharacterUnderThePoint()
{
    QFETCH(bool, revealed);
    m_field->setRevealed(revealed);
    // Wide and narrow characters, a blank and a tab come first; the sixty W behind them make the
    // text wider than the 200 pixel field.
    m_field->setContent("Wil1 .,mM\tiy" + Key(60, 'W'));
    m_field->setSelection(0, 0);
    QAccessibleTextInterface* reader = text();
    int inView = 0;
    QRect previous;
    for (int offset = 0; offset < reader->characterCount(); ++offset) {
        const QRect box = reader->characterRect(offset);
        // An empty box means the character is out of view; the characters behind it lie further
        // right, so the walk ends here.
        if (box.isEmpty()) {
            break;
        }
        ++inView;
        QVERIFY(previous.isNull() || box.left() >= previous.left());
        const QByteArray where = "character " + QByteArray::number(offset);
        // Inside the box the character itself; on its edge pixels, it, a neighbour or none.
        for (int x = box.left(); x <= box.right(); ++x) {
            for (const int y : {box.top(), box.center().y(), box.bottom()}) {
                const int found = reader->offsetAtPoint(QPoint(x, y));
                if (x > box.left() && x < box.right()) {
                    QVERIFY2(found == offset, where + " at x " + QByteArray::number(x - box.left()));
                } else {
                    QVERIFY2(std::abs(found - offset) <= 1 || found == -1, where);
                }
            }
        }
        previous = box;
    }
    // More than five proves that the loop really tested characters, and fewer than the total that
    // the text did run out of the view.
    QVERIFY(inView > 5 && inView < reader->characterCount());
    // Points are in screen coordinates. This one lies 20 pixels above the last visible character,
    // the next one three pixels left of the field.
    QCOMPARE(reader->offsetAtPoint(previous.topLeft() - QPoint(0, 20)), -1);
    QCOMPARE(reader->offsetAtPoint(m_field->mapToGlobal(QPoint(-3, 5))), -1);
}

void TestKeyFieldAccessible::rangeExtentsStayWithinTheView()
{
    m_field->setContent(Key(4 * 1024 * 1024, 'W'));
    m_field->setSelection(0, 0);
    auto* ranges = dynamic_cast<AccessibleRanges*>(accessible());
    QVERIFY(ranges);
    const QRect field(m_field->mapToGlobal(QPoint(0, 0)), m_field->rect().size());
    const Watchdog watchdog("a range's extents", 60);
    // Ends far past the text, a negative start, and -1 as the end, which stands for the end of the
    // text as in text(0, -1).
    for (const auto& [start, end] : {std::pair{0, std::numeric_limits<int>::max()},
                                     std::pair{-5, std::numeric_limits<int>::max()},
                                     std::pair{0, -1},
                                     std::pair{2, 2000000}}) {
        const QRect range = ranges->rangeRect(start, end);
        // contains() is false for a null rectangle, so this also fails when a range gives no
        // extents at all.
        QVERIFY(field.contains(range));
        // In each of the four cases this is character 2, which is in view because the caret was
        // set to the start.
        QVERIFY(range.contains(text()->characterRect(std::max(start, 2))));
    }
    // These characters exist, as the key has 4194304, but they are scrolled out of view, so there
    // is no rectangle to tell.
    QCOMPARE(ranges->rangeRect(3000000, std::numeric_limits<int>::max()), QRect());
    QCOMPARE(ranges->rangeRect(2, 3), text()->characterRect(2));
}

void TestKeyFieldAccessible::cutAndCopyOfAMaskedKeyTakeNothing()
{
    // A known text, so that a masked cut or copy that reached the clipboard would show as a
    // change.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m_field->setContent("secret");
    auto* ranges = dynamic_cast<AccessibleRanges*>(accessible());
    QVERIFY(ranges);
    ranges->cutRange(0, 6);
    ranges->copyRange(1, 4);
    QCOMPARE(m_field->content(), Key("secret"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Shown, the key is cut as the field's own Cut does.
    m_field->setRevealed(true);
    ranges->cutRange(0, 3);
    QCOMPARE(m_field->content(), Key("ret"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sec"));
}

void TestKeyFieldAccessible::boundedRangesAreTheCharactersInTheBox()
{
    // Nothing reveals the field here, so the boxes checked are those of mask characters.
    m_field->setContent("alpha beta");
    m_field->setSelection(0, 0);
    auto* ranges = dynamic_cast<AccessibleRanges*>(accessible());
    QVERIFY(ranges);
    CheckBoundedRanges(text(), ranges);
}

QTEST_MAIN(TestKeyFieldAccessible)
#include "TestKeyFieldAccessible.moc"
