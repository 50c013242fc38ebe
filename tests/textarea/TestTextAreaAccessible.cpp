#include "core/ByteCodec.h"
#include "tests/support/Accessible.h"
#include "textarea/AccessibleEditor.h"
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <limits>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

QString shown(const Text& bytes)
{
    return ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

} // namespace

class TestTextAreaAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void isAnEditableText();
    void readsTheBytesAsShown();
    void textAroundAnOffset_data();
    void textAroundAnOffset();
    void caretAndSelectionFollowEdits();
    void editsAsTypingWould();
    void eventsTellOfEdits();
    void charactersAreWhereTheyShow();
    void everyBoundaryAtEveryOffset_data();
    void everyBoundaryAtEveryOffset();
    void longUnitsAreToldInPieces();
    void hitTestingFindsTheCharacterUnderThePoint();
    void rangeExtentsStayWithinTheView();
    void boundedRangesAreTheCharactersInTheBox();

private:
    QAccessibleTextInterface* text() const { return m_interface->textInterface(); }

    TextArea* m_area = nullptr;
    QAccessibleInterface* m_interface = nullptr;
    std::unique_ptr<HeardEvents> m_heard;
};

void TestTextAreaAccessible::initTestCase()
{
    // As when a screen reader listens: events are sent only then.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(accessibility);
    accessibility->setActive(true);
}

void TestTextAreaAccessible::init()
{
    m_area = new TextArea;
    m_heard = std::make_unique<HeardEvents>(m_area);
    m_area->setAccessibleName("Text");
    m_area->resize(300, 150);
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
    m_area->setFocus();
    m_interface = QAccessible::queryAccessibleInterface(m_area);
    QVERIFY(m_interface);
    QVERIFY(text());
    m_heard->take();
}

void TestTextAreaAccessible::cleanup()
{
    m_heard.reset();
    delete m_area;
}

void TestTextAreaAccessible::isAnEditableText()
{
    QCOMPARE(m_interface->role(), QAccessible::EditableText);
    QCOMPARE(m_interface->text(QAccessible::Name), QStringLiteral("Text"));
    QVERIFY(m_interface->editableTextInterface());
    QVERIFY(m_interface->state().editable);
    QVERIFY(m_interface->state().multiLine);
    QVERIFY(m_interface->state().focusable);
}

void TestTextAreaAccessible::readsTheBytesAsShown()
{
    Text every;
    for (int code = 0; code < 256; ++code) {
        every.append(static_cast<char>(code));
    }
    m_area->setContent(every + "\r\nend");
    // One character for each byte, so that offsets are positions in the bytes.
    QCOMPARE(text()->characterCount(), 261);
    QCOMPARE(text()->text(0, 261), shown(every + "\r\nend"));
    QCOMPARE(text()->text(0, 3), QStringLiteral(u"\u2400\u2401\u2402"));
    QCOMPARE(text()->text(256, 261), QStringLiteral("\r\nend"));
    QCOMPARE(text()->text(259, 300), QStringLiteral("nd"));
}

void TestTextAreaAccessible::textAroundAnOffset_data()
{
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("atStart");

    // "one two\r\nthree\nfour"
    const int Char = QAccessible::CharBoundary;
    const int Word = QAccessible::WordBoundary;
    const int Line = QAccessible::LineBoundary;
    const int Paragraph = QAccessible::ParagraphBoundary;
    QTest::newRow("character") << Char << 1 << "o"
                               << "n"
                               << "e" << 1;
    QTest::newRow("a CR LF pair is one character") << Char << 7 << "o"
                                                   << "\r\n"
                                                   << "t" << 7;
    QTest::newRow("between CR and LF") << Char << 8 << "o"
                                       << "\r\n"
                                       << "t" << 7;
    QTest::newRow("last character") << Char << 18 << "u"
                                    << "r"
                                    << "" << 18;
    QTest::newRow("end") << Char << 19 << "r"
                         << ""
                         << "" << 19;
    QTest::newRow("word") << Word << 5 << " "
                          << "two"
                          << "\r\n"
                          << 4;
    QTest::newRow("line") << Line << 10 << "one two\r\n"
                          << "three\n"
                          << "four" << 9;
    QTest::newRow("first line") << Line << 0 << ""
                                << "one two\r\n"
                                << "three\n"
                                << 0;
    QTest::newRow("last line at the end") << Line << 19 << "three\n"
                                          << "four"
                                          << "" << 15;
    QTest::newRow("paragraph") << Paragraph << 3 << ""
                               << "one two\r\n"
                               << "three\n"
                               << 0;
}

void TestTextAreaAccessible::textAroundAnOffset()
{
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, before);
    QFETCH(QString, at);
    QFETCH(QString, after);
    QFETCH(int, atStart);
    const Text bytes("one two\r\nthree\nfour");
    m_area->setContent(bytes);
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int start = 0;
    int end = 0;
    QCOMPARE(text()->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(start, atStart);
    if (atStart >= 0) {
        QCOMPARE(end, atStart + at.size());
        QCOMPARE(shown(bytes.mid(start, end - start)), at);
    }
    QCOMPARE(text()->textBeforeOffset(offset, type, &start, &end), before);
    QCOMPARE(text()->textAfterOffset(offset, type, &start, &end), after);
    if (!after.isEmpty()) {
        QCOMPARE(shown(bytes.mid(start, end - start)), after);
    }
}

void TestTextAreaAccessible::caretAndSelectionFollowEdits()
{
    m_area->setContent("alpha beta");
    QCOMPARE(text()->cursorPosition(), 0);
    QCOMPARE(text()->selectionCount(), 0);
    QTest::keyClick(m_area, Qt::Key_End);
    QCOMPARE(text()->cursorPosition(), 10);
    QTest::keyClick(m_area, Qt::Key_Return);
    QTest::keyClicks(m_area, "g");
    QCOMPARE(text()->characterCount(), 13);
    QCOMPARE(text()->cursorPosition(), 13);
    QTest::keyClick(m_area, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(m_area, Qt::Key_Left, Qt::ShiftModifier);
    int start = 0;
    int end = 0;
    QCOMPARE(text()->selectionCount(), 1);
    text()->selection(0, &start, &end);
    QCOMPARE(start, 10);
    QCOMPARE(end, 13);
    QCOMPARE(text()->cursorPosition(), 10);

    // A tool moves the caret and selects as the keyboard would.
    text()->setSelection(0, 6, 10);
    QCOMPARE(m_area->selectedContent(), Text("beta"));
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);
    text()->setCursorPosition(11);
    QCOMPARE(m_area->cursorPosition(), 12);
}

void TestTextAreaAccessible::editsAsTypingWould()
{
    const QString typed = QStringLiteral("a\nb\u20AC\u00E9");
    QTest::keyClicks(m_area, "<>");
    QTest::keyClick(m_area, Qt::Key_Left);
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, c == u'\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_area, &press);
    }
    const Text byTyping = m_area->content();
    QCOMPARE(byTyping, Text("<a\r\nb\x80\xE9>"));

    m_area->setContent("<>");
    text()->setCursorPosition(0);
    // A character the code page lacks is refused, with the whole insert.
    m_interface->editableTextInterface()->insertText(1, typed + QStringLiteral("\u4E2D"));
    QCOMPARE(m_area->content(), Text("<>"));
    m_interface->editableTextInterface()->insertText(1, typed);
    QCOMPARE(m_area->content(), byTyping);
    QCOMPARE(text()->cursorPosition(), 7);
    // Deleting from inside a CR LF pair takes the whole pair.
    m_interface->editableTextInterface()->deleteText(1, 3);
    QCOMPARE(m_area->content(), Text("<b\x80\xE9>"));
    m_interface->editableTextInterface()->replaceText(2, 3, QStringLiteral("\r\n"));
    QCOMPARE(m_area->content(), Text("<b\r\n\xE9>"));
    // Each edit is a step of its own.
    QTest::keySequence(m_area, QKeySequence::Undo);
    QCOMPARE(m_area->content(), Text("<b\x80\xE9>"));
    QTest::keySequence(m_area, QKeySequence::Undo);
    QCOMPARE(m_area->content(), byTyping);
}

void TestTextAreaAccessible::eventsTellOfEdits()
{
    using H = HeardEvent;
    QTest::keyClicks(m_area, "ab");
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextInserted, 0, {}, "a"},
                       {QAccessible::TextCaretMoved, 1, {}, {}},
                       {QAccessible::TextInserted, 1, {}, "b"},
                       {QAccessible::TextCaretMoved, 2, {}, {}}}));
    QTest::keyClick(m_area, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextSelectionChanged, 1, {}, "2"}, {QAccessible::TextCaretMoved, 1, {}, {}}}));
    QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral(u"\u20AC"));
    QApplication::sendEvent(m_area, &euro);
    QCOMPARE(m_heard->take().first(), (H{QAccessible::TextUpdated, 1, "b", QStringLiteral(u"\u20AC")}));
    QTest::keyClick(m_area, Qt::Key_Backspace);
    QCOMPARE(m_heard->take().first(), (H{QAccessible::TextRemoved, 1, QStringLiteral(u"\u20AC"), {}}));
    m_area->setContent("new");
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextUpdated, 0, "a", "new"}, {QAccessible::TextCaretMoved, 0, {}, {}}}));
}

void TestTextAreaAccessible::charactersAreWhereTheyShow()
{
    m_area->setContent("alpha beta\r\ngamma");
    m_area->setSelection(12, 12);
    const QRect caret = m_area->cursorRect();
    const QRect g = text()->characterRect(12);
    QCOMPARE(g.topLeft(), m_area->viewport()->mapToGlobal(caret.topLeft()));
    QCOMPARE(g.height(), caret.height());
    QVERIFY(g.width() > 0);
    QCOMPARE(text()->offsetAtPoint(g.center()), 12);
    QCOMPARE(text()->offsetAtPoint(g.center() + QPoint(g.width(), 0)), 13);
    QCOMPARE(text()->offsetAtPoint(m_area->viewport()->mapToGlobal(QPoint(-5, 5))), -1);
    QVERIFY(text()->characterRect(17).isNull());

    // Scrolling to a far substring brings its line into view, leaving the caret where it is.
    m_area->setContent(Text("line\r\n").repeated(200) + "last");
    text()->scrollToSubstring(1200, 1204);
    const QRect last = text()->characterRect(1200);
    QVERIFY(m_area->viewport()->rect().contains(m_area->viewport()->mapFromGlobal(last.center())));
    QCOMPARE(text()->cursorPosition(), 0);
}

void TestTextAreaAccessible::everyBoundaryAtEveryOffset_data()
{
    QTest::addColumn<Text>("bytes");
    QTest::newRow("empty") << Text();
    QTest::newRow("one character") << Text("a");
    QTest::newRow("lines") << Text("one two\r\nthree\nfour");
    QTest::newRow("only a line break") << Text("\r\n");
    QTest::newRow("ends with a line break") << Text("end\r\n");
    QTest::newRow("lone CR and LF, empty lines") << Text("a\rb\r\n\r\n\nc\n\r");
    QTest::newRow("blanks and punctuation") << Text("  lead, and... trail  \t");
    QTest::newRow("wrapped line") << Text("word ").repeated(40);
    QTest::newRow("controls and high bytes") << Text("\x01\x1a\xff\x80 \xe9t\xe9");
}

void TestTextAreaAccessible::everyBoundaryAtEveryOffset()
{
    QFETCH(Text, bytes);
    m_area->setContent(bytes);
    QCOMPARE(text()->characterCount(), int(bytes.size()));
    CheckEveryBoundary(text(), int(AccessibleReach));
}

void TestTextAreaAccessible::longUnitsAreToldInPieces()
{
    // One word longer than three reaches, in a paragraph of its own.
    const qsizetype word = 3 * AccessibleReach + 5;
    m_area->setContent(Text(word, 'w') + "\r\nend");
    // An edit is told with no more than the event's reach of what it put in.
    QCOMPARE(m_heard->take().first(),
             (HeardEvent{QAccessible::TextInserted, 0, {}, QString(AccessibleEventReach, 'w')}));
    QCOMPARE(text()->text(0, -1).size(), AccessibleReach);
    const Watchdog watchdog("stepping through a long word", 120);
    for (const auto type : {QAccessible::WordBoundary, QAccessible::ParagraphBoundary}) {
        int start = 0;
        int end = 0;
        text()->textAtOffset(0, type, &start, &end);
        QList<int> starts{start};
        while (end < word) {
            const int last = end;
            const QString piece = text()->textAfterOffset(last - 1, type, &start, &end);
            QCOMPARE(start, last);
            QCOMPARE(piece.size(), end - start);
            QVERIFY(end - start <= AccessibleReach);
            starts.append(start);
        }
        QCOMPARE(starts.size(), 4);
        // The piece around an offset is the one that stepping reaches.
        text()->textAtOffset(int(2 * AccessibleReach + 7), type, &start, &end);
        QCOMPARE(start, starts.at(2));
        text()->textBeforeOffset(int(AccessibleReach), type, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(AccessibleReach));
    }
}

void TestTextAreaAccessible::hitTestingFindsTheCharacterUnderThePoint()
{
    m_area->setContent("Wil1 .,mM\tiy\r\n\r\nW\x01\xe9 " + Text("word ").repeated(30));
    int inView = 0;
    for (int offset = 0; offset < text()->characterCount(); ++offset) {
        const QRect box = text()->characterRect(offset);
        const QRect view(m_area->viewport()->mapToGlobal(QPoint(0, 0)), m_area->viewport()->size());
        if (!view.contains(box) || m_area->content().at(offset) == '\r' || m_area->content().at(offset) == '\n') {
            continue;
        }
        ++inView;
        const QByteArray where = "character " + QByteArray::number(offset);
        // Inside the box the character itself; on its edge pixels, it, a neighbour or none.
        for (int x = box.left(); x <= box.right(); ++x) {
            for (const int y : {box.top(), box.center().y(), box.bottom()}) {
                const int found = text()->offsetAtPoint(QPoint(x, y));
                if (x > box.left() && x < box.right()) {
                    QVERIFY2(found == offset, where + " at x " + QByteArray::number(x - box.left()));
                } else {
                    QVERIFY2(std::abs(found - offset) <= 1 || found == -1, where);
                }
            }
        }
    }
    QVERIFY(inView > 30);
    // Beside a line's last character, and below the last line, stands none.
    const QRect lastOfFirst = text()->characterRect(12);
    QCOMPARE(text()->offsetAtPoint(lastOfFirst.center() + QPoint(lastOfFirst.width() + 2, 0)), -1);
    m_area->setContent("short");
    QCOMPARE(text()->offsetAtPoint(text()->characterRect(0).center() + QPoint(0, 40)), -1);
}

void TestTextAreaAccessible::rangeExtentsStayWithinTheView()
{
    m_area->setContent(Text("a line of some words\r\n").repeated(100000));
    auto* ranges = dynamic_cast<AccessibleRanges*>(m_interface);
    QVERIFY(ranges);
    const QRect view(m_area->viewport()->mapToGlobal(QPoint(0, 0)), m_area->viewport()->size());
    const Watchdog watchdog("a range's extents", 60);
    for (const auto& [start, end] : {std::pair{-5, std::numeric_limits<int>::max()},
                                     std::pair{0, std::numeric_limits<int>::max() - 1},
                                     std::pair{0, -1},
                                     std::pair{3, 2000000}}) {
        const QRect range = ranges->rangeRect(start, end);
        QVERIFY(view.contains(range));
        QVERIFY(range.contains(text()->characterRect(std::max(start, 3))));
        QVERIFY(range.height() > 3 * text()->characterRect(0).height());
    }
    QCOMPARE(ranges->rangeRect(3, 5), text()->characterRect(3) | text()->characterRect(4));
    // A range out of view answers with where its first character would stand.
    QCOMPARE(ranges->rangeRect(1000000, 1000010), text()->characterRect(1000000));
    QCOMPARE(ranges->rangeRect(5, 5), QRect());
}

void TestTextAreaAccessible::boundedRangesAreTheCharactersInTheBox()
{
    m_area->setContent("alpha beta\r\ngamma");
    auto* ranges = dynamic_cast<AccessibleRanges*>(m_interface);
    QVERIFY(ranges);
    CheckBoundedRanges(text(), ranges);
}

QTEST_MAIN(TestTextAreaAccessible)
#include "TestTextAreaAccessible.moc"
