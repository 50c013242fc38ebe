#include "core/ByteCodec.h"
#include "textarea/TextArea.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// One event as a listening tool receives it.
struct Heard
{
    QAccessible::Event type;
    int position;
    QString removed;
    QString inserted;

    bool operator==(const Heard&) const = default;
};

QList<Heard> g_heard;

void listen(QAccessibleEvent* event)
{
    Heard heard{event->type(), -1, {}, {}};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard = {e->type(), e->changePosition(), {}, e->textInserted()};
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard = {e->type(), e->changePosition(), e->textRemoved(), {}};
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard = {e->type(), e->changePosition(), e->textRemoved(), e->textInserted()};
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        heard = {e->type(), e->selectionStart(), {}, QString::number(e->selectionEnd())};
        break;
    }
    default:
        return;
    }
    g_heard.append(heard);
}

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

private:
    QAccessibleTextInterface* text() const { return m_interface->textInterface(); }

    TextArea* m_area = nullptr;
    QAccessibleInterface* m_interface = nullptr;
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
    QAccessible::installUpdateHandler(listen);
    m_area = new TextArea;
    m_area->setAccessibleName("Text");
    m_area->resize(300, 150);
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
    m_area->setFocus();
    m_interface = QAccessible::queryAccessibleInterface(m_area);
    QVERIFY(m_interface);
    QVERIFY(text());
    g_heard.clear();
}

void TestTextAreaAccessible::cleanup()
{
    delete m_area;
    QAccessible::installUpdateHandler(nullptr);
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
    const QString typed = QStringLiteral("a\nb\u20AC\u4E2D\u00E9");
    QTest::keyClicks(m_area, "<>");
    QTest::keyClick(m_area, Qt::Key_Left);
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, c == u'\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_area, &press);
    }
    const Text byTyping = m_area->content();
    QCOMPARE(byTyping, Text("<a\r\nb\x80?\xE9>"));

    m_area->setContent("<>");
    text()->setCursorPosition(0);
    m_interface->editableTextInterface()->insertText(1, typed);
    QCOMPARE(m_area->content(), byTyping);
    QCOMPARE(text()->cursorPosition(), 8);
    // Deleting from inside a CR LF pair takes the whole pair.
    m_interface->editableTextInterface()->deleteText(1, 3);
    QCOMPARE(m_area->content(), Text("<b\x80?\xE9>"));
    m_interface->editableTextInterface()->replaceText(2, 4, QStringLiteral("\r\n"));
    QCOMPARE(m_area->content(), Text("<b\r\n\xE9>"));
    // Each edit is a step of its own.
    QTest::keySequence(m_area, QKeySequence::Undo);
    QCOMPARE(m_area->content(), Text("<b\x80?\xE9>"));
    QTest::keySequence(m_area, QKeySequence::Undo);
    QCOMPARE(m_area->content(), byTyping);
}

void TestTextAreaAccessible::eventsTellOfEdits()
{
    using H = Heard;
    QTest::keyClicks(m_area, "ab");
    QCOMPARE(g_heard,
             (QList<H>{{QAccessible::TextInserted, 0, {}, "a"},
                       {QAccessible::TextCaretMoved, 1, {}, {}},
                       {QAccessible::TextInserted, 1, {}, "b"},
                       {QAccessible::TextCaretMoved, 2, {}, {}}}));
    g_heard.clear();
    QTest::keyClick(m_area, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(g_heard,
             (QList<H>{{QAccessible::TextSelectionChanged, 1, {}, "2"}, {QAccessible::TextCaretMoved, 1, {}, {}}}));
    g_heard.clear();
    QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral(u"\u20AC"));
    QApplication::sendEvent(m_area, &euro);
    QCOMPARE(g_heard.first(), (H{QAccessible::TextUpdated, 1, "b", QStringLiteral(u"\u20AC")}));
    g_heard.clear();
    QTest::keyClick(m_area, Qt::Key_Backspace);
    QCOMPARE(g_heard.first(), (H{QAccessible::TextRemoved, 1, QStringLiteral(u"\u20AC"), {}}));
    g_heard.clear();
    m_area->setContent("new");
    QCOMPARE(g_heard, (QList<H>{{QAccessible::TextUpdated, 0, "a", "new"}, {QAccessible::TextCaretMoved, 0, {}, {}}}));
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

QTEST_MAIN(TestTextAreaAccessible)
#include "TestTextAreaAccessible.moc"
