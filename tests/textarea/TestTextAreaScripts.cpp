#include "appearance/Appearance.h"
#include "core/Utf8.h"
#include "tests/support/QtLines.h"
#include "textarea/TextArea.h"

#include <QDir>
#include <QFontMetrics>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// The text area draws its lines two units in from its edges.
constexpr int Margin = 2;

// A line of each script, with what each asks of the layout.
const struct
{
    const char* name;
    const char* line;
} Scripts[] = {
    {"Arabic, its letters joined", "مرحبا بالعالم، السلام عليكم"},
    {"Hebrew, right to left", "שלום עולם, מה שלומך"},
    {"Hebrew among Latin and digits", "Hello שלום 2024 world עולם!"},
    {"Devanagari, conjuncts and vowel signs", "नमस्ते दुनिया, क्षत्रिय हिन्दी"},
    {"Thai, marks above and below", "ภาษาไทย น้ำ ที่นี่ กิ๊ก ฤๅษี"},
    {"e and a combining acute", "cafe\u0301 re\u0301sume\u0301 Cafe\u0301"},
    {"Vietnamese, precomposed and combined", "Tiếng Việt, người Vie\u0323\u0302t"},
    {"wide Chinese, Japanese and Korean", "漢字と仮名、カタカナ 한국어 中文"},
    {"emoji with their modifiers", "👋🏽 👍🏿 👨‍👩‍👧 ❤️ 🇩🇪"},
    {"faces beside Liberation's: DejaVu and Noto", "ქართული ⴰⵣⵓⵍ ሰላም ᏣᎳᎩ ᐃᓄᒃᑎᑐᑦ"},
    {"a tab and a control code", "é\tx, bell\x07 here"},
};

QImage viewportPixels(TextArea& area)
{
    return area.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where a failure's pictures go, named after the case and the screen's scale.
QString picturePath(const QString& what)
{
    QString name = QString::fromLatin1(QTest::currentDataTag());
    for (QChar& c : name) {
        c = c.isLetterOrNumber() ? c : QLatin1Char('-');
    }
    QDir().mkpath(QStringLiteral("screenshots"));
    return QDir::current().absoluteFilePath(QStringLiteral("screenshots/TestTextAreaScripts-%1-x%2-%3.png")
                                                .arg(name, QString::number(qApp->devicePixelRatio()), what));
}

} // namespace

class TestTextAreaScripts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void linesShowAsQtLaysThemOut_data();
    void linesShowAsQtLaysThemOut();
    void selectionShowsAsQtShowsIt_data();
    void selectionShowsAsQtShowsIt();
    void caretStandsWhereQtPutsIt_data();
    void caretStandsWhereQtPutsIt();
    void clicksFindThePlaceQtFinds_data();
    void clicksFindThePlaceQtFinds();
    void wrappedLinesFitTheArea_data();
    void wrappedLinesFitTheArea();
    void separatorsInALineHideNothing_data();
    void separatorsInALineHideNothing();
    void rowsTakeTheDirectionOfTheirLine_data();
    void rowsTakeTheDirectionOfTheirLine();
    void gettingReadyForATextShowsNothingOfIt_data();
    void gettingReadyForATextShowsNothingOfIt();

private:
    // What the viewport shows against the lines drawn by Qt, the pictures saved where they differ.
    void compareWithQt(const QStringList& lines, const QFont& font, QtLines::Selected selected = {});
    // Shows the line on the second row, below one of ASCII, and lays it out as Qt
    // does in layout; the byte at which the line starts.
    qsizetype showBelowAscii(const QString& line, QTextLayout& layout, QTextLine& qtLine);

    TextArea* m_area = nullptr;
};

qsizetype TestTextAreaScripts::showBelowAscii(const QString& line, QTextLayout& layout, QTextLine& qtLine)
{
    m_area->setFont(FormFont());
    const QString first = QStringLiteral("ASCII first\r\n");
    m_area->setContent((first + line).toUtf8());
    layout.setText(QtLines::shown(line));
    qtLine = QtLines::layOut(layout, FormFont());
    return first.toUtf8().size();
}

void TestTextAreaScripts::init()
{
    m_area = new TextArea;
    m_area->resize(640, 240);
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
}

void TestTextAreaScripts::cleanup()
{
    delete m_area;
}

// Each script on its own, at the window's font and a larger one, and all of them
// in one text between lines of plain ASCII, each line at its row.
void TestTextAreaScripts::linesShowAsQtLaysThemOut_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("points");
    QStringList all;
    for (const auto& script : Scripts) {
        for (const double points : {8.25, 14.0}) {
            QTest::addRow("%s at %g pt", script.name, points) << QStringList{QString::fromUtf8(script.line)} << points;
        }
        all << QString::fromUtf8(script.line);
    }
    all.insert(5, QStringLiteral("plain ASCII between them"));
    all.append(QStringLiteral("and plain ASCII at the end"));
    QTest::newRow("every script in one text") << all << 8.25;
}

// A line of a UTF-8 text shows as Qt lays out its characters: shaped, in its
// reading order, from the faces that have its characters.
void TestTextAreaScripts::linesShowAsQtLaysThemOut()
{
    QFETCH(QStringList, lines);
    QFETCH(double, points);
    QFont font = FormFont();
    font.setPointSizeF(points);
    m_area->setFont(font);
    for (const QString& line : lines) {
        QVERIFY2(QtLines::withoutGlyphs(line, font).isEmpty(),
                 qPrintable(QStringLiteral("no face has %1: is scripts/common.sh's font list installed?")
                                .arg(QtLines::withoutGlyphs(line, font))));
    }
    const Text bytes = lines.join(QStringLiteral("\r\n")).toUtf8();
    m_area->setContent(bytes);
    // Without the caret.
    m_area->clearFocus();
    QCOMPARE(m_area->content(), bytes);
    QCOMPARE(m_area->lineCount(), lines.size());
    compareWithQt(lines, font);
}

void TestTextAreaScripts::compareWithQt(const QStringList& lines, const QFont& font, QtLines::Selected selected)
{
    const QImage shown = viewportPixels(*m_area);
    const QImage expected = QtLines::draw(lines,
                                          font,
                                          m_area->palette(),
                                          m_area->viewport()->size(),
                                          shown.devicePixelRatio(),
                                          QPoint(Margin, Margin),
                                          selected);
    if (!QtLines::agree(shown, expected)) {
        shown.save(picturePath(QStringLiteral("shown")));
        expected.save(picturePath(QStringLiteral("qt")));
        QtLines::besideEachOther(shown, expected).save(picturePath(QStringLiteral("both")));
        QFAIL(qPrintable(QStringLiteral("%1 pixels of Qt's ink are not shown, %2 shown have none of Qt's near, "
                                        "%3 of Qt's %4 dark pixels are far apart; the pictures are in %5")
                             .arg(QtLines::inkWithoutMatch(expected, shown))
                             .arg(QtLines::inkWithoutMatch(shown, expected))
                             .arg(QtLines::pixelsApart(shown, expected))
                             .arg(QtLines::inkOf(expected))
                             .arg(picturePath(QStringLiteral("both")))));
    }
}

void TestTextAreaScripts::selectionShowsAsQtShowsIt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("inside an Arabic word, its joined letters apart") << QString::fromUtf8(Scripts[0].line) << 2 << 9;
    QTest::newRow("from Latin into Hebrew and its digits") << QString::fromUtf8(Scripts[2].line) << 3 << 13;
    QTest::newRow("whole Devanagari clusters") << QString::fromUtf8(Scripts[3].line) << 0 << 6;
    QTest::newRow("wide characters") << QString::fromUtf8(Scripts[7].line) << 3 << 10;
}

// A selected part of a line shows in the selection's colours where Qt puts it, in
// several pieces where the line's directions change.
void TestTextAreaScripts::selectionShowsAsQtShowsIt()
{
    QFETCH(QString, line);
    QFETCH(int, from);
    QFETCH(int, to);
    const QFont font = FormFont();
    m_area->setFont(font);
    m_area->setContent(line.toUtf8());
    m_area->clearFocus();
    m_area->setSelection(line.left(from).toUtf8().size(), line.left(to).toUtf8().size());
    compareWithQt({line}, font, {0, from, to});
}

void TestTextAreaScripts::caretStandsWhereQtPutsIt_data()
{
    QTest::addColumn<QString>("line");
    for (const auto& script : Scripts) {
        QTest::newRow(script.name) << QString::fromUtf8(script.line);
    }
}

// At every boundary of the line's characters as Qt finds them, the caret stands
// where Qt's own layout of the line puts a cursor, on the line's row.
void TestTextAreaScripts::caretStandsWhereQtPutsIt()
{
    QFETCH(QString, line);
    QTextLayout layout;
    QTextLine qtLine;
    const qsizetype lineStart = showBelowAscii(line, layout, qtLine);
    const int top = Margin + QFontMetrics(FormFont()).lineSpacing();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype at = 0; at >= 0; at = characters.toNextBoundary()) {
        const qsizetype position = lineStart + line.left(at).toUtf8().size();
        m_area->setSelection(position, position);
        const QRect caret = m_area->cursorRect();
        const double x = Margin + qtLine.cursorToX(int(at));
        QVERIFY2(std::abs(caret.left() - x) <= 1 && caret.top() == top,
                 qPrintable(QStringLiteral("before character %1 (byte %2) the caret is at %3, %4, Qt's at %5, %6")
                                .arg(at)
                                .arg(position)
                                .arg(caret.left())
                                .arg(caret.top())
                                .arg(x)
                                .arg(top)));
    }
}

void TestTextAreaScripts::clicksFindThePlaceQtFinds_data()
{
    caretStandsWhereQtPutsIt_data();
}

// A click anywhere along the line, and beyond its ends, puts the caret where Qt's
// layout of the line finds the place nearest to it, at a cursor position.
void TestTextAreaScripts::clicksFindThePlaceQtFinds()
{
    QFETCH(QString, line);
    QTextLayout layout;
    QTextLine qtLine;
    const qsizetype lineStart = showBelowAscii(line, layout, qtLine);
    const int y = Margin + QFontMetrics(FormFont()).lineSpacing() * 3 / 2;
    for (int x = 0; x < Margin + qtLine.naturalTextWidth() + 8; x += 2) {
        QTest::mouseClick(m_area->viewport(), Qt::LeftButton, {}, QPoint(x, y));
        // Qt may answer inside a cluster of Devanagari, where no cursor position is: its start, then.
        int at = qtLine.xToCursor(x - Margin, QTextLine::CursorBetweenCharacters);
        at = layout.isValidCursorPosition(at) ? at : layout.previousCursorPosition(at);
        const qsizetype position = lineStart + line.left(at).toUtf8().size();
        QVERIFY2(m_area->cursorPosition() == position && m_area->anchorPosition() == position,
                 qPrintable(QStringLiteral("a click at %1 put the caret at byte %2, Qt at character %3 (byte %4)")
                                .arg(x)
                                .arg(m_area->cursorPosition())
                                .arg(at)
                                .arg(position)));
    }
}

void TestTextAreaScripts::wrappedLinesFitTheArea_data()
{
    QTest::addColumn<QString>("line");
    const auto repeated = [](const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); };
    QTest::newRow("waving hands with a skin tone") << repeated("\U0001F44B\U0001F3FD", 40);
    QTest::newRow("Thai without spaces, as it is written") << repeated("ภาษาไทยน้ำที่นี่กิ๊กฤๅษี", 6);
    QTest::newRow("Hebrew with digits, no spaces") << repeated("שלום123עולם456", 8);
    QTest::newRow("Hebrew words with digits") << repeated("שלום 123 עולם 456 ", 10);
}

// However the line's characters shape together, each of its rows fits within
// the area: nothing is drawn beyond its right edge, where no one can see or click it.
void TestTextAreaScripts::wrappedLinesFitTheArea()
{
    QFETCH(QString, line);
    m_area->setFont(FormFont());
    const Text bytes = line.toUtf8();
    m_area->setContent(bytes);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    QStringList tooWide;
    // At several widths, as a user drags the window's edge.
    for (int width = 240; width <= 640; width += 40) {
        m_area->resize(width, m_area->height());
        // The caret's pixel at the end of a full row stays free.
        const int room = m_area->viewport()->width() - 2 * Margin - 1;
        for (qsizetype i = 0; i < m_area->lineCount(); ++i) {
            const VisualLine row = m_area->visualLine(i);
            // Blanks at a row's end may hang past the area.
            qsizetype end = row.textEnd;
            while (end > row.start && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t')) {
                --end;
            }
            QTextLayout layout(QtLines::shown(QString::fromUtf8(bytes.mid(row.start, end - row.start))));
            const double shown = QtLines::layOut(layout, FormFont()).naturalTextWidth();
            if (shown > room + 0.5) {
                tooWide << QStringLiteral("at %1, row %2 (bytes %3 to %4) is %5 wide")
                               .arg(room)
                               .arg(i)
                               .arg(row.start)
                               .arg(row.textEnd)
                               .arg(shown);
            }
        }
    }
    if (!tooWide.isEmpty()) {
        m_area->viewport()->grab().save(picturePath(QStringLiteral("shown")));
    }
    QVERIFY2(tooWide.isEmpty(),
             qPrintable(QStringLiteral("rows wider than the area has room for: %1; the picture is in %2")
                            .arg(tooWide.join(QStringLiteral(", ")))
                            .arg(picturePath(QStringLiteral("shown")))));
}

void TestTextAreaScripts::separatorsInALineHideNothing_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("line separator") << QStringLiteral(u"\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral(u"\u2029");
}

// Unicode's line and paragraph separators, which texts from web pages and word
// processors hold, are characters of a line like any other here (a line breaks
// only at CR and LF): what follows one on its line shows, and the caret steps along it.
void TestTextAreaScripts::separatorsInALineHideNothing()
{
    QFETCH(QString, separator);
    m_area->setFont(FormFont());
    const QString before = QStringLiteral(u"caf\u00E9 ");
    const Text bytes = (before + separator + QStringLiteral("WWWWWWWW")).toUtf8();
    m_area->setContent(bytes);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    QCOMPARE(m_area->lineCount(), 1);
    const qsizetype after = (before + separator).toUtf8().size();
    m_area->setSelection(after, after);
    int left = m_area->cursorRect().left();
    for (qsizetype position = after + 1; position <= bytes.size(); ++position) {
        m_area->setSelection(position, position);
        QVERIFY2(m_area->cursorRect().left() > left,
                 qPrintable(QStringLiteral("the caret at byte %1 stands at %2, not right of %3")
                                .arg(position)
                                .arg(m_area->cursorRect().left())
                                .arg(left)));
        left = m_area->cursorRect().left();
    }
    // The Ws are drawn: there is ink right of the separator on the row.
    m_area->setSelection(after, after);
    const int from = m_area->cursorRect().left() + 1;
    m_area->clearFocus();
    const QImage shown = viewportPixels(*m_area);
    const int height = QFontMetrics(FormFont()).lineSpacing();
    const QImage right = shown.copy(from, Margin, shown.width() - from - Margin, height);
    QVERIFY2(QtLines::inkOf(right) > 0,
             qPrintable(QStringLiteral("nothing is drawn right of x %1, where WWWWWWWW should be").arg(from)));
}

void TestTextAreaScripts::rowsTakeTheDirectionOfTheirLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Hebrew with a Latin word") << QString::fromUtf8("שלום world עולם") << true;
    QTest::newRow("Arabic with Latin words, wrapped where a row starts in Latin")
        << QString::fromUtf8("مرحبا بالعالم السلام عليكم Scrivlock keeps every byte ").repeated(6) << true;
    QTest::newRow("Latin with Arabic words, wrapped where a row starts in Arabic")
        << QString::fromUtf8("Scrivlock keeps مرحبا بالعالم السلام عليكم every byte ").repeated(6) << false;
}

// A line takes its direction from its first letter, as Qt's own layout and every
// other editor of the system take it, and each of its rows keeps it: in a line
// that starts in Hebrew or Arabic a Latin phrase stands left of the words that
// follow it, and each row's first character stands where Qt puts it in that direction.
void TestTextAreaScripts::rowsTakeTheDirectionOfTheirLine()
{
    QFETCH(QString, line);
    QFETCH(bool, rightToLeft);
    QCOMPARE(line.isRightToLeft(), rightToLeft);
    m_area->setFont(FormFont());
    m_area->resize(320, m_area->height());
    const Text bytes = line.toUtf8();
    m_area->setContent(bytes);
    QCOMPARE(m_area->textView(), TextView::Utf8);
    QStringList wrong;
    for (qsizetype i = 0; i < m_area->lineCount(); ++i) {
        // The row as Qt lays it out in its line's direction.
        const VisualLine row = m_area->visualLine(i);
        QTextLayout layout(QtLines::shown(QString::fromUtf8(bytes.mid(row.start, row.textEnd - row.start))));
        QtLines::layOut(layout, FormFont());
        QTextOption option = layout.textOption();
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine qtRow = layout.createLine();
        layout.endLayout();
        m_area->setSelection(row.start, row.start);
        const int x = m_area->cursorRect().left() - Margin;
        if (std::abs(x - qtRow.cursorToX(0)) > 1) {
            wrong << QStringLiteral("row %1 (bytes %2 to %3) starts at x %4, Qt's at %5 of its %6")
                         .arg(i)
                         .arg(row.start)
                         .arg(row.textEnd)
                         .arg(x)
                         .arg(qtRow.cursorToX(0))
                         .arg(qtRow.naturalTextWidth());
        }
    }
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("in a line of %1, %2")
                            .arg(rightToLeft ? QStringLiteral("right to left") : QStringLiteral("left to right"),
                                 wrong.join(QStringLiteral(", ")))));
}

void TestTextAreaScripts::gettingReadyForATextShowsNothingOfIt_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<qsizetype>("head");
    QTest::addColumn<bool>("byteView");
    QStringList lines;
    for (const auto& script : Scripts) {
        lines << QString::fromUtf8(script.line);
    }
    const Text inLines = lines.join(QStringLiteral("\r\n")).repeated(8).toUtf8();
    const Text oneLine = lines.join(QLatin1Char(' ')).repeated(8).toUtf8();
    // A head cut in the middle of a character, as a read of a file's first bytes cuts it.
    const auto cutInACharacter = [](const Text& text) {
        qsizetype at = text.size() / 2;
        while (!Utf8::isContinuation(text.at(at))) {
            ++at;
        }
        return at;
    };
    QTest::newRow("every script in lines, the whole text") << inLines << inLines.size() << false;
    QTest::newRow("every script in lines, cut in a character") << inLines << cutInACharacter(inLines) << false;
    QTest::newRow("every script in one line, cut in a character") << oneLine << cutInACharacter(oneLine) << false;
    // Before a run such as Encrypt, whose result shows in the byte view, every byte's glyph is drawn.
    Text everyByte;
    for (int code = 0; code < 4 * 256; ++code) {
        everyByte.append(static_cast<char>(code % 256));
    }
    QTest::newRow("every byte, in the byte view") << everyByte << qsizetype(0) << true;
}

// While a file is read, the text area lays out the first rows of its start, and
// before a run it draws the byte view's glyphs; the area shows what it showed,
// keeps its text and history, and then shows the new text as an area that never
// got ready for it shows it.
void TestTextAreaScripts::gettingReadyForATextShowsNothingOfIt()
{
    QFETCH(Text, text);
    QFETCH(qsizetype, head);
    QFETCH(bool, byteView);
    m_area->setFont(FormFont());
    m_area->setContent(Text("earlier text"));
    m_area->setSelection(7, 7);
    m_area->replaceContent(Text("earlier, edited"));
    m_area->clearFocus();
    const QImage before = viewportPixels(*m_area);
    if (byteView) {
        m_area->prepareForBytes();
    } else {
        m_area->prepareFor(QByteArrayView(text).first(head));
    }
    QCOMPARE(viewportPixels(*m_area), before);
    QCOMPARE(m_area->content(), Text("earlier, edited"));
    QCOMPARE(m_area->cursorPosition(), 7);
    QVERIFY(m_area->isUndoAvailable());
    QVERIFY(!m_area->isRedoAvailable());

    m_area->setContent(text);
    TextArea fresh;
    fresh.setFont(FormFont());
    fresh.resize(m_area->size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.setContent(text);
    fresh.clearFocus();
    QCOMPARE(m_area->textView(), byteView ? TextView::CodePage : TextView::Utf8);
    QCOMPARE(m_area->visualLine(0).start, 0);
    QCOMPARE(viewportPixels(*m_area), viewportPixels(fresh));
}

QTEST_MAIN(TestTextAreaScripts)
#include "TestTextAreaScripts.moc"
