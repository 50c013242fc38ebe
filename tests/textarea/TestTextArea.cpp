#include "core/ByteCodec.h"
#include "core/Utf8.h"
#include "tests/support/QtLines.h"
#include "tests/textarea/EditModel.h"
#include "tests/textarea/TextAreaFixture.h"
#include "textarea/TextArea.h"
#include "textarea/WrapLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <fstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const Text Breaks[] = {"\r\n", "\r", "\n"};

// Every code from 0 to 255 in a shuffled order, with each kind of line break between.
Text everyCodeAndBreak(quint32 seed)
{
    QRandomGenerator random(seed);
    Text text;
    for (int code = 0; code < 256; ++code) {
        text.append(static_cast<char>(code));
    }
    std::shuffle(text.begin(), text.end(), random);
    for (int i = 0; i < 60; ++i) {
        text.insert(random.bounded(text.size() + 1), Breaks[i % 3]);
    }
    return text;
}

bool isBreak(unsigned char byte)
{
    return byte == '\r' || byte == '\n';
}

// Where the line around position starts and the line count lines before it, or
// the first line, as a layout finds them; and as a settled one has them.
std::pair<qsizetype, qsizetype> startsAround(const WrapLayout& layout, qsizetype position, qsizetype count)
{
    const qsizetype start = layout.lineAround(position).start;
    return {start, layout.linesBefore(start, count).first};
}

std::pair<qsizetype, qsizetype> settledStartsAround(const WrapLayout& settled, qsizetype position, qsizetype count)
{
    const qsizetype index = settled.lineOf(position);
    return {settled.line(index).start, settled.line(std::max<qsizetype>(0, index - count)).start};
}

// The text with a line feed in place of every step-th byte from first on.
Text withRareBreaks(Text text, qsizetype first, qsizetype step)
{
    for (qsizetype i = first; i < text.size(); i += step) {
        text[i] = '\n';
    }
    return text;
}

// Plain text from another program, as the text area should store it.
Text pastedBytes(const QString& string)
{
    Text bytes;
    const QList<uint> characters = string.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] == '\r' || characters[i] == '\n') {
            i += characters[i] == '\r' && i + 1 < characters.size() && characters[i + 1] == '\n';
            bytes += "\r\n";
        } else {
            bytes += static_cast<char>(ByteCodec::toByte(characters[i]));
        }
    }
    return bytes;
}

QList<VisualLine> linesOf(const TextArea& area)
{
    QList<VisualLine> lines;
    for (qsizetype i = 0; i < area.lineCount(); ++i) {
        lines.append(area.visualLine(i));
    }
    return lines;
}

} // namespace

class TestTextArea : public QObject, private TextAreaFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void holdsEveryByte_data();
    void holdsEveryByte();
    void copyAndPasteKeepBytes();
    void plainTextPastesWithCrLf_data();
    void plainTextPastesWithCrLf();
    void typingGivesTheViewsBytes_data();
    void typingGivesTheViewsBytes();
    void aRefusalsNoteGoesWithTheNextChange();
    void breaksAreOneCharacter_data();
    void breaksAreOneCharacter();
    void undoBringsBackDeletedBytes();
    void movesAndSelectsByKeys();
    void endOfAWrappedRowKeepsTheView();
    void linesPastedAtTheTopShowFromTheirFirst();
    void mouseSelects();
    void inputMethodCommits_data();
    void inputMethodCommits();
    void preeditShowsAtTheCaretUnderlined();
    void caretStandsWhereTheInputMethodPutsIt_data();
    void caretStandsWhereTheInputMethodPutsIt();
    void caretInARightToLeftPreeditCountsFromItsRight_data();
    void caretInARightToLeftPreeditCountsFromItsRight();
    void tripleClickSelectsTheLine_data();
    void tripleClickSelectsTheLine();
    void dropFromElsewhereInsertsAsAPaste();
    void linesBreakOnlyWhereTheTextDoes();
    void linesWrapAtBlanks();
    void advancesAddUpAsTheFontLaysOut();
    void marksShowAsQtLaysThemOut_data();
    void marksShowAsQtLaysThemOut();
    void randomEditsMatchTheModel_data();
    void randomEditsMatchTheModel();
    void hugeTextsRoundTrip_data();
    void hugeTextsRoundTrip();
    void editsWhileSettlingMatchAFreshLayout();
    void unsettledLinesFollowOn_data();
    void unsettledLinesFollowOn();
    void jumpsIntoALongLineFindItsSettledLines_data();
    void jumpsIntoALongLineFindItsSettledLines();
    void aJumpReadsOnlyTheBytesNearIt();
    void viewStaysWhileTheLayoutSettles_data();
    void viewStaysWhileTheLayoutSettles();
    void scrollBarEndShowsTheLastLine_data();
    void scrollBarEndShowsTheLastLine();
    void replacingTheTextOnItsSignalEndsTheHistory_data();
    void replacingTheTextOnItsSignalEndsTheHistory();
    void caretFarFromTheViewStaysOutsideIt();
    void runningOutOfMemoryChangesNothing();

private:
    void checkLayout(const QList<VisualLine>& lines, const Text& text);
};

void TestTextArea::init()
{
    showArea();
}

void TestTextArea::cleanup()
{
    closeArea();
}

void TestTextArea::holdsEveryByte_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("empty") << Text();
    QTest::newRow("every code and break") << everyCodeAndBreak(1);
    QTest::newRow("only breaks") << Text("\r\n\r\r\n\n\n\r\r");
    QTest::newRow("ends with a lone CR") << Text("abc\r");
}

void TestTextArea::holdsEveryByte()
{
    QFETCH(Text, text);
    QSignalSpy changed(m_area, &TextArea::contentChanged);
    m_area->setContent(text);
    QCOMPARE(m_area->content(), text);
    QCOMPARE(m_area->property("content").toByteArray(), text);
    QCOMPARE(m_area->length(), text.size());
    QCOMPARE(changed.count(), 1);
    checkLayout(linesOf(*m_area), text);
}

void TestTextArea::copyAndPasteKeepBytes()
{
    const Text text = everyCodeAndBreak(2);
    m_area->setContent(text);
    press(QKeySequence::SelectAll);
    press(QKeySequence::Copy);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->data(TextArea::BytesMimeType), text);
    // Other programs get readable text: control symbols and one newline per break.
    QVERIFY(data->text().contains(QChar(0x2400)));
    QCOMPARE(data->text().count(u'\n'), 60);
    QVERIFY(!data->text().contains(u'\r'));

    m_area->setContent("<>");
    m_area->setSelection(1, 1);
    press(QKeySequence::Paste);
    QCOMPARE(m_area->content(), "<" + text + ">");
    m_area->setSelection(1, 1 + text.size());
    press(QKeySequence::Cut);
    QCOMPARE(m_area->content(), Text("<>"));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(TextArea::BytesMimeType), text);
}

// A text of no UTF-8 (here a lone \xFF) shows and takes the code page's bytes;
// any other, the empty one too, UTF-8.
void TestTextArea::plainTextPastesWithCrLf_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<Text>("after");
    QTest::newRow("UTF-8") << Text() << QStringLiteral("a\nb\r\nc\rd\u2029e\t\u20AC\u4E2D\U0001F600")
                           << Text("a\r\nb\r\nc\r\nd\r\ne\t\u20AC\u4E2D\U0001F600");
    QTest::newRow("code page") << Text("\xFF") << QStringLiteral("a\nb\r\nc\rd\u2029e\t\u20AC\u2400")
                               << Text("\xFF"
                                       "a\r\nb\r\nc\r\nd\r\ne\t\x80\x00",
                                       17);
    // A character the page lacks is refused, and the whole paste with it.
    QTest::newRow("code page, a character it lacks") << Text("\xFF") << QStringLiteral("ab\u4E2D") << Text("\xFF");
}

void TestTextArea::plainTextPastesWithCrLf()
{
    QFETCH(Text, before);
    QFETCH(QString, pasted);
    QFETCH(Text, after);
    m_area->setContent(before);
    m_area->setSelection(before.size(), before.size());
    QGuiApplication::clipboard()->setText(pasted);
    press(QKeySequence::Paste);
    QCOMPARE(m_area->content(), after);
}

void TestTextArea::typingGivesTheViewsBytes_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<Text>("typed");
    QTest::newRow("UTF-8") << Text() << Text("A\u00E9\u20AC\u4E2D\r\n\U0001F600\t");
    // The characters the page lacks are refused.
    QTest::newRow("code page") << Text("\xFF") << Text("A\xE9\x80\r\n\t");
}

void TestTextArea::typingGivesTheViewsBytes()
{
    QFETCH(Text, before);
    QFETCH(Text, typed);
    m_area->setContent(before);
    m_area->setSelection(before.size(), before.size());
    type(QStringLiteral("A\u00E9\u20AC\u4E2D"));
    press(Qt::Key_Return);
    type(QStringLiteral("\U0001F600"));
    press(Qt::Key_Tab);
    QCOMPARE(m_area->content(), before + typed);
    QCOMPARE(m_area->length(), before.size() + typed.size());
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    QCOMPARE(m_area->content(), before + typed.left(typed.indexOf('\r')));
}

// The note that a byte-view text refused a character goes as soon as the text
// changes, so that it never stands beside a text that has taken the character,
// as the UTF-8 view of an emptied text does.
void TestTextArea::aRefusalsNoteGoesWithTheNextChange()
{
    m_area->setContent("\xFF");
    m_area->setSelection(1, 1);
    type(QStringLiteral(u"\u0436"));
    QCOMPARE(m_area->content(), Text("\xFF"));
    QTRY_VERIFY(QToolTip::isVisible());
    QElapsedTimer shown;
    shown.start();
    QCOMPARE(QToolTip::text(), QStringLiteral("The text can hold only characters of windows-1252."));
    // A move is no change: the note stays.
    press(Qt::Key_Left);
    press(Qt::Key_End);
    QVERIFY(QToolTip::isVisible());
    press(Qt::Key_Backspace);
    type(QStringLiteral(u"\u0436"));
    QCOMPARE(m_area->content(), QStringLiteral(u"\u0436").toUtf8());
    // Well before the note would have gone by itself, four seconds after it showed.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
    QVERIFY(shown.elapsed() < 3500);
}

void TestTextArea::breaksAreOneCharacter_data()
{
    QTest::addColumn<Text>("brk");
    QTest::newRow("CR LF") << Text("\r\n");
    QTest::newRow("lone CR") << Text("\r");
    QTest::newRow("lone LF") << Text("\n");
}

void TestTextArea::breaksAreOneCharacter()
{
    QFETCH(Text, brk);
    m_area->setContent("ab" + brk + "cd");
    QCOMPARE(m_area->lineCount(), 2);
    m_area->setSelection(2, 2);
    press(Qt::Key_Right);
    QCOMPARE(m_area->cursorPosition(), 2 + brk.size());
    press(Qt::Key_Left);
    QCOMPARE(m_area->cursorPosition(), 2);
    press(Qt::Key_Delete);
    QCOMPARE(m_area->content(), Text("abcd"));
    press(QKeySequence::Undo);
    QCOMPARE(m_area->content(), "ab" + brk + "cd");
    m_area->setSelection(2 + brk.size(), 2 + brk.size());
    press(Qt::Key_Backspace);
    QCOMPARE(m_area->content(), Text("abcd"));
    QCOMPARE(m_area->lineCount(), 1);
    // The cursor never stands inside a CR LF pair.
    m_area->setContent("a\r\nb");
    m_area->setSelection(2, 2);
    QCOMPARE(m_area->cursorPosition(), 3);
}

void TestTextArea::undoBringsBackDeletedBytes()
{
    const Text text("one\ntwo\rthree\r\n\x01\xFF");
    m_area->setContent(text);
    press(QKeySequence::SelectAll);
    press(Qt::Key_Backspace);
    QVERIFY(m_area->content().isEmpty());
    press(QKeySequence::Undo);
    QCOMPARE(m_area->content(), text);
    press(QKeySequence::Redo);
    QVERIFY(m_area->content().isEmpty());
    press(QKeySequence::Undo);
    QCOMPARE(m_area->content(), text);
}

void TestTextArea::movesAndSelectsByKeys()
{
    m_area->setContent("one two\r\nthree\nfour");
    press(QKeySequence::MoveToEndOfDocument);
    QCOMPARE(m_area->cursorPosition(), 19);
    press(Qt::Key_Up);
    QVERIFY(m_area->cursorPosition() > 9 && m_area->cursorPosition() <= 14);
    press(Qt::Key_Home);
    QCOMPARE(m_area->cursorPosition(), 9);
    press(Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(m_area->selectedContent(), Text("three"));
    press(Qt::Key_Right);
    QCOMPARE(m_area->cursorPosition(), 14);
    press(QKeySequence::MoveToStartOfDocument);
    press(QKeySequence::SelectNextWord);
    QCOMPARE(m_area->selectedContent(), Text("one "));
    press(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(m_area->anchorPosition(), 0);
    QCOMPARE(m_area->cursorPosition(), 13);
    press(QKeySequence::Delete);
    QCOMPARE(m_area->content(), Text("e\nfour"));
    // Page Down reaches the last line of a long text; Ctrl+A selects it all.
    m_area->setContent(Text("line\r\n").repeated(100));
    press(Qt::Key_PageDown);
    QVERIFY(m_area->cursorPosition() > 0);
    QVERIFY(m_area->verticalScrollBar()->value() > 0);
    press(QKeySequence::SelectAll);
    QCOMPARE(m_area->selectedContent(), m_area->content());
}

// End on the bottom row of a wrapped line leaves the caret at that row's end,
// where the row is already in view.
void TestTextArea::endOfAWrappedRowKeepsTheView()
{
    const Text lines = Text("line\r\n").repeated(40);
    m_area->setContent(lines + Text("word ").repeated(200));
    m_area->setSelection(lines.size(), lines.size());
    const int row = m_area->cursorRect().top();
    const int top = m_area->verticalScrollBar()->value();
    press(Qt::Key_End);
    QVERIFY(m_area->cursorPosition() > lines.size());
    QCOMPARE(m_area->cursorRect().top(), row);
    QCOMPARE(m_area->verticalScrollBar()->value(), top);
}

// A paste at the top row's start shows what it put there, as far as the caret
// after it lets: the lines it pushes down do not take the view with them.
void TestTextArea::linesPastedAtTheTopShowFromTheirFirst()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree\n"));
    press(QKeySequence::Paste);
    QCOMPARE(m_area->content(), Text("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(m_area->verticalScrollBar()->value(), 0);
    QVERIFY(m_area->cursorRect().top() > 2 * m_area->fontMetrics().height());

    m_area->setContent(Text("line\r\n").repeated(40));
    m_area->verticalScrollBar()->setValue(20);
    m_area->setSelection(6 * 20, 6 * 20);
    QCOMPARE(m_area->verticalScrollBar()->value(), 20);
    press(QKeySequence::Paste);
    QCOMPARE(m_area->verticalScrollBar()->value(), 20);
    QCOMPARE(m_area->cursorPosition(), 6 * 20 + 17);
}

void TestTextArea::mouseSelects()
{
    m_area->setContent("alpha beta gamma");
    const QRect start = m_area->cursorRect();
    m_area->setSelection(16, 16);
    const QPoint end = m_area->cursorRect().center();
    QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, start.center());
    QCOMPARE(m_area->cursorPosition(), 0);
    QTest::mouseClick(m_area->viewport(), Qt::LeftButton, Qt::ShiftModifier, end);
    QCOMPARE(m_area->selectedContent(), Text("alpha beta gamma"));
    m_area->setSelection(8, 8);
    QTest::mouseDClick(m_area->viewport(), Qt::LeftButton, {}, m_area->cursorRect().center());
    QCOMPARE(m_area->selectedContent(), Text("beta"));
}

void TestTextArea::inputMethodCommits_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<Text>("after");
    QTest::newRow("UTF-8") << Text() << QStringLiteral("\u00FC\u4E2D") << Text("\u00FC\u4E2D");
    QTest::newRow("code page") << Text("\xFF") << QStringLiteral("\u00FC") << Text("\xFF\xFC");
    QTest::newRow("code page, a character it lacks") << Text("\xFF") << QStringLiteral("\u00FC\u4E2D") << Text("\xFF");
}

void TestTextArea::inputMethodCommits()
{
    QFETCH(Text, before);
    QFETCH(QString, committed);
    QFETCH(Text, after);
    m_area->setContent(before);
    m_area->setSelection(before.size(), before.size());
    QInputMethodEvent event;
    event.setCommitString(committed);
    QApplication::sendEvent(m_area, &event);
    QCOMPARE(m_area->content(), after);
    QVERIFY(static_cast<QWidget*>(m_area)->inputMethodQuery(Qt::ImEnabled).toBool());
}

namespace {

// The rightmost column with any dark pixel, and the longest run of dark pixels in
// one row from the given one down, in the widget's units whatever the screen's pixels.
struct Ink
{
    double right = -1;
    double longestRunBelow = 0;
};

Ink inkOf(QWidget* widget, int below)
{
    const QImage image = widget->grab().toImage();
    const double ratio = image.devicePixelRatio();
    int right = -1;
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width() - 20 * ratio; ++x) {
            const bool dark = qGray(image.pixel(x, y)) < 128;
            right = dark ? std::max(right, x) : right;
            run = dark ? run + 1 : 0;
            if (y >= below * ratio) {
                longest = std::max(longest, run);
            }
        }
    }
    return {right / ratio, longest / ratio};
}

} // namespace

void TestTextArea::preeditShowsAtTheCaretUnderlined()
{
    m_area->setContent("ab");
    m_area->setSelection(1, 1);
    // No caret in the pictures.
    m_area->clearFocus();
    const int baseline = m_area->cursorRect().top() + QFontMetrics(m_area->font()).ascent();
    const Ink before = inkOf(m_area->viewport(), baseline);

    QInputMethodEvent composing(QStringLiteral(u"xy\u4E2D"), {});
    QApplication::sendEvent(m_area, &composing);
    const Ink shown = inkOf(m_area->viewport(), baseline);
    QCOMPARE(m_area->content(), Text("ab"));
    // The "b" makes room, and the text in progress is underlined from end to end.
    QVERIFY(shown.right > before.right + 10);
    QVERIFY(shown.longestRunBelow > QFontMetrics(m_area->font()).horizontalAdvance(QStringLiteral("xy")));
    QVERIFY(before.longestRunBelow < 3);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(u"xy\u4E2D"));
    QApplication::sendEvent(m_area, &commit);
    QCOMPARE(m_area->content(),
             Text("axy\u4E2D"
                  "b"));
    const Ink committed = inkOf(m_area->viewport(), baseline);
    QVERIFY(committed.longestRunBelow < 3);
}

void TestTextArea::caretStandsWhereTheInputMethodPutsIt_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<int>("within");
    // A line drawn a glyph a byte, and one that Qt lays out; -1: the input method does not say.
    for (const Text& text : {Text("ab"), Text("a\u00E9b")}) {
        for (const int within : {-1, 0, 1, 3}) {
            QTest::addRow("%s, %d", text.constData(), within) << text << within;
        }
    }
}

void TestTextArea::caretStandsWhereTheInputMethodPutsIt()
{
    QFETCH(Text, text);
    QFETCH(int, within);
    m_area->setContent(text);
    m_area->setSelection(1, 1);
    const int before = m_area->cursorRect().left();
    const QString preedit = QStringLiteral(u"xy\u4E2D");
    QList<QInputMethodEvent::Attribute> attributes;
    if (within >= 0) {
        attributes.append({QInputMethodEvent::Cursor, within, 1});
    }
    QInputMethodEvent composing(preedit, attributes);
    QApplication::sendEvent(m_area, &composing);
    // At the end of the text in progress unless the input method says.
    const double advance = QFontMetricsF(m_area->font()).horizontalAdvance(preedit.left(within < 0 ? 3 : within));
    QVERIFY2(std::abs(m_area->cursorRect().left() - (before + advance)) <= 1,
             qPrintable(QStringLiteral("%1 against %2").arg(m_area->cursorRect().left()).arg(before + advance)));
    // The input method's candidates open there too.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(m_area, &query);
    QCOMPARE(query.value(Qt::ImCursorRectangle).toRect().left(), m_area->cursorRect().left() + m_area->viewport()->x());
    QCOMPARE(m_area->content(), text);
}

void TestTextArea::caretInARightToLeftPreeditCountsFromItsRight_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("a line drawn a glyph a byte") << Text("ab");
    QTest::newRow("a line Qt lays out") << Text("a\u00E9b");
}

// Hebrew composed into a line that reads from left to right: the letters stand
// from right to left, and the caret after the first of them at its left.
void TestTextArea::caretInARightToLeftPreeditCountsFromItsRight()
{
    QFETCH(Text, text);
    m_area->setContent(text);
    m_area->setSelection(1, 1);
    const int before = m_area->cursorRect().left();
    const QString preedit = QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD");
    const QFontMetricsF metrics(m_area->font());
    for (const int within : {1, 3}) {
        QInputMethodEvent composing(preedit, {{QInputMethodEvent::Cursor, within, 1}});
        QApplication::sendEvent(m_area, &composing);
        const double expected
            = before + metrics.horizontalAdvance(preedit) - metrics.horizontalAdvance(preedit.left(within));
        QVERIFY2(std::abs(m_area->cursorRect().left() - expected) <= 1.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(m_area->cursorRect().left()).arg(expected)));
    }
}

void TestTextArea::tripleClickSelectsTheLine_data()
{
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<Text>("line");
    QTest::newRow("first, with its CR LF") << qsizetype(5) << Text("one two\r\n");
    QTest::newRow("with a lone LF") << qsizetype(11) << Text("three\n");
    QTest::newRow("last") << qsizetype(17) << Text("four");
}

void TestTextArea::tripleClickSelectsTheLine()
{
    QFETCH(qsizetype, position);
    QFETCH(Text, line);
    m_area->setContent("one two\r\nthree\nfour");
    const QPoint point = pointOf(position);
    QTest::mouseDClick(m_area->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(m_area->selectedContent(), line);
    // Elsewhere, a click is a click again.
    QTest::mouseDClick(m_area->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, pointOf(position == 5 ? 17 : 5));
    QVERIFY(m_area->selectedContent().isEmpty());
}

void TestTextArea::dropFromElsewhereInsertsAsAPaste()
{
    m_area->setContent("<>");
    const auto drop = [&](QMimeData& data) {
        const QPoint point = pointOf(1);
        m_area->setSelection(0, 0);
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_area->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_area->viewport(), &dropped);
        QVERIFY(dropped.isAccepted());
    };
    QMimeData text;
    text.setText(QStringLiteral(u"a\nb\u20AC\u4E2D"));
    drop(text);
    QCOMPARE(m_area->content(), Text("<a\r\nb\u20AC\u4E2D>"));
    // Bytes from another text area come exactly.
    m_area->setContent("<>");
    QMimeData bytes;
    bytes.setData(TextArea::BytesMimeType, everyCodeAndBreak(9));
    drop(bytes);
    QCOMPARE(m_area->content(), "<" + everyCodeAndBreak(9) + ">");
    press(QKeySequence::Undo);
    QCOMPARE(m_area->content(), Text("<>"));
}

// Every line ends at a line break of the text or where the next character no
// longer fits; line breaks show nowhere else.
void TestTextArea::checkLayout(const QList<VisualLine>& lines, const Text& text)
{
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first().start, 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const VisualLine& line = lines[i];
        QVERIFY(line.start <= line.textEnd && line.textEnd <= line.next);
        for (qsizetype p = line.start; p < line.textEnd; ++p) {
            QVERIFY2(!isBreak(text[p]), qPrintable(QStringLiteral("break inside line %1").arg(i)));
        }
        const Text brk = text.mid(line.textEnd, line.next - line.textEnd);
        QCOMPARE(line.hasBreak, !brk.isEmpty());
        QVERIFY(brk.isEmpty() || brk == "\r\n" || brk == "\r" || brk == "\n");
        QVERIFY(brk != "\r" || line.next >= text.size() || text[line.next] != '\n');
        if (i + 1 < lines.size()) {
            QCOMPARE(lines[i + 1].start, line.next);
        } else {
            QCOMPARE(line.next, text.size());
            QVERIFY(!line.hasBreak);
        }
    }
}

void TestTextArea::linesBreakOnlyWhereTheTextDoes()
{
    QRandomGenerator random(3);
    // No blanks, as in an enciphered text: lines wrap anywhere.
    Text line(20000, Qt::Uninitialized);
    for (char& c : line) {
        c = static_cast<char>(random.bounded(14, 256));
        c = c == ' ' ? '!' : c;
    }
    m_area->setContent(line);
    const QList<VisualLine> lines = linesOf(*m_area);
    checkLayout(lines, line);
    QVERIFY(lines.size() > 100);
    // Every wrapped line is full: its end stands near the right edge.
    const int right = m_area->viewport()->width();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        m_area->setSelection(lines[i].start, lines[i].start);
        press(Qt::Key_End);
        QCOMPARE(m_area->cursorPosition(), lines[i].next);
        QVERIFY(m_area->cursorRect().left() > right - 20);
        QVERIFY(m_area->cursorRect().left() < right);
    }
    // A line of one repeated letter splits into equal lines.
    m_area->setContent(Text(5000, 'm'));
    const QList<VisualLine> even = linesOf(*m_area);
    for (qsizetype i = 0; i + 1 < even.size(); ++i) {
        QCOMPARE(even[i].next - even[i].start, even[0].next);
    }
}

// A line wraps after the blanks before a word that does not fit, and inside a word
// only where the word is longer than a line.
void TestTextArea::linesWrapAtBlanks()
{
    const ByteGlyphs glyphs(m_area->font());
    const auto widthOf = [&](const Text& bytes) {
        double x = 0;
        for (const char c : bytes) {
            x += glyphs.advance(static_cast<unsigned char>(c), x);
        }
        return x;
    };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    QRandomGenerator random(4);
    Text bytes;
    while (bytes.size() < 20000) {
        const int length = random.bounded(100) < 3 ? random.bounded(40, 120) : random.bounded(1, 12);
        bytes += Text(length, static_cast<char>('a' + random.bounded(26))) + Text(random.bounded(1, 4), ' ');
    }
    PieceTable text;
    text.assign(bytes);
    WrapLayout layout(text);
    const double width = 200;
    layout.relayout(&glyphs, width);
    qsizetype insideWords = 0;
    for (qsizetype i = 0; i + 1 < layout.lineCount(); ++i) {
        const VisualLine line = layout.line(i);
        const Text shown = bytes.mid(line.start, line.textEnd - line.start);
        qsizetype nextWord = line.next;
        while (nextWord < bytes.size() && !isBlank(bytes[nextWord])) {
            ++nextWord;
        }
        if (isBlank(shown.back())) {
            // The next word would not have fitted after the blanks.
            QVERIFY(widthOf(bytes.mid(line.start, nextWord - line.start)) > width);
            QVERIFY(widthOf(shown.trimmed()) <= width);
        } else {
            // Inside a word longer than the line: the line is that word's and full.
            ++insideWords;
            QVERIFY(!shown.contains(' '));
            QVERIFY(widthOf(shown) <= width);
            QVERIFY(widthOf(bytes.mid(line.start, line.textEnd - line.start + 1)) > width);
        }
    }
    QVERIFY(insideWords > 0);
    QVERIFY(layout.lineCount() > 100);
}

// On a screen of more pixels than units too (the test runs at several scale
// factors), a line is as wide as the font lays out the same text, so that the
// letters keep their spacing.
void TestTextArea::advancesAddUpAsTheFontLaysOut()
{
    const ByteGlyphs glyphs(m_area->font(), m_area->devicePixelRatioF());
    const QString line = QStringLiteral("normal that text, and the lines of a letter Wm.iljf: 0123456789");
    double width = 0;
    for (const QChar c : line) {
        width += glyphs.width(static_cast<unsigned char>(c.unicode()));
    }
    QFont font = m_area->font();
    font.setKerning(false);
    QVERIFY(std::abs(width - QFontMetricsF(font).horizontalAdvance(line)) < 1);
}

void TestTextArea::marksShowAsQtLaysThemOut_data()
{
    QTest::addColumn<Text>("bytes");
    QTest::addColumn<QString>("asQtShowsIt");
    // Letters with tone marks of windows-1258 after them: "Việt Nam, tiếng Việt, người".
    const Text vietnamese("Vi\xEA\xF2t Nam, ti\xEA\xECng Vi\xEA\xF2t, ng\xFD\xF5\xCCi");
    QTest::newRow("tone marks on their letters") << vietnamese << QString();
    QTest::newRow("marks after a blank, at the start and after a tab") << Text("\xCC a \xEC\xF2"
                                                                               "b\t\xDE"
                                                                               "c")
                                                                       << QString();
    // The soft hyphen would show as nothing.
    QTest::newRow("a soft hyphen as a hyphen") << Text("co\xADop") << QStringLiteral("co-op");
}

// Each byte stays one step of the caret, but a combining mark shows on the letter
// before it, pixel for pixel as Qt lays out the same characters.
void TestTextArea::marksShowAsQtLaysThemOut()
{
    QFETCH(Text, bytes);
    QFETCH(QString, asQtShowsIt);
    const QString characters = ByteCodec::decode(bytes, ByteCodec::Breaks::Kept);
    if (asQtShowsIt.isEmpty()) {
        if (std::none_of(characters.begin(), characters.end(), [](QChar c) { return c.isMark(); })) {
            QSKIP("The code page in use has no combining marks; TestTextAreaInVietnamese runs this.");
        }
        asQtShowsIt = characters;
    }
    m_area->setContent(bytes);
    m_area->clearFocus();
    QCOMPARE(m_area->length(), bytes.size());
    m_area->setSelection(3, 4);
    QCOMPARE(m_area->selectedContent(), bytes.mid(3, 1));
    m_area->setSelection(0, 0);

    const QImage shown = m_area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // On the text area's baseline, two units in from its edges.
    const QImage expected = QtLines::draw(
        {asQtShowsIt}, m_area->font(), m_area->palette(), m_area->viewport()->size(), shown.devicePixelRatio(), {2, 2});
    // Glyphs may stand a fraction of a pixel apart: ink in one must lie within a pixel of ink in the other.
    QCOMPARE(QtLines::inkWithoutMatch(shown, expected), 0);
    QCOMPARE(QtLines::inkWithoutMatch(expected, shown), 0);
}

void TestTextArea::randomEditsMatchTheModel_data()
{
    // The model's characters are bytes, as in a locale of a single-byte character set.
    if (Utf8::isSystemUtf8()) {
        QSKIP("TestTextAreaInCodePage runs this.");
    }
    QTest::addColumn<Text>("text");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("checkEvery");
    // About how many steps apart the layout is left to settle in the background; a short text settles with every edit.
    QTest::addColumn<int>("settleEvery");
    QTest::newRow("every code and break") << everyCodeAndBreak(5).repeated(4) << 3000 << 50 << 0;
    // Its lines do not fall back into step after an edit, so most of it settles later.
    QTest::newRow("long line of a pattern") << Text("ab").repeated(400000) << 400 << 10 << 8;
    // A few edits anywhere in a long text, right after it is set; laying it all out afresh is left out.
    Text big = everyCodeAndBreak(8).repeated(256 * 1024 * 1024 / 300);
    big.resize(256 * 1024 * 1024);
    QTest::newRow("256 MB") << big << 12 << 0 << 2;
}

void TestTextArea::randomEditsMatchTheModel()
{
    QFETCH(Text, text);
    QFETCH(int, steps);
    QFETCH(int, checkEvery);
    QFETCH(int, settleEvery);
    QRandomGenerator random(4);
    EditModel model;
    model.text = text;
    m_area->setContent(model.text);
    const auto someText = [&] {
        Text bytes;
        const int size = random.bounded(1, 400);
        for (int i = 0; i < size; ++i) {
            bytes += random.bounded(8) == 0 ? Breaks[random.bounded(3)] : Text(1, char(random.bounded(256)));
        }
        return bytes;
    };
    const QString typed = QStringLiteral("aZ 9.\u00E9\u20AC\u4E2D");
    for (int step = 0; step < steps; ++step) {
        if (settleEvery > 0 && random.bounded(settleEvery) == 0) {
            // Lets the layout settle in the background for as much as a few
            // milliseconds, once the pause after an input is over.
            QTest::qWait(TextArea::SettlePause + random.bounded(4));
        }
        const int action = random.bounded(12);
        switch (action) {
        case 0: {
            const qsizetype a = random.bounded(model.text.size() + 1);
            const qsizetype c = random.bounded(4) == 0 ? random.bounded(model.text.size() + 1) : a;
            model.select(a, c);
            m_area->setSelection(a, c);
            break;
        }
        case 1:
        case 2: {
            const QString key = typed.mid(random.bounded(typed.size()), 1);
            // A character the code page lacks is refused.
            if (const std::optional<unsigned char> byte = ByteCodec::byteOf(key.at(0).unicode())) {
                model.insert(Text(1, char(*byte)), true);
            }
            type(key);
            break;
        }
        case 3:
            model.insert("\r\n", false);
            press(Qt::Key_Return);
            break;
        case 4:
            model.backspace();
            press(Qt::Key_Backspace);
            break;
        case 5:
            model.del();
            press(Qt::Key_Delete);
            break;
        case 6: {
            QString plain;
            for (const char byte : someText()) {
                plain += byte == '\r' || byte == '\n' ? QChar(QLatin1Char(byte))
                                                      : ByteCodec::toChar(uchar(byte), ByteCodec::Breaks::Symbols);
            }
            QGuiApplication::clipboard()->setText(plain);
            model.insert(pastedBytes(plain), false);
            press(QKeySequence::Paste);
            break;
        }
        case 7: {
            const Text bytes = someText();
            auto* data = new QMimeData;
            data->setData(TextArea::BytesMimeType, bytes);
            QGuiApplication::clipboard()->setMimeData(data);
            model.insert(bytes, false);
            press(QKeySequence::Paste);
            break;
        }
        case 8:
            model.step(model.undo, model.redo);
            press(QKeySequence::Undo);
            break;
        case 9:
            model.step(model.redo, model.undo);
            press(QKeySequence::Redo);
            break;
        case 10: {
            // Moves whose target the model does not compute take the text area's.
            const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
            press(keys[random.bounded(6)], random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier);
            model.select(m_area->anchorPosition(), m_area->cursorPosition());
            break;
        }
        case 11:
            model.select(0, model.text.size());
            press(QKeySequence::SelectAll);
            break;
        }
        if (action == 8 || action == 9) {
            model.select(m_area->anchorPosition(), m_area->cursorPosition());
        }
        QVERIFY2(m_area->content() == model.text,
                 qPrintable(QStringLiteral("step %1, action %2").arg(step).arg(action)));
        QCOMPARE(m_area->length(), model.text.size());
        QCOMPARE(m_area->cursorPosition(), model.cursor);
        QCOMPARE(m_area->anchorPosition(), model.anchor);
        if (checkEvery > 0 && step % checkEvery == 0) {
            // The layout kept up edit by edit is the one laid out afresh: first the
            // lines near the cursor, as they show before all has settled, then all.
            TextArea fresh;
            fresh.resize(m_area->size());
            fresh.show();
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            fresh.setContent(model.text);
            QCOMPARE(fresh.viewport()->width(), m_area->viewport()->width());
            const QList<VisualLine> expected = linesOf(fresh);
            const qsizetype cursorLine = std::find_if(expected.begin(),
                                                      expected.end(),
                                                      [&](const VisualLine& l) { return model.cursor < l.next; })
                - expected.begin();
            for (qsizetype i = std::max<qsizetype>(0, cursorLine - 3);
                 i < std::min<qsizetype>(expected.size(), cursorLine + 40);
                 ++i) {
                QCOMPARE(m_area->visualLine(i).start, expected[i].start);
            }
            const QList<VisualLine> lines = linesOf(*m_area);
            QCOMPARE(lines.size(), expected.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QCOMPARE(lines[i].next, expected[i].next);
            }
            checkLayout(lines, model.text);
        }
    }
}

void TestTextArea::hugeTextsRoundTrip_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("one line") << 0;
    QTest::newRow("random bytes") << 1;
    QTest::newRow("text lines") << 2;
}

void TestTextArea::hugeTextsRoundTrip()
{
    QFETCH(int, shape);
    constexpr qsizetype Size = 64 * 1024 * 1024;
    Text text(Size, Qt::Uninitialized);
    QRandomGenerator random(6);
    random.fillRange(reinterpret_cast<quint32*>(text.data()), Size / 4);
    if (shape == 0) {
        for (char& c : text) {
            c = isBreak(uchar(c)) ? 'x' : c;
        }
    } else if (shape == 2) {
        const Text line = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
        for (qsizetype i = 0; i < Size; ++i) {
            text[i] = line[i % line.size()];
        }
    }
    m_area->setContent(text);
    QVERIFY(m_area->content() == text);
    // An edit in the middle and its undo leave the text as it was.
    m_area->setSelection(Size / 2, Size / 2);
    press(Qt::Key_Return);
    type(QStringLiteral("ab"));
    press(Qt::Key_Backspace);
    QCOMPARE(m_area->length(), Size + 3);
    QVERIFY(m_area->content().mid(Size / 2 - 2, 8) == text.mid(Size / 2 - 2, 2) + "\r\na" + text.mid(Size / 2, 3));
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    QVERIFY(m_area->content() == text);
}

// Edits that reach past what has settled so far or lie beyond it, between steps
// of settling in the background, leave the same lines as a layout made afresh;
// before it has all settled, the lines found near a position are its lines too.
void TestTextArea::editsWhileSettlingMatchAFreshLayout()
{
    const ByteGlyphs glyphs(m_area->font());
    const Text alphabet = "ab \r\n\tWxyz";
    QRandomGenerator random(7);
    // Texts about as long as a new text lays out at once, so that some settle in the background.
    for (int round = 0; round < 600; ++round) {
        Text bytes(random.bounded(10000, 40000), Qt::Uninitialized);
        for (char& c : bytes) {
            c = alphabet[random.bounded(alphabet.size())];
        }
        PieceTable text;
        text.assign(bytes);
        WrapLayout layout(text);
        const double width = random.bounded(60, 260);
        layout.relayout(&glyphs, width);
        for (int edit = 0; edit < 8; ++edit) {
            layout.settleSome(random.bounded(4096));
            const qsizetype position = random.bounded(text.size());
            // Settles up to shortly after position, so that the edit reaches past the frontier.
            if (random.bounded(2) == 0) {
                layout.lineOf(position);
            }
            const qsizetype removed = std::min<qsizetype>(text.size() - position, random.bounded(300));
            Text inserted(random.bounded(3), Qt::Uninitialized);
            for (char& c : inserted) {
                c = alphabet[random.bounded(alphabet.size())];
            }
            layout.aboutToReplace(position, removed);
            text.replace(position, removed, inserted);
            layout.replaced(position, removed, inserted.size());
        }
        WrapLayout fresh(text);
        fresh.relayout(&glyphs, width);
        for (int probe = 0; probe < 4; ++probe) {
            const qsizetype position = random.bounded(text.size() + 1);
            QCOMPARE(startsAround(layout, position, 5), settledStartsAround(fresh, position, 5));
        }
        QCOMPARE(layout.lineCount(), fresh.lineCount());
        for (qsizetype i = 0; i < fresh.lineCount(); i += 7) {
            QCOMPARE(layout.line(i).start, fresh.line(i).start);
        }
    }
}

void TestTextArea::unsettledLinesFollowOn_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("one line of a pattern") << Text("wxyz0123 ").repeated(200000);
    QTest::newRow("rare line breaks") << withRareBreaks(Text("Wide and narrow: WWiill ").repeated(80000), 5000, 9000);
}

// Before a long text has settled, the lines found anywhere in it follow on from
// one another, so that moving up or down from any of them meets the next.
void TestTextArea::unsettledLinesFollowOn()
{
    QFETCH(Text, text);
    const ByteGlyphs glyphs(m_area->font());
    PieceTable table;
    table.assign(text);
    WrapLayout layout(table);
    layout.relayout(&glyphs, 200);
    QRandomGenerator random(9);
    for (int probe = 0; probe < 1000; ++probe) {
        const qsizetype position = random.bounded(text.size());
        const VisualLine line = layout.lineAround(position);
        QVERIFY(line.start <= position && position < line.next);
        const auto [before, moved] = layout.linesBefore(line.start, 3);
        QCOMPARE(moved, 3);
        VisualLine walked = layout.walk(before);
        for (int i = 0; i < 3; ++i) {
            walked = layout.walk(walked.next);
        }
        QCOMPARE(walked.start, line.start);
    }
    QVERIFY(!layout.isSettled());
}

namespace {

// Numbered words of one width in lines of about lineLength bytes, or in one line:
// lines wrapped from a start within a line never fall back into step with its own.
Text longLines(qsizetype size, qsizetype lineLength)
{
    Text text;
    text.reserve(size + 16);
    qsizetype lineStart = 0;
    for (int word = 0; text.size() < size; ++word) {
        if (lineLength > 0 && text.size() - lineStart >= lineLength) {
            text.append("\r\n");
            lineStart = text.size();
        }
        text.append(QByteArray::number(100000 + word % 900000)).append(' ');
    }
    return text;
}

// One line of bytes drawn from an alphabet, and a run of blanks now and then where
// runs asks; it wraps at blanks and inside words, in no pattern.
Text randomLine(quint32 seed, qsizetype size, const Text& alphabet, bool runs = false)
{
    QRandomGenerator random(seed);
    Text text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        text[i] = alphabet[random.bounded(alphabet.size())];
        if (runs && random.bounded(20000) == 0) {
            const qsizetype run = std::min<qsizetype>(size - i, random.bounded(1000, 9000));
            std::fill_n(text.begin() + i, run, ' ');
            i += run - 1;
        }
    }
    return text;
}

// One line of UTF-8: words of several scripts drawn at random, and a blank after
// each unless joined asks for none.
Text randomUtf8Line(quint32 seed, qsizetype size, const QStringList& words, bool joined = false)
{
    QRandomGenerator random(seed);
    QList<Text> encoded;
    for (const QString& word : words) {
        encoded.append(word.toUtf8() + (joined ? "" : " "));
    }
    Text text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text.append(encoded[random.bounded(encoded.size())]);
    }
    return text;
}

const QStringList ManyScripts = {QStringLiteral("Gr\u00FC\u00DFe"),
                                 QStringLiteral("\u043F\u0440\u0438\u0432\u0435\u0442"),
                                 QStringLiteral("\u03BA\u03CC\u03C3\u03BC\u03B5"),
                                 QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
                                 QStringLiteral("\u0645\u0631\u062D\u0628\u0627"),
                                 QStringLiteral("\u4E2D\u6587\u5B57"),
                                 QStringLiteral("e\u0301t\u00E9"),
                                 QStringLiteral("\U0001F44B\U0001F3FD"),
                                 QStringLiteral("mmm"),
                                 QStringLiteral("ill")};

// Every code but the line breaks.
Text everyCodeButBreaks()
{
    Text codes;
    for (int code = 1; code < 256; ++code) {
        if (!isBreak(code)) {
            codes.append(static_cast<char>(code));
        }
    }
    return codes;
}

QImage shownText(TextArea& area)
{
    area.clearFocus();
    return area.viewport()->grab().toImage();
}

} // namespace

void TestTextArea::jumpsIntoALongLineFindItsSettledLines_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<TextView>("view");
    constexpr qsizetype Size = 1 << 20;
    QTest::newRow("every code") << randomLine(1, Size, everyCodeButBreaks()) << TextView::CodePage;
    QTest::newRow("words wide and narrow") << randomLine(2, Size, "WWmiil.,  ") << TextView::CodePage;
    QTest::newRow("tabs") << randomLine(3, Size, "Wxyz\tii a") << TextView::CodePage;
    QTest::newRow("no blanks") << randomLine(4, Size, "WWmiil.,") << TextView::CodePage;
    QTest::newRow("long runs of blanks") << randomLine(5, Size, "Wmil  ", true) << TextView::CodePage;
    // Lines wrapped from a start within it never fall back into step with its own.
    QTest::newRow("numbered words of one width") << longLines(Size, 0) << TextView::CodePage;
    QTest::newRow("rare line breaks") << withRareBreaks(randomLine(6, Size, "WWmiil.,  "), 30000, 70001)
                                      << TextView::CodePage;
    QTest::newRow("UTF-8, many scripts") << randomUtf8Line(7, Size, ManyScripts) << TextView::Utf8;
    QTest::newRow("UTF-8, no blanks") << randomUtf8Line(8, Size, ManyScripts, true) << TextView::Utf8;
    // Short, so that most jumps land near its start.
    QTest::newRow("UTF-8, numbered words of one width") << longLines(256 << 10, 0) << TextView::Utf8;
}

// Before a long line has settled, the lines found anywhere in it, right after
// it is set, after other jumps and after edits, are the lines it settles into.
void TestTextArea::jumpsIntoALongLineFindItsSettledLines()
{
    QFETCH(Text, text);
    QFETCH(TextView, view);
    const ByteGlyphs glyphs(m_area->font());
    PieceTable table;
    table.assign(text);
    WrapLayout layout(table);
    WrapLayout settled(table);
    QRandomGenerator random(11);
    const Text typed = "W i\t";
    for (const double width : {70.0, 230.0, 480.0}) {
        layout.relayout(&glyphs, width, view);
        settled.relayout(&glyphs, width, view);
        settled.lineCount();
        for (int step = 0; step < 80; ++step) {
            const qsizetype position = step % 10 == 1 ? table.size() : random.bounded(table.size() + 1);
            if (step % 10 == 9) {
                // Edits as the caret makes them, between characters.
                const auto between = [&](qsizetype p) {
                    while (view == TextView::Utf8 && p < table.size() && Utf8::isContinuation(table.at(p))) {
                        ++p;
                    }
                    return p;
                };
                const qsizetype position = between(random.bounded(table.size() + 1));
                const qsizetype removed
                    = between(std::min<qsizetype>(table.size(), position + random.bounded(40))) - position;
                const Text inserted = typed.left(random.bounded(typed.size() + 1));
                layout.aboutToReplace(position, removed);
                table.replace(position, removed, inserted);
                layout.replaced(position, removed, inserted.size());
                settled.relayout(&glyphs, width, view);
                settled.lineCount();
                continue;
            }
            if (step % 10 == 5) {
                layout.settleSome(random.bounded(64 << 10));
            }
            QCOMPARE(startsAround(layout, position, 4), settledStartsAround(settled, position, 4));
        }
        QVERIFY(!layout.isSettled());
    }
}

// A jump far into one long line lays out the lines there from the bytes near
// them, as the line's bytes before may be more than can be walked in time: here
// reading them would fault. What shows is what the same bytes show after any others.
void TestTextArea::aJumpReadsOnlyTheBytesNearIt()
{
    constexpr qsizetype Guarded = qsizetype(1) << 30;
    void* guard = mmap(nullptr, Guarded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    QVERIFY(guard != MAP_FAILED);
    const std::shared_ptr<const void> owner(guard,
                                            [](const void* bytes) { munmap(const_cast<void*>(bytes), Guarded); });
    const Text alphabet = "WWmiil.,  ";
    const Text head = randomLine(7, 64 << 10, alphabet);
    const Text tail = randomLine(8, 256 << 10, alphabet);
    PieceTable table;
    table.assign(TextPieces(
        {{head.constData(), head.size()}, {static_cast<const char*>(guard), Guarded}, {tail.constData(), tail.size()}},
        {owner}));
    PieceTable other;
    other.assign(randomLine(9, 1 << 20, alphabet) + tail);
    const qsizetype shift = table.size() - other.size();
    const ByteGlyphs glyphs(m_area->font());
    WrapLayout layout(table);
    layout.relayout(&glyphs, 230);
    WrapLayout settled(other);
    settled.relayout(&glyphs, 230);
    settled.lineCount();

    // The last screenful, as the end of the scroll bar and Ctrl+End show it.
    QScrollBar bar;
    TextScroll scroll(table, layout, &bar);
    scroll.setRows(6);
    scroll.setTop(table.size());
    QCOMPARE(scroll.top() - shift, settled.line(settled.lineCount() - 6).start);
    QRandomGenerator random(12);
    for (int probe = 0; probe < 200; ++probe) {
        const qsizetype position = table.size() - random.bounded(tail.size() - (16 << 10));
        const auto [start, before] = startsAround(layout, position, 4);
        QCOMPARE(std::pair(start - shift, before - shift), settledStartsAround(settled, position - shift, 4));
    }
}

void TestTextArea::viewStaysWhileTheLayoutSettles_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<bool>("replacing");
    // Lines of 12 KB, each short enough for a text area to lay out at once.
    const Text lines = longLines(4 << 20, 12 << 10);
    const qsizetype inLine = lines.indexOf("\r\n", 2 << 20) + 2 + 10000;
    QTest::newRow("a new text") << lines << qsizetype(0) << false;
    QTest::newRow("a jump into a long line") << lines << inLine << false;
    QTest::newRow("a jump into one line") << longLines(4 << 20, 0) << qsizetype(3 << 20) << false;
    QTest::newRow("a jump into one line of words of many widths")
        << randomLine(13, 4 << 20, "WWmiil.,  ") << qsizetype(3 << 20) << false;
    QTest::newRow("a new text where the view stands, as from Encrypt") << lines << inLine << true;
}

// What shows of a long text, in lines longer than a stretch that the layout
// settles at once, is what shows once all has settled, from the first frame.
void TestTextArea::viewStaysWhileTheLayoutSettles()
{
    QFETCH(Text, text);
    QFETCH(qsizetype, position);
    QFETCH(bool, replacing);
    m_area->setContent(replacing ? longLines(text.size(), 300) : text);
    m_area->setSelection(position, position);
    if (replacing) {
        QVERIFY(m_area->replaceContent(text));
    }
    QScrollBar* bar = m_area->verticalScrollBar();
    // The bar counts bytes until the layout has settled.
    QVERIFY(bar->singleStep() > 1);
    const QImage first = shownText(*m_area);
    QTRY_COMPARE_WITH_TIMEOUT(bar->singleStep(), 1, 30000);
    QCOMPARE(shownText(*m_area), first);

    // The line the view is in, from its start, in a text area that lays it out at once.
    const qsizetype lineStart = text.lastIndexOf('\n', position) + 1;
    const qsizetype lineEnd = text.indexOf('\r', position);
    if (lineEnd < 0 || replacing) {
        return;
    }
    TextArea small;
    small.resize(m_area->size());
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    small.setContent(text.mid(lineStart, lineEnd - lineStart));
    small.setSelection(position - lineStart, position - lineStart);
    QCOMPARE(small.verticalScrollBar()->singleStep(), 1);
    QCOMPARE(shownText(small), first);
}

void TestTextArea::scrollBarEndShowsTheLastLine_data()
{
    constexpr qsizetype Size = 64 * 1024 * 1024;
    QTest::addColumn<Text>("text");
    QTest::addColumn<qsizetype>("lastStart");
    QTest::addColumn<bool>("exact");
    const Text lines = Text("A line of text that fits in the view.\r\n").repeated(Size / 40) + "The last line";
    QTest::newRow("text lines") << lines << lines.size() - 13 << true;
    // Its wraps are walked from the start of the text; its last line ends the text.
    QTest::newRow("one line") << Text("wxyz").repeated(Size / 4) << Size - 200 << false;
}

// Right after a text is set, the end of the scroll bar shows the text's last line.
void TestTextArea::scrollBarEndShowsTheLastLine()
{
    QFETCH(Text, text);
    QFETCH(qsizetype, lastStart);
    QFETCH(bool, exact);
    m_area->setContent(text);
    m_area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // A click below the last line puts the caret at its start.
    QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, QPoint(1, m_area->viewport()->height() - 1));
    if (exact) {
        QCOMPARE(m_area->cursorPosition(), lastStart);
    } else {
        QVERIFY(m_area->cursorPosition() > lastStart);
    }
    QVERIFY(m_area->cursorRect().bottom() < m_area->viewport()->height());
}

void TestTextArea::replacingTheTextOnItsSignalEndsTheHistory_data()
{
    QTest::addColumn<QKeySequence::StandardKey>("key");
    QTest::newRow("typing") << QKeySequence::UnknownKey;
    QTest::newRow("undo") << QKeySequence::Undo;
    QTest::newRow("redo") << QKeySequence::Redo;
}

// A slot of contentChanged may give the area a new text; the edit that
// signalled leaves nothing of the old one behind.
void TestTextArea::replacingTheTextOnItsSignalEndsTheHistory()
{
    QFETCH(QKeySequence::StandardKey, key);
    m_area->setContent("abcdef");
    m_area->setSelection(2, 4);
    type(QStringLiteral("x"));
    if (key == QKeySequence::Redo) {
        press(QKeySequence::Undo);
    }
    const Text replacement = "a new text";
    QMetaObject::Connection once;
    once = connect(m_area, &TextArea::contentChanged, this, [&] {
        disconnect(once);
        m_area->setContent(replacement);
    });
    if (key == QKeySequence::UnknownKey) {
        type(QStringLiteral("y"));
    } else {
        press(key);
    }
    QVERIFY(m_area->content() == replacement);
    QCOMPARE(m_area->anchorPosition(), 0);
    QCOMPARE(m_area->cursorPosition(), 0);
    QVERIFY(!m_area->isUndoAvailable());
    QVERIFY(!m_area->isRedoAvailable());
}

// So many lines that their height in pixels overflows an int.
void TestTextArea::caretFarFromTheViewStaysOutsideIt()
{
    QFont font = m_area->font();
    font.setPixelSize(300);
    m_area->setFont(font);
    const qsizetype height = m_area->cursorRect().height();
    const qsizetype lines = 3'000'000'000 / height + 1000;
    m_area->setContent(Text(lines, '\n'));
    QScrollBar* bar = m_area->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > lines - 10);
    QVERIFY(m_area->cursorRect().bottom() < 0);
    press(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_area->cursorPosition(), lines);
    QVERIFY(m_area->cursorRect().top() >= 0);
    QVERIFY(m_area->cursorRect().top() < m_area->viewport()->height());
}

// Where an edit needs more memory than there is, the text and its history stay
// as they were; an edit that needs little goes through, and so do copying and
// cutting, which share the text's bytes with the clipboard.
void TestTextArea::runningOutOfMemoryChangesNothing()
{
    // In a process of its own: memory that earlier tests freed, and that an
    // allocator keeps mapped (AddressSanitizer's, for one), would lie within the
    // limit and be handed out again.
    if (!qEnvironmentVariableIsSet("SCRIVLOCK_TEST_ALONE")) {
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SCRIVLOCK_TEST_ALONE"), QStringLiteral("1"));
        alone.setProcessEnvironment(environment);
        alone.setProcessChannelMode(QProcess::MergedChannels);
        alone.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(alone.waitForFinished(240000));
        QVERIFY2(alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0, alone.readAll().constData());
        return;
    }
    constexpr qsizetype Size = 64 * 1024 * 1024;
    const Text text(Size, 'x');
    m_area->setContent(text);
    // Text from another program, which a paste must turn into bytes.
    QGuiApplication::clipboard()->setText(QString(Size * 3 / 4, QLatin1Char('z')));

    // Room for small things beside what the process holds, but not for another copy of the text.
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_AS, &limit) == 0);
    const rlimit unlimited = limit;
    const auto leaveRoom = [&] {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + Size / 2;
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
    QVERIFY(leaveRoom());
    press(QKeySequence::Paste);
    const bool unchanged = m_area->length() == Size && !m_area->isUndoAvailable();
    // Neither cutting or deleting the whole text nor taking that back needs a
    // copy of it, and nor do keys typed in the middle.
    // A key in the middle leaves the text in pieces.
    m_area->setSelection(Size / 4, Size / 4);
    type(QStringLiteral("q"));
    m_area->selectAll();
    press(QKeySequence::Cut);
    const bool cut = m_area->length() == 0;
    // The other program's text left the clipboard, and its memory with it.
    const bool limited = leaveRoom();
    // Putting the pieces together takes memory: the paste fails, and the text stays as it was.
    press(QKeySequence::Paste);
    const bool pasteRefused = m_area->length() == 0;
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    m_area->selectAll();
    press(Qt::Key_Delete);
    const bool deleted = m_area->length() == 0;
    press(QKeySequence::Undo);
    const bool restored = m_area->length() == Size;
    m_area->setSelection(Size / 2, Size / 2);
    type(QStringLiteral("y"));
    press(Qt::Key_Return);
    QVERIFY(setrlimit(RLIMIT_AS, &unlimited) == 0);

    QVERIFY(unchanged);
    QVERIFY(cut);
    QVERIFY(limited);
    QVERIFY(pasteRefused);
    QVERIFY(deleted);
    QVERIFY(restored);
    QVERIFY(m_area->content() == text.left(Size / 2) + "y\r\n" + text.mid(Size / 2));
    press(QKeySequence::Undo);
    press(QKeySequence::Undo);
    QVERIFY(m_area->content() == text);
    QVERIFY(!m_area->isUndoAvailable());
    // What was cut stays on the clipboard, whole.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->data(TextArea::BytesMimeType)
            == text.left(Size / 4) + "q" + text.mid(Size / 4));
}

QTEST_MAIN(TestTextArea)
#include "TestTextArea.moc"
