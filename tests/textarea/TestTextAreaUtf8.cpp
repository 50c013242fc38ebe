#include "core/Utf8.h"
#include "tests/textarea/EditModel.h"
#include "tests/textarea/TextAreaFixture.h"
#include "tests/textarea/Utf8Reference.h"
#include "textarea/CharacterBreaks.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <tuple>

namespace {

using namespace Utf8Reference;

Text utf8(QStringView characters)
{
    return characters.toUtf8();
}

// Where a position stands, for a failure to say: its byte offset and the characters on each side.
QByteArray where(const Text& text, qsizetype position)
{
    const QList<qsizetype> characters = clusters(text);
    const qsizetype from = before(characters, before(characters, position));
    const qsizetype to = after(characters, after(characters, position));
    return QByteArray::number(position) + " (\"" + text.mid(from, position - from) + "|"
        + text.mid(position, to - position) + "\")";
}

QByteArray gives(const Text& text, const char* what, qsizetype from, qsizetype actual, qsizetype expected)
{
    return QByteArray(what) + " from " + where(text, from) + " goes to " + where(text, actual) + ", not to "
        + where(text, expected);
}

// Where the text area's bytes first differ from the model's.
QByteArray differs(const Text& actual, const Text& expected)
{
    qsizetype same = 0;
    while (same < actual.size() && same < expected.size() && actual[same] == expected[same]) {
        ++same;
    }
    const qsizetype from = std::max<qsizetype>(0, same - 8);
    return "from byte " + QByteArray::number(same) + " the text area holds ..." + actual.mid(from, 24).toHex(' ')
        + " where the model holds ..." + expected.mid(from, 24).toHex(' ');
}

QByteArray listed(const QList<qsizetype>& positions)
{
    QByteArrayList numbers;
    for (const qsizetype position : positions) {
        numbers.append(QByteArray::number(position));
    }
    return numbers.join(' ');
}

} // namespace

// The UTF-8 view's characters and words: a move, a deletion and a click step
// over whole grapheme clusters as Unicode's rules make them, word moves and
// double clicks go by the word boundaries of Qt's boundary finder over the
// text, and no edit leaves a position inside a cluster.
class TestTextAreaUtf8 : public QObject, private TextAreaFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void charactersAreGraphemeClusters_data();
    void charactersAreGraphemeClusters();
    void editsThatJoinClustersLeaveTheCaretAtAnEnd_data();
    void editsThatJoinClustersLeaveTheCaretAtAnEnd();
    void wordMovesStopAtWordBoundaries_data();
    void wordMovesStopAtWordBoundaries();
    void arrowsMoveTheCaretTheWayTheyPoint_data();
    void arrowsMoveTheCaretTheWayTheyPoint();
    void doubleClickSelectsTheWord_data();
    void doubleClickSelectsTheWord();
    void longWordsAreTakenWhole_data();
    void longWordsAreTakenWhole();
    void randomEditsKeepCharactersWhole();
    void rowsOfInvisibleCharactersStayShort();
    void runsWithoutBlanksWrapAtTheirWords();
    void charactersJoinABlankAsUnicodeSays();
    void inputMethodReplacesPartOfACharacter_data();
    void inputMethodReplacesPartOfACharacter();

private:
    void checkOnBoundaries(const char* after);
};

void TestTextAreaUtf8::init()
{
    showArea();
}

void TestTextAreaUtf8::cleanup()
{
    closeArea();
}

void TestTextAreaUtf8::charactersAreGraphemeClusters_data()
{
    QTest::addColumn<QString>("characters");
    QTest::newRow("e and a combining acute") << QStringLiteral(u"e\u0301");
    QTest::newRow("two combining marks") << QStringLiteral(u"a\u0323\u0302");
    QTest::newRow("waving hand, medium skin tone") << QStringLiteral(u"\U0001F44B\U0001F3FD");
    QTest::newRow("two flags") << QStringLiteral(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7");
    QTest::newRow("a flag after an emoji") << QStringLiteral(u"\U0001F44D\U0001F1E9\U0001F1EA");
    QTest::newRow("family joined by ZWJ") << QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("keycap") << QStringLiteral(u"1\uFE0F\u20E3");
    QTest::newRow("Hangul syllables") << QStringLiteral(u"\uD55C\uAD6D\uC5B4");
    QTest::newRow("Hangul jamo") << QStringLiteral(u"\u1100\u1161\u11A8\u1100\u1161");
    QTest::newRow("Devanagari") << QStringLiteral(u"\u0915\u093F\u0924\u093E\u092C");
    QTest::newRow("Thai") << QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35");
    QTest::newRow("Arabic") << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627");
    QTest::newRow("Hebrew with points") << QStringLiteral(u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD");
    QTest::newRow("ideographs, one beyond the basic plane") << QStringLiteral(u"\u65E5\u672C\U00020BB7");
    QTest::newRow("after Devanagari, a flag, a mark and a line break")
        << QStringLiteral(u"\u0915\u093F \U0001F1E9\U0001F1EAe\u0301\r\nx");
    QTest::newRow("marks alone at a line's start") << QStringLiteral(u"x\r\n\u0E35\u0639\r\n\u0301y");
    QTest::newRow("mixed, over a line break") << QStringLiteral(u"a\u0301b\r\n\U0001F44B\U0001F3FDx\u00E9");
    // Longer in bytes than a move's look around the caret, as stacked marks in the wild are.
    QString stacked(QStringLiteral("a"));
    for (char16_t mark = 0x0300; mark < 0x0328; ++mark) {
        stacked += QChar(mark);
    }
    QTest::newRow("a letter under forty stacked marks") << stacked + QStringLiteral("b");
}

void TestTextAreaUtf8::charactersAreGraphemeClusters()
{
    QFETCH(QString, characters);
    // ASCII on both sides, where the view may step by bytes.
    const Text text = utf8(QStringLiteral("<%1>").arg(characters));
    const QList<qsizetype> expected = clusters(text);
    m_area->setContent(text);
    QCOMPARE(m_area->textView(), TextView::Utf8);

    // The arrows step over each cluster whole, and Shift selects it.
    QList<qsizetype> visited{m_area->cursorPosition()};
    for (qsizetype i = 0; i < expected.size() && visited.last() < text.size(); ++i) {
        press(forward());
        visited.append(m_area->cursorPosition());
    }
    QVERIFY2(visited == expected, "Forward stops at " + listed(visited) + ", not at " + listed(expected));
    visited = {m_area->cursorPosition()};
    for (qsizetype i = 0; i < expected.size() && visited.first() > 0; ++i) {
        press(back());
        visited.prepend(m_area->cursorPosition());
    }
    QVERIFY2(visited == expected, "Back stops at " + listed(visited) + ", not at " + listed(expected));
    for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
        m_area->setSelection(expected[i], expected[i]);
        press(forward(), Qt::ShiftModifier);
        QCOMPARE(m_area->selectedContent(), text.mid(expected[i], expected[i + 1] - expected[i]));
    }

    // Backspace and Delete take one cluster each.
    press(QKeySequence::MoveToEndOfDocument);
    for (qsizetype i = expected.size() - 2; i >= 0; --i) {
        press(Qt::Key_Backspace);
        QCOMPARE(m_area->content(), text.left(expected[i]));
    }
    m_area->setContent(text);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Delete);
        QCOMPARE(m_area->content(), text.mid(expected[i]));
    }

    // A click anywhere along each line lands between clusters.
    m_area->setContent(text);
    for (qsizetype i = 0; i < m_area->lineCount(); ++i) {
        const int y = pointOf(m_area->visualLine(i).start).y();
        for (int x = 0; x < m_area->viewport()->width(); x += 2) {
            QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, QPoint(x, y));
            QVERIFY2(expected.contains(m_area->cursorPosition()),
                     "a click at x " + QByteArray::number(x) + " puts the caret at "
                         + where(text, m_area->cursorPosition()));
        }
    }
    // A position set from outside, inside a cluster, goes to one of its ends.
    QByteArrayList wrong;
    for (qsizetype p = 0; p <= text.size(); ++p) {
        m_area->setSelection(p, p);
        const qsizetype cursor = m_area->cursorPosition();
        const bool onEdge
            = expected.contains(p) ? cursor == p : cursor == before(expected, p) || cursor == after(expected, p);
        if (!onEdge) {
            wrong.append("setSelection(" + QByteArray::number(p) + ") leaves the caret at " + where(text, cursor));
        }
    }
    QVERIFY2(wrong.isEmpty(), "\n" + wrong.join('\n'));
}

void TestTextAreaUtf8::editsThatJoinClustersLeaveTheCaretAtAnEnd_data()
{
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("joined");
    // A mark alone at a line's start joins the character before the line break once that goes.
    QTest::newRow("backspace of a line break")
        << QStringLiteral(u"e\r\n\u0301x") << qsizetype(3) << QString() << QStringLiteral(u"e\u0301x");
    QTest::newRow("delete of a line break") << QStringLiteral(u"\U0001F44B\r\n\U0001F3FDx") << qsizetype(4)
                                            << QStringLiteral("delete") << QStringLiteral(u"\U0001F44B\U0001F3FDx");
    QTest::newRow("a letter typed before a mark")
        << QStringLiteral(u"\r\n\u0301x") << qsizetype(2) << QStringLiteral("e") << QStringLiteral(u"\r\ne\u0301x");
}

void TestTextAreaUtf8::editsThatJoinClustersLeaveTheCaretAtAnEnd()
{
    QFETCH(QString, characters);
    QFETCH(qsizetype, caret);
    QFETCH(QString, typed);
    QFETCH(QString, joined);
    m_area->setContent(utf8(characters));
    m_area->setSelection(caret, caret);
    if (typed.isEmpty()) {
        press(Qt::Key_Backspace);
    } else if (typed == "delete") {
        press(Qt::Key_Delete);
    } else {
        type(typed);
    }
    const Text text = utf8(joined);
    QCOMPARE(m_area->content(), text);
    QVERIFY2(clusters(text).contains(m_area->cursorPosition()),
             "the caret stays at " + where(text, m_area->cursorPosition()));
}

void TestTextAreaUtf8::wordMovesStopAtWordBoundaries_data()
{
    QTest::addColumn<QString>("characters");
    QTest::newRow("German") << QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln");
    QTest::newRow("decomposed letters") << QStringLiteral(u"nai\u0308ve cafe\u0301 ok");
    QTest::newRow("apostrophe and numbers") << QStringLiteral(u"can't stop at 3.14, or 2,5");
    QTest::newRow("Cyrillic and punctuation") << QStringLiteral(u"\u043F\u0440\u0438\u0432\u0435\u0442, "
                                                                u"\u043C\u0438\u0440! \u043A\u0430\u043A?");
    QTest::newRow("Hebrew") << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("Arabic") << QStringLiteral(
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    QTest::newRow("Devanagari") << QStringLiteral(u"\u0915\u093F\u0924\u093E\u092C \u0938\u0941\u0902\u0926\u0930");
    QTest::newRow("Japanese") << QStringLiteral(u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8");
    QTest::newRow("emoji between words") << QStringLiteral(u"hi \U0001F44B\U0001F3FD there \U0001F1E9\U0001F1EA ok");
    QTest::newRow("blanks and tabs") << QStringLiteral(u"\u00FCber  two\tthree \t four");
    QTest::newRow("lines") << QStringLiteral(u"first l\u00EEne\r\nsecond, line\nthird");
}

void TestTextAreaUtf8::wordMovesStopAtWordBoundaries()
{
    QFETCH(QString, characters);
    const Text text = utf8(characters);
    m_area->setContent(text);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    // Every wrong move, to tell them all at once.
    QByteArrayList wrong;
    const auto check = [&](const char* what, qsizetype from, qsizetype actual, qsizetype expected) {
        if (actual != expected) {
            wrong.append(gives(text, what, from, actual, expected));
        }
    };
    for (const qsizetype p : clusters(text)) {
        const qsizetype next = nextWord(text, p);
        const qsizetype previous = previousWord(text, p);
        m_area->setSelection(p, p);
        press(forward(), Qt::ControlModifier);
        check("Ctrl+forward", p, m_area->cursorPosition(), next);
        m_area->setSelection(p, p);
        press(back(), Qt::ControlModifier);
        check("Ctrl+back", p, m_area->cursorPosition(), previous);
        m_area->setSelection(p, p);
        press(forward(), Qt::ControlModifier | Qt::ShiftModifier);
        check("Ctrl+Shift+forward", p, m_area->cursorPosition(), next);
        check("Ctrl+Shift+forward (its anchor)", p, m_area->anchorPosition(), p);
        // Deleting by word takes the same bytes, from the caret to where the move goes.
        m_area->setSelection(p, p);
        press(QKeySequence::DeleteStartOfWord);
        check("Ctrl+Backspace", p, p - (text.size() - m_area->content().size()), previous);
        m_area->setContent(text);
        m_area->setSelection(p, p);
        press(QKeySequence::DeleteEndOfWord);
        check("Ctrl+Delete", p, p + (text.size() - m_area->content().size()), next);
        m_area->setContent(text);
    }
    QVERIFY2(wrong.isEmpty(), "\n" + wrong.join('\n'));
}

void TestTextAreaUtf8::arrowsMoveTheCaretTheWayTheyPoint_data()
{
    QTest::addColumn<QString>("characters");
    QTest::newRow("Latin") << QStringLiteral(u"alpha beta gamma delta");
    QTest::newRow("Hebrew") << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1");
    QTest::newRow("Arabic") << QStringLiteral(
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0646\u0635");
}

// Left and Right, alone and by word, move the caret to the left and to the
// right on the screen, in a line that reads from right to left too, as in
// Qt's own editors and every other of the desktop.
void TestTextAreaUtf8::arrowsMoveTheCaretTheWayTheyPoint()
{
    QFETCH(QString, characters);
    const Text text = utf8(characters);
    m_area->setContent(text);
    const qsizetype middle = utf8(characters.left(characters.indexOf(u' ') + 2)).size();
    for (const auto& [key, modifiers, leftward] : {std::tuple{Qt::Key_Left, Qt::NoModifier, true},
                                                   std::tuple{Qt::Key_Right, Qt::NoModifier, false},
                                                   std::tuple{Qt::Key_Left, Qt::ControlModifier, true},
                                                   std::tuple{Qt::Key_Right, Qt::ControlModifier, false}}) {
        m_area->setSelection(middle, middle);
        const int before = m_area->cursorRect().x();
        press(key, modifiers);
        const int after = m_area->cursorRect().x();
        const QByteArray what = QByteArray(modifiers ? "Ctrl+" : "") + (leftward ? "Left" : "Right") + " from x "
            + QByteArray::number(before) + " to " + QByteArray::number(after);
        QVERIFY2(leftward ? after < before : after > before, what);
    }
}

void TestTextAreaUtf8::doubleClickSelectsTheWord_data()
{
    wordMovesStopAtWordBoundaries_data();
}

void TestTextAreaUtf8::doubleClickSelectsTheWord()
{
    QFETCH(QString, characters);
    const Text text = utf8(characters);
    m_area->setContent(text);
    const QList<qsizetype> characterEnds = clusters(text);
    int words = 0;
    for (const Segment& segment : wordSegments(text)) {
        const qsizetype second = after(characterEnds, segment.start);
        if (!segment.word || second >= segment.end) {
            continue;
        }
        // On the middle of the word's first character, whichever way the script runs.
        const QPoint start = pointOf(segment.start);
        const QPoint point((start.x() + pointOf(second).x()) / 2, start.y());
        m_area->setSelection(0, 0);
        QTest::mouseDClick(m_area->viewport(), Qt::LeftButton, {}, point);
        const Text word = text.mid(segment.start, segment.end - segment.start);
        QVERIFY2(m_area->selectedContent() == word,
                 "a double click on \"" + word + "\" selects \"" + m_area->selectedContent() + "\"");
        ++words;
    }
    QVERIFY(words > 0);
}

void TestTextAreaUtf8::longWordsAreTakenWhole_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("after");
    // A digest or a key in hex, as notes beside enciphered texts hold them.
    QString hex;
    for (int i = 0; i < 3000; ++i) {
        hex += QLatin1Char("0123456789abcdef"[(i * 7) % 16]);
    }
    QTest::newRow("a long hex number in ASCII") << QStringLiteral("key: ") << hex << QStringLiteral(" end");
    QTest::newRow("a long hex number beside UTF-8")
        << QStringLiteral(u"Schl\u00FCssel: ") << hex << QStringLiteral(u" \u00E9");
    QTest::newRow("a long Cyrillic word")
        << QStringLiteral("x ") << QStringLiteral(u"\u0436\u0438").repeated(700) << QStringLiteral(" y");
}

// A word longer than the moves look around the caret is still one word: a double
// click selects it all, as it does in the code page's view, and Ctrl+Right and
// Ctrl+Left go from one of its ends to the other.
void TestTextAreaUtf8::longWordsAreTakenWhole()
{
    QFETCH(QString, before);
    QFETCH(QString, word);
    QFETCH(QString, after);
    const Text text = utf8(before + word + after);
    m_area->setContent(text);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    const qsizetype start = utf8(before).size();
    const qsizetype end = start + utf8(word).size();
    const qsizetype middle = start + utf8(word.left(word.size() / 2)).size();
    QTest::mouseDClick(m_area->viewport(), Qt::LeftButton, {}, pointOf(middle));
    QCOMPARE(std::min(m_area->anchorPosition(), m_area->cursorPosition()), start);
    QCOMPARE(std::max(m_area->anchorPosition(), m_area->cursorPosition()), end);
    m_area->setSelection(start, start);
    press(forward(), Qt::ControlModifier);
    QCOMPARE(m_area->cursorPosition(), end + 1);
    m_area->setSelection(end, end);
    press(back(), Qt::ControlModifier);
    QCOMPARE(m_area->cursorPosition(), start);
}

// A million zero-width spaces, or marks on one letter, take no room, but are
// still cut into rows of a few kilobytes, never inside a UTF-8 sequence, so
// that no key lays out all of them.
void TestTextAreaUtf8::rowsOfInvisibleCharactersStayShort()
{
    for (const QString& invisible : {QStringLiteral(u"\u200B"), QStringLiteral(u"\u0301")}) {
        const Text text = "a" + invisible.repeated(1000000).toUtf8();
        m_area->setContent(text);
        for (qsizetype i = 0; i < m_area->lineCount(); ++i) {
            const VisualLine row = m_area->visualLine(i);
            QVERIFY2(row.next - row.start <= 8192,
                     qPrintable(QStringLiteral("row %1 holds %2 bytes").arg(i).arg(row.next - row.start)));
            QVERIFY(Utf8::isValid(text.mid(row.start, row.textEnd - row.start)));
        }
        QVERIFY(m_area->lineCount() > 100);
        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_area->cursorPosition(), text.size());
    }
}

// A run without blanks wraps where Unicode's line breaks part it as its whole
// line reads: Thai, written without blanks, between the words that a
// dictionary finds, which the letters after a break may decide.
void TestTextAreaUtf8::runsWithoutBlanksWrapAtTheirWords()
{
    const QString line
        = QStringLiteral(
              u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01\u0E20\u0E32\u0E29\u0E32"
              u"\u0E44\u0E17\u0E22\u0E44\u0E21\u0E48\u0E21\u0E35\u0E0A\u0E48\u0E2D\u0E07\u0E27\u0E48\u0E32\u0E07"
              u"\u0E23\u0E30\u0E2B\u0E27\u0E48\u0E32\u0E07\u0E04\u0E33")
              .repeated(8);
    const Text text = utf8(line);
    m_area->setContent(text);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    // At widths that end rows in every letter of the words.
    for (int width = 200; width < 260; width += 3) {
        m_area->resize(width, m_area->height());
        QVERIFY(m_area->lineCount() > 3);
        for (qsizetype i = 0; i + 1 < m_area->lineCount(); ++i) {
            const qsizetype end = m_area->visualLine(i).next;
            breaks.setPosition(QString::fromUtf8(text.left(end)).size());
            QVERIFY2(breaks.isAtBoundary(),
                     qPrintable(QStringLiteral("%1 wide, row %2 ends inside a word: %3|%4")
                                    .arg(width)
                                    .arg(i)
                                    .arg(QString::fromUtf8(text.mid(end - 12, 12)))
                                    .arg(QString::fromUtf8(text.mid(end, 12)))));
        }
    }
}

// The wrap asks whether a word after a blank starts a cluster without reading
// the text around it: the answer for every character, after a space and a tab,
// is ICU's over the characters.
void TestTextAreaUtf8::charactersJoinABlankAsUnicodeSays()
{
    for (char32_t character = 0x80; character < 0x110000; ++character) {
        if (QChar::isSurrogate(character)) {
            continue;
        }
        for (const char blank : {' ', '\t'}) {
            const QString characters = QLatin1Char(blank) + QString::fromUcs4(&character, 1) + QLatin1Char('a');
            if (CharacterBreaks::joinsBlank(blank, character) == CharacterBreaks::isBoundary(characters, 1)) {
                QFAIL(qPrintable(QStringLiteral("U+%1 after %2")
                                     .arg(uint(character), 4, 16, QLatin1Char('0'))
                                     .arg(blank == ' ' ? "a space" : "a tab")));
            }
        }
    }
}

void TestTextAreaUtf8::inputMethodReplacesPartOfACharacter_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("after");
    // As an input method of Vietnamese tones a decomposed letter anew.
    QTest::newRow("the acute of a decomposed e becomes a grave")
        << QStringLiteral(u"cafe\u0301") << -1 << 1 << QStringLiteral(u"\u0300") << QStringLiteral(u"cafe\u0300");
    QTest::newRow("a circumflex gets a dot below")
        << QStringLiteral(u"Vie\u0302") << -1 << 1 << QStringLiteral(u"\u0323\u0302")
        << QStringLiteral(u"Vie\u0323\u0302");
    // As an emoji keyboard changes a skin tone, or takes it away.
    QTest::newRow("another skin tone") << QStringLiteral(u"\U0001F44B\U0001F3FD") << -2 << 2
                                       << QStringLiteral(u"\U0001F3FF") << QStringLiteral(u"\U0001F44B\U0001F3FF");
    QTest::newRow("the skin tone taken away")
        << QStringLiteral(u"\U0001F44B\U0001F3FD") << -2 << 2 << QString() << QStringLiteral(u"\U0001F44B");
}

// An input method replaces the characters before the caret that it counts in
// UTF-16 units, also where they are only part of a grapheme cluster: the rest of
// the cluster, the letter under the marks, stays.
void TestTextAreaUtf8::inputMethodReplacesPartOfACharacter()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, committed);
    QFETCH(QString, after);
    m_area->setContent(utf8(before));
    m_area->setSelection(m_area->length(), m_area->length());
    QInputMethodEvent event;
    event.setCommitString(committed, from, length);
    QApplication::sendEvent(m_area, &event);
    QVERIFY2(m_area->content() == utf8(after), differs(m_area->content(), utf8(after)));
    QCOMPARE(m_area->cursorPosition(), m_area->length());
}

// No position ever stands inside a cluster: the caret, the anchor, and the
// ends of every line as it shows.
void TestTextAreaUtf8::checkOnBoundaries(const char* after)
{
    const Text text = m_area->content();
    const QList<qsizetype> expected = clusters(text);
    for (const qsizetype position : {m_area->anchorPosition(), m_area->cursorPosition()}) {
        QVERIFY2(expected.contains(position), QByteArray(after) + ": a position at " + where(text, position));
    }
    for (qsizetype i = 0; i < m_area->lineCount(); ++i) {
        const VisualLine line = m_area->visualLine(i);
        for (const qsizetype position : {line.start, line.textEnd, line.next}) {
            QVERIFY2(expected.contains(position),
                     QByteArray(after) + ": line " + QByteArray::number(i) + " ends at " + where(text, position));
        }
    }
}

void TestTextAreaUtf8::randomEditsKeepCharactersWhole()
{
    // Lines of many scripts, and long runs without a blank that must wrap between clusters.
    const QString lines[] = {
        QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u201Cquoted\u201D"),
        QStringLiteral(u"\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"),
        QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD and \u0645\u0631\u062D\u0628\u0627 in a line"),
        QStringLiteral(u"\uD55C\uAD6D\uC5B4 \u65E5\u672C\u8A9E \u00E9t\u00E9 \u0394\u03B5\u03BB\u03C4\u03B1"),
        QStringLiteral(u"e\u0301").repeated(150),
        QStringLiteral(u"\U0001F44B\U0001F3FD\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469\u200D\U0001F467")
            .repeated(20),
        QStringLiteral(u"\u4E2D\u6587").repeated(120),
    };
    QString start;
    for (int i = 0; i < 12; ++i) {
        start += lines[i % std::size(lines)] + (i % 3 == 2 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
    }
    EditModel model;
    model.graphemes = true;
    model.text = utf8(start);
    m_area->setContent(model.text);

    // Whole characters only: a mark or a modifier joins the character before it,
    // and none joins the one after. No Indic or Thai: Qt tailors their clusters
    // (by libthai where it is installed), and a mark after a digit there is a
    // cluster of its own; the table above has their words.
    const QStringList typed = QStringLiteral(u"a Z 9 . \u00E9 \u0436 \u4E2D \u05E9 \u0639 \u0301 "
                                             u"\U0001F600 \U0001F3FD \U0001F44D \U0001F1E9\U0001F1EA")
                                  .split(u' ');
    QRandomGenerator random(20);
    const auto someCharacters = [&] {
        QString characters;
        const int size = random.bounded(1, 40);
        for (int i = 0; i < size; ++i) {
            characters += random.bounded(8) == 0 ? QStringLiteral("\n") : typed[random.bounded(typed.size())];
        }
        return characters;
    };
    // Where an edit's caret falls inside a cluster that it joined, the caret may go to either end of it.
    const auto follow = [&](qsizetype& expected, qsizetype actual) {
        const QList<qsizetype> ends = clusters(model.text);
        if (!ends.contains(expected) && (actual == before(ends, expected) || actual == after(ends, expected))) {
            expected = actual;
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const int action = random.bounded(12);
        switch (action) {
        case 0: {
            // Any byte, inside a sequence too.
            const qsizetype a = random.bounded(model.text.size() + 1);
            const qsizetype c = random.bounded(4) == 0 ? random.bounded(model.text.size() + 1) : a;
            m_area->setSelection(a, c);
            model.select(a, c);
            follow(model.anchor, m_area->anchorPosition());
            follow(model.cursor, m_area->cursorPosition());
            break;
        }
        case 1:
        case 2: {
            const QString key = typed[random.bounded(typed.size())];
            model.insert(utf8(key), true);
            typeKey(key);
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
            const QString plain = someCharacters();
            QGuiApplication::clipboard()->setText(plain);
            model.insert(utf8(QString(plain).replace(u'\n', QStringLiteral("\r\n"))), false);
            press(QKeySequence::Paste);
            break;
        }
        case 7: {
            // The bytes format, as another of the program's fields puts it there.
            const Text bytes = utf8(someCharacters());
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
            model.select(m_area->anchorPosition(), m_area->cursorPosition());
            break;
        case 9:
            model.step(model.redo, model.undo);
            press(QKeySequence::Redo);
            model.select(m_area->anchorPosition(), m_area->cursorPosition());
            break;
        case 10: {
            const bool shift = random.bounded(2);
            const bool collapsed = model.anchor == model.cursor;
            const QKeySequence::StandardKey keys[] = {QKeySequence::MoveToPreviousChar,
                                                      QKeySequence::MoveToNextChar,
                                                      QKeySequence::MoveToPreviousLine,
                                                      QKeySequence::MoveToNextLine,
                                                      QKeySequence::MoveToStartOfLine,
                                                      QKeySequence::MoveToEndOfLine,
                                                      QKeySequence::MoveToPreviousWord,
                                                      QKeySequence::MoveToNextWord};
            const int key = random.bounded(int(std::size(keys)));
            // The arrows as they point: in a right-to-left line, Right goes back.
            const bool backward = (key == 0) != readsRightToLeftAt(model.cursor);
            if (shift) {
                const QKeySequence::StandardKey selecting[] = {QKeySequence::SelectPreviousChar,
                                                               QKeySequence::SelectNextChar,
                                                               QKeySequence::SelectPreviousLine,
                                                               QKeySequence::SelectNextLine,
                                                               QKeySequence::SelectStartOfLine,
                                                               QKeySequence::SelectEndOfLine,
                                                               QKeySequence::SelectPreviousWord,
                                                               QKeySequence::SelectNextWord};
                press(selecting[key]);
            } else {
                press(keys[key]);
            }
            // By character the model knows the target; other moves take the text area's.
            const qsizetype anchor = model.anchor;
            if (key < 2 && (shift || collapsed)) {
                const qsizetype target = backward ? model.previous(model.cursor) : model.next(model.cursor);
                QVERIFY2(
                    m_area->cursorPosition() == target,
                    gives(model.text, key == 0 ? "Left" : "Right", model.cursor, m_area->cursorPosition(), target));
                model.select(shift ? anchor : target, target);
            } else {
                model.select(m_area->anchorPosition(), m_area->cursorPosition());
            }
            break;
        }
        case 11:
            model.select(0, model.text.size());
            press(QKeySequence::SelectAll);
            break;
        }
        if (action >= 1 && action <= 7) {
            follow(model.cursor, m_area->cursorPosition());
            model.anchor = model.cursor;
            model.typedEnd = model.typedEnd < 0 ? -1 : model.cursor;
        }
        const QByteArray at = "step " + QByteArray::number(step) + ", action " + QByteArray::number(action);
        QVERIFY2(m_area->content() == model.text, at + ": " + differs(m_area->content(), model.text));
        QVERIFY2(Utf8::isValid(m_area->content()), at);
        QVERIFY2(m_area->textView() == TextView::Utf8, at);
        QVERIFY2(m_area->cursorPosition() == model.cursor,
                 at + ": the caret at " + where(model.text, m_area->cursorPosition()) + ", not at "
                     + where(model.text, model.cursor));
        QVERIFY2(m_area->anchorPosition() == model.anchor, at);
        checkOnBoundaries(at.constData());
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

QTEST_MAIN(TestTextAreaUtf8)
#include "TestTextAreaUtf8.moc"
