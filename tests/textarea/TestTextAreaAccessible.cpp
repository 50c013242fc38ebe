/*
 * Checks what a text editor widget tells screen readers and input methods: its text, units around
 * an offset, caret, selection, boxes on screen, and events after edits. Each test gets a fresh
 * widget and interface from init(), drives them with keys, setContent(), interface calls or input
 * method events, and compares the answers with literals, Qt's own results or the widget's content.
 * Events collect in a listener that take() empties, so a test takes once to drop those of its
 * setup and again to see those of its edit. Offsets count bytes in the code page view and UTF-16
 * units in the UTF-8 view, while the widget's own positions stay in bytes. Accessibility has to be
 * switched on in initTestCase() before the first widget is made.
 */
#include "core/ByteCodec.h"
#include "core/Utf8.h"
#include "tests/support/Accessible.h"
#include "textarea/AccessibleEditor.h"
#include "textarea/ShownText.h"
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBoundaryFinder>
#include <csignal>
#include <limits>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Gives the expected string for raw bytes in the code page view. Line breaks come through as they
// are, so the result has one character for each byte and can be compared offset by offset.
QString shown(const Text& bytes)
{
    return ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
}

// Letters with marks, Cyrillic, Han, an emoji with its skin tone (two surrogate
// pairs, one character) and e with a combining acute (two units, one character).
const QString Scripts
    = QStringLiteral(u"Gr\u00FC\u00DFe, \u0436\u0443\u043A \u4E2D\u6587 \U0001F44B\U0001F3FD cafe\u0301\r\nend");

// A macro and not a function, because QSKIP returns from the function it stands in: from a helper
// it would leave the helper alone and the test would run on. It has to stand before the first
// check that needs the view.
#define SKIP_UNLESS_UTF8()                                                                                             \
    if (!Utf8::isSystemUtf8()) {                                                                                       \
        QSKIP("The UTF-8 view needs a UTF-8 locale: TestTextAreaAccessibleInUtf8 runs this");                          \
    }

// Asks as a platform input method does, with an event and not a direct call, so the widget's event
// handling is tested too. sendEvent() returns after delivery, which is why the answer can be read
// from the event at once.
QVariant InputMethodAnswer(QWidget* widget, Qt::InputMethodQuery query)
{
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(widget, &event);
    return event.value(query);
}

// Memory that counts the pages read from it once it is locked: each first read of
// a page faults, and the fault opens the page and counts it. What a query reads
// of a text held here is then counted without any hook in the program.
class CountedMemory
{
public:
    // Maps zeroed, readable and writable memory and installs the fault handler. The caller fills
    // the memory while it is still open, and then calls lock(). The handler finds the object
    // through one static pointer, so one object may live at a time.
    explicit CountedMemory(qsizetype size)
        : m_size(size)
    {
        m_data = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Set before the handler is installed, so that a fault finds the object it belongs to.
        s_current = this;
        struct sigaction action = {};
        action.sa_sigaction = opened;
        // With this flag the handler is called with a siginfo_t, whose si_addr tells which address
        // faulted.
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &m_previous);
    }
    ~CountedMemory()
    {
        // The old handler goes back first, so that a fault after the memory is gone is no longer
        // taken for a counted read. Whoever still points into the memory must let go of it before
        // this.
        sigaction(SIGSEGV, &m_previous, nullptr);
        s_current = nullptr;
        munmap(m_data, m_size);
    }

    // Writable until lock(). After that a page opens for reading alone, so a write would fault
    // again each time it is retried.
    char* data() const { return m_data; }
    // From now on every page counts when first read.
    void lock()
    {
        // Starts a new count as well: a page opened by an earlier read is closed again and counts
        // once more. A test can thus lock, try the counter, and lock again to begin from zero.
        s_pages = 0;
        mprotect(m_data, m_size, PROT_NONE);
    }
    static qsizetype pagesRead() { return s_pages; }

private:
    // Runs in the middle of the read that faulted. When it returns, the same instruction is tried
    // again and now succeeds, so the reader notices nothing. Further reads of that page do not
    // fault, which is why a page counts once for each lock().
    static void opened(int, siginfo_t* info, void*)
    {
        const long page = sysconf(_SC_PAGESIZE);
        char* address = static_cast<char*>(info->si_addr);
        CountedMemory* memory = s_current;
        // A fault outside the held memory is a real crash and must not be swallowed.
        if (!memory || address < memory->m_data || address >= memory->m_data + memory->m_size) {
            // With the default action back, the return repeats the faulting instruction, and this
            // time the fault ends the process as it would have without the handler.
            signal(SIGSEGV, SIG_DFL);
            return;
        }
        // mprotect() wants the start of a page, so the address is rounded down: with pages of
        // 4096, address 10000 gives 10000 / 4096 = 2, and 2 * 4096 = 8192.
        const auto start = reinterpret_cast<uintptr_t>(address) / page * page;
        mprotect(reinterpret_cast<void*>(start), page, PROT_READ);
        s_pages = s_pages + 1;
    }

    // Static because a signal handler is handed no pointer of the program's own.
    static inline CountedMemory* s_current = nullptr;
    // The type that a handler may write while the interrupted code reads it; volatile makes
    // pagesRead() fetch it anew after reads that the compiler sees no link to.
    static inline volatile sig_atomic_t s_pages = 0;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    // What handled the signal before, kept for the destructor to put back.
    struct sigaction m_previous = {};
};

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and around each row of its data. A slot whose name ends in _data fills the rows for the slot of
// the same name without it.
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

    // In the UTF-8 view.
    void readsUtf8AsItsCharacters();
    void utf8UnitsAroundAnOffset_data();
    void utf8UnitsAroundAnOffset();
    void utf8CharactersAreGraphemeClusters();
    void utf8SelectionCaretAndEventsCountUnits();
    void aTextThatStopsOrStartsBeingUtf8IsToldAnew();
    void inputMethodReadsCharactersAroundTheCaret();
    void queriesOnAHugeUtf8TextReadOnlyNearTheirOffsets();
    void utf8CharacterBoxesFollowTheReadingOrder_data();
    void utf8CharacterBoxesFollowTheReadingOrder();

private:
    // Asks the interface anew at each call. Usable between init() and cleanup(), as the widget
    // behind it lives no longer.
    QAccessibleTextInterface* text() const { return m_interface->textInterface(); }

    TextArea* m_area = nullptr;
    // Not deleted here: Qt keeps the interfaces that it hands out and drops them with their
    // widgets.
    QAccessibleInterface* m_interface = nullptr;
    // Made for the widget of the current test, and so renewed with it.
    std::unique_ptr<HeardEvents> m_heard;
};

void TestTextAreaAccessible::initTestCase()
{
    // As when a screen reader listens: events are sent only then.
    QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Not each platform plugin has accessibility. A failure here makes Qt Test leave out the
    // tests, which would otherwise wait for events that are not sent.
    QVERIFY(accessibility);
    accessibility->setActive(true);
}

void TestTextAreaAccessible::init()
{
    m_area = new TextArea;
    m_heard = std::make_unique<HeardEvents>(m_area);
    m_area->setAccessibleName("Text");
    // The size matters to the geometry tests: more than three lines must fit for
    // rangeExtentsStayWithinTheView(), and 200 must not, so that charactersAreWhereTheyShow() has
    // something to scroll to.
    m_area->resize(300, 150);
    m_area->show();
    // Boxes and points are compared in screen coordinates, so the window has to be on screen
    // before a test asks for them.
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
    m_area->setFocus();
    m_interface = QAccessible::queryAccessibleInterface(m_area);
    QVERIFY(m_interface);
    QVERIFY(text());
    // Drops what naming, showing and focusing the widget may have sent, so that a test's first
    // take() holds its own events.
    m_heard->take();
}

void TestTextAreaAccessible::cleanup()
{
    // The listener was made with a pointer to the widget, so it goes first. Qt Test calls this
    // after a failed test too, and the next one starts clean of its text and events.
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
    // An int, because a counter of one byte would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        every.append(static_cast<char>(code));
    }
    m_area->setContent(every + "\r\nend");
    // One character for each byte, so that offsets are positions in the bytes.
    QCOMPARE(text()->characterCount(), 261);
    // 256 bytes and the five of the ending make 261. The text begins with a zero byte, so this
    // also shows that nothing on the way stops at a terminator.
    QCOMPARE(text()->text(0, 261), shown(every + "\r\nend"));
    QCOMPARE(text()->text(0, 3), QStringLiteral(u"\u2400\u2401\u2402"));
    QCOMPARE(text()->text(256, 261), QStringLiteral("\r\nend"));
    // The end is past the text and is cut to it: offsets 259 and 260 hold "nd".
    QCOMPARE(text()->text(259, 300), QStringLiteral("nd"));
}

// Offsets in the sample: "one" 0, "two" 4, CR 7, LF 8, "three" 9, its LF 14, "four" 15, and the
// end 19. The columns hold the unit at the offset, its neighbours on both sides, and where the
// unit itself starts.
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
    // An offset on the LF belongs to the pair, so the answer starts one before the offset asked
    // for.
    QTest::newRow("between CR and LF") << Char << 8 << "o"
                                       << "\r\n"
                                       << "t" << 7;
    QTest::newRow("last character") << Char << 18 << "u"
                                    << "r"
                                    << "" << 18;
    // At the end no character follows, so the unit is empty and starts at the end itself. A line
    // asked for at the same offset, as in a row below, is still the last line.
    QTest::newRow("end") << Char << 19 << "r"
                         << ""
                         << "" << 19;
    // Blanks and line breaks are units between words: before "two" comes the blank at 3, and after
    // it the CR LF at 7, not the words beyond them.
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
        // Checks the offsets against the text on their own. Offsets are byte positions here, so
        // "two" told as 4 to 7 must be bytes 4 to 6 of the sample.
        QCOMPARE(shown(bytes.mid(start, end - start)), at);
    }
    QCOMPARE(text()->textBeforeOffset(offset, type, &start, &end), before);
    QCOMPARE(text()->textAfterOffset(offset, type, &start, &end), after);
    // Without a following unit there is no text that the offsets could be compared with.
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
    // Return puts in CR LF, two characters: 10 + 2 + 1 for the "g" gives the 13 expected below.
    QTest::keyClick(m_area, Qt::Key_Return);
    QTest::keyClicks(m_area, "g");
    QCOMPARE(text()->characterCount(), 13);
    QCOMPARE(text()->cursorPosition(), 13);
    QTest::keyClick(m_area, Qt::Key_Home, Qt::ShiftModifier);
    // Home selects back to 12, the start of the second line. One more step left crosses CR and LF
    // together and lands on 10, not 11.
    QTest::keyClick(m_area, Qt::Key_Left, Qt::ShiftModifier);
    int start = 0;
    int end = 0;
    QCOMPARE(text()->selectionCount(), 1);
    text()->selection(0, &start, &end);
    QCOMPARE(start, 10);
    QCOMPARE(end, 13);
    // The caret is the moving end of the selection, here its start, so it differs from the end
    // that selection() gives.
    QCOMPARE(text()->cursorPosition(), 10);

    // A tool moves the caret and selects as the keyboard would.
    text()->setSelection(0, 6, 10);
    QCOMPARE(m_area->selectedContent(), Text("beta"));
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);
    // 11 lies between CR and LF, where the caret cannot stand; it goes on to 12, behind the pair.
    text()->setCursorPosition(11);
    QCOMPARE(m_area->cursorPosition(), 12);
}

// Types a string key by key, inserts the same string through the interface, and expects the same
// bytes from both. Edits at offsets and undo then work on that result.
void TestTextAreaAccessible::editsAsTypingWould()
{
    const QString typed = QStringLiteral("a\nb\u20AC\u00E9");
    QTest::keyClicks(m_area, "<>");
    QTest::keyClick(m_area, Qt::Key_Left);
    for (const QChar c : typed) {
        // A line break is typed with the Return key. The other characters come as text with key
        // code 0, so no key has to exist for the euro sign.
        QKeyEvent press(QEvent::KeyPress, c == u'\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_area, &press);
    }
    const Text byTyping = m_area->content();
    // The line break has become CR LF, and the euro sign and the accented letter one byte each in
    // the code page, so six bytes stand between the brackets.
    QCOMPARE(byTyping, Text("<a\r\nb\x80\xE9>"));

    m_area->setContent("<>");
    // Puts the caret away from the place of the insert, so that the position checked after it must
    // come from the insert: 1 + 6 = 7.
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

// A heard event holds its type, an offset, the text taken out and the text put in. For a selection
// the offset is its start and the last field its end, written as a number.
void TestTextAreaAccessible::eventsTellOfEdits()
{
    using H = HeardEvent;
    QTest::keyClicks(m_area, "ab");
    // For each key the text's event comes before the caret's, so a listener that reads at the
    // caret already knows the new text.
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextInserted, 0, {}, "a"},
                       {QAccessible::TextCaretMoved, 1, {}, {}},
                       {QAccessible::TextInserted, 1, {}, "b"},
                       {QAccessible::TextCaretMoved, 2, {}, {}}}));
    QTest::keyClick(m_area, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextSelectionChanged, 1, {}, "2"}, {QAccessible::TextCaretMoved, 1, {}, {}}}));
    // Typed over the selected "b", so one update tells both the old and the new text in place of a
    // removal and an insertion.
    QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral(u"\u20AC"));
    QApplication::sendEvent(m_area, &euro);
    // Looks at the first event alone; take() drops the others as well, so they do not reach the
    // next comparison.
    QCOMPARE(m_heard->take().first(), (H{QAccessible::TextUpdated, 1, "b", QStringLiteral(u"\u20AC")}));
    QTest::keyClick(m_area, Qt::Key_Backspace);
    QCOMPARE(m_heard->take().first(), (H{QAccessible::TextRemoved, 1, QStringLiteral(u"\u20AC"), {}}));
    // A new content replaces the old as one update from offset 0, and the caret goes back from 1
    // to 0.
    m_area->setContent("new");
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextUpdated, 0, "a", "new"}, {QAccessible::TextCaretMoved, 0, {}, {}}}));
}

void TestTextAreaAccessible::charactersAreWhereTheyShow()
{
    m_area->setContent("alpha beta\r\ngamma");
    // The "g" of the second line is character 12: ten letters and blanks, then CR and LF. With the
    // caret there, the widget's own caret rectangle tells where the character must stand.
    m_area->setSelection(12, 12);
    const QRect caret = m_area->cursorRect();
    const QRect g = text()->characterRect(12);
    // cursorRect() counts from the viewport's corner and characterRect() from the screen's, so the
    // one is mapped before they are compared.
    QCOMPARE(g.topLeft(), m_area->viewport()->mapToGlobal(caret.topLeft()));
    QCOMPARE(g.height(), caret.height());
    QVERIFY(g.width() > 0);
    QCOMPARE(text()->offsetAtPoint(g.center()), 12);
    // One width of "g" to the right of its middle lies in the "a" that follows, as long as that is
    // more than half as wide.
    QCOMPARE(text()->offsetAtPoint(g.center() + QPoint(g.width(), 0)), 13);
    QCOMPARE(text()->offsetAtPoint(m_area->viewport()->mapToGlobal(QPoint(-5, 5))), -1);
    // 17 is the length of the text: the caret may stand there, but no character does.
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
    // Breaks of one and of two characters side by side: CR LF is one break, whereas LF followed by
    // CR, as at the end, is two.
    QTest::newRow("lone CR and LF, empty lines") << Text("a\rb\r\n\r\n\nc\n\r");
    QTest::newRow("blanks and punctuation") << Text("  lead, and... trail  \t");
    QTest::newRow("wrapped line") << Text("word ").repeated(40);
    // Bytes that do not form UTF-8, with control codes among them.
    QTest::newRow("controls and high bytes") << Text("\x01\x1a\xff\x80 \xe9t\xe9");
}

void TestTextAreaAccessible::everyBoundaryAtEveryOffset()
{
    QFETCH(Text, bytes);
    m_area->setContent(bytes);
    // Ensures first that offsets are byte positions, since the rows hold CR LF pairs and control
    // codes that might be counted otherwise.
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
    // An end of -1 means the end of the text, but the answer is cut at the reach.
    QCOMPARE(text()->text(0, -1).size(), AccessibleReach);
    const Watchdog watchdog("stepping through a long word", 120);
    for (const auto type : {QAccessible::WordBoundary, QAccessible::ParagraphBoundary}) {
        int start = 0;
        int end = 0;
        text()->textAtOffset(0, type, &start, &end);
        QList<int> starts{start};
        // Steps as a screen reader does: the unit after the last character of one piece is the
        // next piece. The loop needs end to move on with each step and stops once it is at or past
        // the word's end, which also allows for a paragraph's last piece reaching over the line
        // break.
        while (end < word) {
            const int last = end;
            const QString piece = text()->textAfterOffset(last - 1, type, &start, &end);
            QCOMPARE(start, last);
            QCOMPARE(piece.size(), end - start);
            QVERIFY(end - start <= AccessibleReach);
            starts.append(start);
        }
        // Three full pieces and the rest: the starts are 0 and one, two and three times the reach.
        QCOMPARE(starts.size(), 4);
        // The piece around an offset is the one that stepping reaches.
        text()->textAtOffset(int(2 * AccessibleReach + 7), type, &start, &end);
        QCOMPARE(start, starts.at(2));
        text()->textBeforeOffset(int(AccessibleReach), type, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(AccessibleReach));
    }
}

// Asks for the box of each character in view and then hit-tests each column of it at three
// heights. The sample mixes narrow and wide letters, a tab, an empty line and a control code,
// whose widths differ.
void TestTextAreaAccessible::hitTestingFindsTheCharacterUnderThePoint()
{
    m_area->setContent("Wil1 .,mM\tiy\r\n\r\nW\x01\xe9 " + Text("word ").repeated(30));
    int inView = 0;
    for (int offset = 0; offset < text()->characterCount(); ++offset) {
        const QRect box = text()->characterRect(offset);
        const QRect view(m_area->viewport()->mapToGlobal(QPoint(0, 0)), m_area->viewport()->size());
        // Leaves out characters that are cut off or out of view, and line breaks, since the point
        // in their boxes need not find them.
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
    // Keeps the loop from passing without having checked anything. The three short lines at the
    // top give at most 16 characters, so more than 30 means that the long line was tested too.
    QVERIFY(inView > 30);
    // Beside a line's last character, and below the last line, stands none.
    const QRect lastOfFirst = text()->characterRect(12);
    QCOMPARE(text()->offsetAtPoint(lastOfFirst.center() + QPoint(lastOfFirst.width() + 2, 0)), -1);
    m_area->setContent("short");
    QCOMPARE(text()->offsetAtPoint(text()->characterRect(0).center() + QPoint(0, 40)), -1);
}

void TestTextAreaAccessible::utf8CharacterBoxesFollowTheReadingOrder_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Hebrew within Latin") << QStringLiteral(
        u"Hebrew: \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc 456");
    QTest::newRow("digits within Arabic")
        << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 123 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    QTest::newRow("Latin within Arabic") << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 abc \u0628\u0627\u0644");
    QTest::newRow("marks in a right-to-left run")
        << QStringLiteral(u"ok \u05E9\u05B8\u05DC\u05D5\u05B9\u05DD \u0915\u094D\u0937 e\u0301 \u05D0");
}

// A screen reader shows and finds each character where it is drawn, also where
// the reading order turns: one character's box holds no other's, and the point in
// the middle of its box finds it.
void TestTextAreaAccessible::utf8CharacterBoxesFollowTheReadingOrder()
{
    SKIP_UNLESS_UTF8();
    QFETCH(QString, line);
    m_area->setContent(line.toUtf8());
    QCOMPARE(m_area->textView(), TextView::Utf8);
    // Ranges are an interface of the program's own beside Qt's, so they are reached by a cast,
    // which gives null if the object does not offer them.
    auto* ranges = dynamic_cast<AccessibleRanges*>(m_interface);
    QVERIFY(ranges);
    QList<std::tuple<int, int, QRect>> boxes;
    // Goes on by whole characters, from the end of one to the start of the next, so a letter and
    // its marks give one box and not several.
    for (int offset = 0; offset < text()->characterCount();) {
        int start = 0;
        int end = 0;
        text()->textAtOffset(offset, QAccessible::CharBoundary, &start, &end);
        boxes.append({start, end, text()->characterRect(start)});
        offset = end;
    }
    for (const auto& [offset, end, box] : boxes) {
        const QByteArray where = "character " + QByteArray::number(offset);
        QVERIFY2(box.width() > 0, where);
        for (const auto& [other, otherEnd, otherBox] : boxes) {
            // One shared pixel column is allowed, because neighbouring boxes may round to the same
            // edge. Boxes that do not meet intersect in an empty rectangle of width 0.
            QVERIFY2(other == offset || (box & otherBox).width() <= 1,
                     where + " overlaps character " + QByteArray::number(other));
        }
        QVERIFY2(text()->offsetAtPoint(box.center()) == offset,
                 where + " is not found at its middle, " + QByteArray::number(text()->offsetAtPoint(box.center()))
                     + " is");
        // A range's box holds each of its characters.
        QVERIFY2(ranges->rangeRect(0, end).contains(box), where);
    }
}

void TestTextAreaAccessible::rangeExtentsStayWithinTheView()
{
    // 22 characters a line and 100000 lines make 2200000, so measuring a whole range character by
    // character would be far too slow; the watchdog limits the time.
    m_area->setContent(Text("a line of some words\r\n").repeated(100000));
    auto* ranges = dynamic_cast<AccessibleRanges*>(m_interface);
    QVERIFY(ranges);
    const QRect view(m_area->viewport()->mapToGlobal(QPoint(0, 0)), m_area->viewport()->size());
    const Watchdog watchdog("a range's extents", 60);
    // Ranges that start before the text, end far past it, end at -1 for the whole text, or end
    // well out of view. They are cut to what the view shows and not refused.
    for (const auto& [start, end] : {std::pair{-5, std::numeric_limits<int>::max()},
                                     std::pair{0, std::numeric_limits<int>::max() - 1},
                                     std::pair{0, -1},
                                     std::pair{3, 2000000}}) {
        const QRect range = ranges->rangeRect(start, end);
        QVERIFY(view.contains(range));
        // Character 3 lies in each of these ranges and in view; a start below 3 is raised to it,
        // so that a start of -5 does not ask for a character that is not there.
        QVERIFY(range.contains(text()->characterRect(std::max(start, 3))));
        QVERIFY(range.height() > 3 * text()->characterRect(0).height());
    }
    // The end is not part of the range: 3 to 5 is characters 3 and 4.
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

void TestTextAreaAccessible::readsUtf8AsItsCharacters()
{
    SKIP_UNLESS_UTF8();
    m_area->setContent(Scripts.toUtf8());
    QCOMPARE(m_area->textView(), TextView::Utf8);
    // Counted in UTF-16 units, not bytes or clusters: the sample is 43 bytes long but has 29
    // units, of which the emoji with its skin tone takes four.
    QCOMPARE(text()->characterCount(), Scripts.size());
    for (int start = 0; start <= Scripts.size(); ++start) {
        for (int end = start; end <= Scripts.size(); ++end) {
            // Passes over ranges that start or end in the middle of a surrogate pair, because
            // there the answer differs from a plain mid(). The start may equal the size, so it is
            // held to the last index.
            const bool halves = Scripts.at(std::min<int>(start, Scripts.size() - 1)).isLowSurrogate()
                || (end < Scripts.size() && Scripts.at(end).isLowSurrogate());
            if (!halves) {
                QCOMPARE(text()->text(start, end), Scripts.mid(start, end - start));
            }
        }
    }
    // An offset within a surrogate pair stands for the character it is half of.
    const int wave = int(Scripts.indexOf(QStringView(u"\U0001F44B")));
    QCOMPARE(text()->text(wave + 1, wave + 2), Scripts.mid(wave, 2));
    QCOMPARE(text()->text(0, -1), Scripts);
    // Control codes show as their pictures, as in the code page's view, each one unit.
    m_area->setContent("\x01\xD0\xB6\x7F\t");
    QCOMPARE(text()->text(0, -1), QStringLiteral(u"\u2401\u0436\u2421\t"));
}

// Units in the sample: the Cyrillic word from 7, the Han from 11, the emoji from 14 to 18, "cafe"
// from 19 with its accent at 23, CR LF at 24, "end" at 26, and the end at 29.
void TestTextAreaAccessible::utf8UnitsAroundAnOffset_data()
{
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("atStart");

    // Gr\u00FC\u00DFe, \u0436\u0443\u043A \u4E2D\u6587 \U0001F44B\U0001F3FD cafe\u0301\r\nend
    const int Char = QAccessible::CharBoundary;
    const int Word = QAccessible::WordBoundary;
    const int Line = QAccessible::LineBoundary;
    QTest::newRow("a letter with a mark") << Char << 2 << QStringLiteral(u"\u00FC") << 2;
    QTest::newRow("Cyrillic") << Char << 8 << QStringLiteral(u"\u0443") << 8;
    QTest::newRow("Han") << Char << 12 << QStringLiteral(u"\u6587") << 12;
    QTest::newRow("emoji and its modifier") << Char << 14 << QStringLiteral(u"\U0001F44B\U0001F3FD") << 14;
    // 17 is the second half of the modifier's pair, so the start must go back over three units to
    // 14.
    QTest::newRow("within the emoji") << Char << 17 << QStringLiteral(u"\U0001F44B\U0001F3FD") << 14;
    QTest::newRow("e and a combining acute") << Char << 23 << QStringLiteral(u"e\u0301") << 22;
    QTest::newRow("CR LF") << Char << 24 << QStringLiteral("\r\n") << 24;
    // Ends before the comma: punctuation does not belong to the word beside it.
    QTest::newRow("word with marks") << Word << 3 << QStringLiteral(u"Gr\u00FC\u00DFe") << 0;
    QTest::newRow("Cyrillic word") << Word << 9 << QStringLiteral(u"\u0436\u0443\u043A") << 7;
    QTest::newRow("word with a combining mark") << Word << 23 << QStringLiteral(u"cafe\u0301") << 19;
    QTest::newRow("after the line break") << Word << 27 << QStringLiteral("end") << 26;
    QTest::newRow("line") << Line << 16 << Scripts.first(26) << 0;
    QTest::newRow("last line") << Line << 29 << QStringLiteral("end") << 26;
}

// What a unit holds and where it starts; every offset of every kind besides.
void TestTextAreaAccessible::utf8UnitsAroundAnOffset()
{
    SKIP_UNLESS_UTF8();
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, at);
    QFETCH(int, atStart);
    m_area->setContent(Scripts.toUtf8());
    // Neither an offset nor the usual -1 for none, so a call that leaves them unset fails the
    // comparison.
    int start = -2;
    int end = -2;
    QCOMPARE(text()->textAtOffset(offset, static_cast<QAccessible::TextBoundaryType>(boundary), &start, &end), at);
    QCOMPARE(start, atStart);
    QCOMPARE(end, atStart + at.size());
    // The rows share one text, so going through its offsets once is enough.
    if (QTest::currentDataTag() == QByteArray("line")) {
        CheckEveryBoundary(text(), int(AccessibleReach));
    }
}

// At every offset the character is the grapheme cluster that Qt finds there.
void TestTextAreaAccessible::utf8CharactersAreGraphemeClusters()
{
    SKIP_UNLESS_UTF8();
    // Adds Hebrew with points, a Devanagari conjunct and a Thai vowel sign, whose clusters are
    // longer than a surrogate pair or depend on rules beyond combining marks.
    const QString characters
        = Scripts + QStringLiteral(u" \u05E9\u05B8\u05DC\u05D5\u05B9\u05DD \u0915\u094D\u0937 \u0E01\u0E33");
    m_area->setContent(characters.toUtf8());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, characters);
    for (int offset = 0; offset < characters.size(); ++offset) {
        // Asking for a boundary moves the finder, so the position is set again before the end is
        // sought. For offset 17 it finds 14 going back and 18 going on, the ends of the emoji with
        // its modifier.
        clusters.setPosition(offset);
        const int expectedStart = int(clusters.isAtBoundary() ? offset : clusters.toPreviousBoundary());
        clusters.setPosition(offset);
        const int expectedEnd = int(clusters.toNextBoundary());
        int start = -2;
        int end = -2;
        text()->textAtOffset(offset, QAccessible::CharBoundary, &start, &end);
        QVERIFY2(start == expectedStart && end == expectedEnd, QByteArray::number(offset));
    }
}

void TestTextAreaAccessible::utf8SelectionCaretAndEventsCountUnits()
{
    SKIP_UNLESS_UTF8();
    using H = HeardEvent;
    const Text bytes = Scripts.toUtf8();
    m_area->setContent(bytes);
    m_heard->take();
    // A tool selects by offsets; the editor selects the bytes of those characters.
    text()->setSelection(0, 7, 13);
    // Units 7 to 13 are six characters but 13 bytes: six for the Cyrillic, one for the blank, six
    // for the Han.
    QCOMPARE(m_area->selectedContent(), QStringLiteral(u"\u0436\u0443\u043A \u4E2D\u6587").toUtf8());
    int start = 0;
    int end = 0;
    text()->selection(0, &start, &end);
    QCOMPARE(start, 7);
    QCOMPARE(end, 13);
    QCOMPARE(text()->cursorPosition(), 13);
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextSelectionChanged, 7, {}, "13"}, {QAccessible::TextCaretMoved, 13, {}, {}}}));
    // Within a surrogate pair, the caret goes to the character's start.
    text()->setCursorPosition(15);
    QCOMPARE(m_area->cursorPosition(), bytes.indexOf("\xF0\x9F\x91\x8B"));
    QCOMPARE(text()->cursorPosition(), 14);

    // Typing: the events and the caret in units.
    text()->setCursorPosition(26);
    m_heard->take();
    // One unit and then two, so the caret goes from 26 to 27 and on to 29, and the count grows by
    // three.
    for (const QString& typed : {QStringLiteral(u"\u0436"), QStringLiteral(u"\U0001F600")}) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(m_area, &key);
    }
    QCOMPARE(m_heard->take(),
             (QList<H>{{QAccessible::TextInserted, 26, {}, QStringLiteral(u"\u0436")},
                       {QAccessible::TextCaretMoved, 27, {}, {}},
                       {QAccessible::TextInserted, 27, {}, QStringLiteral(u"\U0001F600")},
                       {QAccessible::TextCaretMoved, 29, {}, {}}}));
    QCOMPARE(text()->cursorPosition(), 29);
    QCOMPARE(text()->characterCount(), Scripts.size() + 3);
    // Takes the whole emoji, both units, where removing one would leave half a pair.
    QTest::keyClick(m_area, Qt::Key_Backspace);
    QCOMPARE(m_heard->take().first(), (H{QAccessible::TextRemoved, 27, QStringLiteral(u"\U0001F600"), {}}));
    // A tool's edit, at offsets.
    m_interface->editableTextInterface()->replaceText(14, 18, QStringLiteral(u"\u4E2D"));
    QCOMPARE(
        m_area->content(),
        QStringLiteral(u"Gr\u00FC\u00DFe, \u0436\u0443\u043A \u4E2D\u6587 \u4E2D cafe\u0301\r\n\u0436end").toUtf8());
    QCOMPARE(m_heard->take().first(),
             (H{QAccessible::TextUpdated, 14, QStringLiteral(u"\U0001F44B\U0001F3FD"), QStringLiteral(u"\u4E2D")}));
}

// Every offset changes with the view, so the edit is told as a new text.
void TestTextAreaAccessible::aTextThatStopsOrStartsBeingUtf8IsToldAnew()
{
    SKIP_UNLESS_UTF8();
    using H = HeardEvent;
    const Text beetle = QStringLiteral(u"\u0436\u0443\u043A").toUtf8();
    m_area->setContent(beetle);
    // In bytes: behind the first letter, which takes two. The same place is offset 1 in units.
    m_area->setSelection(2, 2);
    m_heard->take();
    auto* stray = new QMimeData;
    // Set as raw bytes, because FF does not occur in UTF-8 and no text on the clipboard could
    // carry it alone. The clipboard takes ownership of the data.
    stray->setData(TextArea::BytesMimeType, "\xFF");
    QGuiApplication::clipboard()->setMimeData(stray);
    QTest::keySequence(m_area, QKeySequence::Paste);
    QCOMPARE(m_area->textView(), TextView::CodePage);
    const Text pasted = beetle.first(2) + "\xFF" + beetle.mid(2);
    // In the code page view each of the seven bytes is a character, where the text had three
    // before. The caret stands behind the pasted byte, at 2 + 1 = 3.
    QCOMPARE(text()->characterCount(), pasted.size());
    QCOMPARE(text()->cursorPosition(), 3);
    QCOMPARE(m_heard->take().first(),
             (H{QAccessible::TextUpdated, 0, QStringLiteral(u"\u0436\u0443\u043A"), shown(pasted)}));
    QTest::keySequence(m_area, QKeySequence::Undo);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    QCOMPARE(text()->characterCount(), 3);
    // Byte 2 again, which is now unit 1, as two bytes make one letter.
    QCOMPARE(text()->cursorPosition(), 1);
    QCOMPARE(m_heard->take().first(),
             (H{QAccessible::TextUpdated, 0, shown(pasted), QStringLiteral(u"\u0436\u0443\u043A")}));
}

void TestTextAreaAccessible::inputMethodReadsCharactersAroundTheCaret()
{
    SKIP_UNLESS_UTF8();
    const Text bytes = ("first line\r\n" + Scripts + "\r\nlast").toUtf8();
    m_area->setContent(bytes);
    const auto query = [this](Qt::InputMethodQuery which) { return InputMethodAnswer(m_area, which); };
    // The caret after the emoji, the anchor after the Cyrillic word: in the line's units.
    m_area->setSelection(bytes.indexOf(" \xE4"), bytes.indexOf(" cafe"));
    // The surrounding text is the caret's line without its CR LF, hence 24 units and not 26.
    QCOMPARE(query(Qt::ImSurroundingText).toString(), Scripts.first(24));
    QCOMPARE(query(Qt::ImCursorPosition).toInt(), 18);
    QCOMPARE(query(Qt::ImAnchorPosition).toInt(), 10);
    QCOMPARE(query(Qt::ImCurrentSelection).toString(), Scripts.mid(10, 8));
    // An anchor on another line is held within the caret's.
    m_area->setSelection(0, bytes.indexOf(" cafe"));
    QCOMPARE(query(Qt::ImAnchorPosition).toInt(), 0);
    QCOMPARE(query(Qt::ImCurrentSelection).toString(), ("first line\r\n" + Scripts).first(12 + 18));

    // The input method replaces characters around the caret, as many as it read, and the caret follows.
    m_area->setContent(QStringLiteral(u"cafe \U0001F44B").toUtf8());
    m_area->setSelection(m_area->length(), m_area->length());
    // Starts are relative to the caret as the step before left it. From 7, two units back take the
    // emoji and "?" leaves the caret at 6. From 6, three back is the "e" at 3, and the caret goes
    // behind its replacement, to 4. From 4, one ahead is the "?" at 5, which is removed.
    for (const auto& [start, length, commit] : {std::tuple{-2, 2, QStringLiteral("?")},
                                                std::tuple{-3, 1, QStringLiteral(u"\u00E9")},
                                                std::tuple{1, 1, QString()}}) {
        QInputMethodEvent replace;
        replace.setCommitString(commit, start, length);
        QApplication::sendEvent(m_area, &replace);
    }
    QCOMPARE(m_area->content(), QStringLiteral(u"caf\u00E9 ").toUtf8());
    QCOMPARE(query(Qt::ImCursorPosition).toInt(), 4);

    // A line far longer than a view: a window around the caret, cut at whole characters.
    const QString pair = QStringLiteral(u"\u0436\U0001F44B");
    const QString longLine = pair.repeated(20000);
    m_area->setContent(longLine.toUtf8());
    // Six bytes and three units a pair.
    m_area->setSelection(6 * 10000, 6 * 10000);
    const QString around = query(Qt::ImSurroundingText).toString();
    const int cursor = query(Qt::ImCursorPosition).toInt();
    // The window reaches equally far to both sides, but an end that would cut a surrogate pair is
    // moved by a unit, so the size may differ by one from twice the reach.
    QVERIFY(around.size() <= 2 * ShownText::SurroundingReach + 1);
    QVERIFY(around.size() >= 2 * ShownText::SurroundingReach - 1);
    // The caret's place in the window tells where the window starts in the line: 30000 less that
    // position.
    QCOMPARE(around, longLine.mid(3 * 10000 - cursor, around.size()));
    QVERIFY(!around.front().isLowSurrogate() && !around.back().isHighSurrogate());
}

// Every query at the end of 256 MB of UTF-8, and after an edit near its start,
// reads only the bytes near its offset and the index of offsets: counted as the
// pages of the text that it reads, where a count from the start reads 65536.
void TestTextAreaAccessible::queriesOnAHugeUtf8TextReadOnlyNearTheirOffsets()
{
    SKIP_UNLESS_UTF8();
    const qsizetype size = qsizetype(256) << 20;
    CountedMemory memory(size);
    const Text line = (Scripts + QStringLiteral(u" \u0430\u0431\u0432 \u3042\u3044 more words\r\n")).toUtf8();
    // Fills the memory with copies of one line; the last copy is cut where the memory ends.
    for (qsizetype at = 0; at < size; at += line.size()) {
        memcpy(memory.data() + at, line.constData(), std::min(line.size(), size - at));
    }
    // Whole characters and lines to the end.
    const qsizetype lines = size / line.size();
    // Wraps the memory without copying it. A copy would be read in place of the counted pages, and
    // the count would prove nothing.
    m_area->setContent(Text::fromRawData(memory.data(), lines * line.size()));
    QCOMPARE(m_area->textView(), TextView::Utf8);
    const int count = text()->characterCount();
    QCOMPARE(qsizetype(count), lines * QString::fromUtf8(line).size());

    // Asks near the end for the caret, text, units, selection, input method state and a box. The
    // text ends with "words", CR and LF, so count - 3 is the "s". It works with the original
    // count, so edits must be undone before it is called again.
    const auto queryTheEnd = [&] {
        text()->setCursorPosition(count - 3);
        QCOMPARE(text()->cursorPosition(), count - 3);
        QCOMPARE(text()->text(count - 6, count), QStringLiteral("words\r\n").right(6));
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
            int start = 0;
            int end = 0;
            QVERIFY(!text()->textAtOffset(count - 4, type, &start, &end).isEmpty());
            // The last line is 23 units long, so a start further back than 200 would belong to
            // another line.
            QVERIFY(start > count - 200 && end <= count);
            text()->textBeforeOffset(count - 4, type, &start, &end);
            text()->textAfterOffset(count - 40, type, &start, &end);
        }
        text()->setSelection(0, count - 9, count - 2);
        QCOMPARE(text()->text(count - 9, count - 2), QStringLiteral("e words"));
        QCOMPARE(InputMethodAnswer(m_area, Qt::ImCurrentSelection).toString(), QStringLiteral("e words"));
        QVERIFY(InputMethodAnswer(m_area, Qt::ImSurroundingText).toString().endsWith(QStringLiteral("more words")));
        QVERIFY(InputMethodAnswer(m_area, Qt::ImCursorPosition).toInt() > 0);
        QVERIFY(!text()->characterRect(count - 3).isNull());
    };
    // The first query at the end counts the text once; those after it read only near it.
    queryTheEnd();
    memory.lock();
    // Volatile, so that the compiler does not drop the read. It proves the counter: one byte read
    // must open one page.
    const volatile char* first = memory.data();
    QCOMPARE(*first, 'G');
    QCOMPARE(CountedMemory::pagesRead(), 1);
    // Clears the trial read from the count and closes its page again.
    memory.lock();
    queryTheEnd();
    // Shifts the offsets of everything behind unit 5, so the answers at the end hold only if the
    // index of offsets follows the edit. Removing the letter brings the old count back for the
    // second round.
    m_interface->editableTextInterface()->insertText(5, QStringLiteral(u"\u0436"));
    QCOMPARE(text()->characterCount(), count + 1);
    m_interface->editableTextInterface()->deleteText(5, 6);
    QCOMPARE(text()->characterCount(), count);
    queryTheEnd();
    // The bytes that a word's query reads either side of it, and the lines around.
    const qsizetype pages = CountedMemory::pagesRead();
    qInfo() << "pages read:" << pages;
    // 1024 pages of 4096 bytes are 4 MB, a 64th of the text.
    QVERIFY2(pages < 1024, QByteArray::number(pages));
    // The editor must let go of the memory while it is still mapped: it is unmapped when this
    // function returns, before cleanup() deletes the widget.
    m_area->setContent({});
}

// Makes a main() with a QApplication, which widgets need. The class is declared in a source file,
// so the code that moc generates for it has to be included below.
QTEST_MAIN(TestTextAreaAccessible)
#include "TestTextAreaAccessible.moc"
