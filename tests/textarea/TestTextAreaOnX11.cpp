#include "tests/support/TestFiles.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

// The X11 primary selection and dragging, which the offscreen platform does not have.
class TestTextAreaOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void selectingOffersEveryByte_data();
    void selectingOffersEveryByte();
    void offeringALongTextCopiesNothing();
    void middleClickPastesAtItsPoint();
    void textFromElsewherePastesAsTyped();
    void dragWithinMovesTheBytes();
    void dragOutKeepsTheBytes();

private:
    const QMimeData* primary() const { return QGuiApplication::clipboard()->mimeData(QClipboard::Selection); }
    QPoint pointOf(TextArea* area, qsizetype position) const
    {
        area->setSelection(position, position);
        return area->cursorRect().center();
    }

    // Presses on the selection and drags it to the point, dropping it there.
    void dragSelection(QPoint from, QWidget* target, QPoint to);

    TextArea* m_from = nullptr;
    TextArea* m_to = nullptr;
};

void TestTextAreaOnX11::init()
{
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    m_from = new TextArea;
    m_to = new TextArea;
    for (TextArea* area : {m_from, m_to}) {
        area->resize(400, 200);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
    }
    QGuiApplication::clipboard()->setText("on the clipboard");
    QGuiApplication::clipboard()->setText("earlier", QClipboard::Selection);
}

void TestTextAreaOnX11::cleanup()
{
    delete m_from;
    delete m_to;
}

void TestTextAreaOnX11::selectingOffersEveryByte_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("all by keys") << "keys";
    QTest::newRow("by the mouse") << "mouse";
    QTest::newRow("shift and a key") << "shift";
}

void TestTextAreaOnX11::selectingOffersEveryByte()
{
    QFETCH(QString, how);
    const Text text = TestFiles::everyByte();
    m_from->setContent(text);
    Text expected = text;
    if (how == "keys") {
        QTest::keySequence(m_from, QKeySequence::SelectAll);
    } else if (how == "mouse") {
        const QPoint start = pointOf(m_from, 0);
        const QPoint end = pointOf(m_from, 10);
        m_from->setSelection(0, 0);
        QTest::mousePress(m_from->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(m_from->viewport(), end);
        QTest::mouseRelease(m_from->viewport(), Qt::LeftButton, {}, end);
        expected = m_from->selectedContent();
        QVERIFY(!expected.isEmpty());
    } else {
        m_from->setSelection(0, 0);
        QTest::keyClick(m_from, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QTRY_VERIFY(primary() && primary()->hasFormat(TextArea::BytesMimeType));
    QCOMPARE(primary()->data(TextArea::BytesMimeType), expected);
    QVERIFY(!primary()->text().isEmpty());
    // The clipboard is another thing.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));
}

void TestTextAreaOnX11::offeringALongTextCopiesNothing()
{
    const Text text = TestFiles::randomBytes(64 * 1024 * 1024, 3);
    m_from->setContent(text);
    {
        // Too little memory for a copy of the text: selecting and copying it offer it all the same.
        MemoryLimit limit(16 << 20);
        QTest::keySequence(m_from, QKeySequence::SelectAll);
        QTest::keySequence(m_from, QKeySequence::Copy);
        QVERIFY(primary() && primary()->hasFormat(TextArea::BytesMimeType));
        // A paste while memory is short gets nothing, and the offer stands.
        QVERIFY(primary()->data(TextArea::BytesMimeType).isEmpty());
    }
    QVERIFY(primary()->data(TextArea::BytesMimeType) == text);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->data(TextArea::BytesMimeType) == text);
}

void TestTextAreaOnX11::middleClickPastesAtItsPoint()
{
    const Text text = TestFiles::everyByte();
    m_from->setContent(text);
    QTest::keySequence(m_from, QKeySequence::SelectAll);
    m_to->setContent("<>");
    QTest::mouseClick(m_to->viewport(), Qt::MiddleButton, {}, pointOf(m_to, 1));
    QCOMPARE(m_to->content(), "<" + text + ">");
    QCOMPARE(m_to->cursorPosition(), 1 + text.size());
    // One step for undo, and the clipboard is left alone.
    QTest::keySequence(m_to, QKeySequence::Undo);
    QCOMPARE(m_to->content(), Text("<>"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));
}

void TestTextAreaOnX11::textFromElsewherePastesAsTyped()
{
    QGuiApplication::clipboard()->setText(QStringLiteral(u"a\nb\u20AC\u4E2D"), QClipboard::Selection);
    m_to->setContent("<>");
    QTest::mouseClick(m_to->viewport(), Qt::MiddleButton, {}, pointOf(m_to, 2));
    QCOMPARE(m_to->content(), Text("<>a\r\nb\u20AC\u4E2D"));
}

void TestTextAreaOnX11::dragSelection(QPoint from, QWidget* target, QPoint to)
{
    // A real hand through the X server's test extension, which the drag's pointer grab
    // follows: press on the selection, move off, come to rest over the target, release.
    const QPoint start = m_from->viewport()->mapToGlobal(from);
    const QPoint end = target->mapToGlobal(to);
    QStringList steps;
    const auto moveTo = [&](QPoint point) {
        steps << "mousemove" << QString::number(point.x()) << QString::number(point.y()) << "sleep"
              << "0.2";
    };
    moveTo(start);
    steps << "mousedown"
          << "1";
    moveTo(start + QPoint(QApplication::startDragDistance() + 5, 0));
    moveTo((start + end) / 2);
    moveTo(end);
    moveTo(end + QPoint(1, 0));
    steps << "mouseup"
          << "1";
    QVERIFY(QProcess::startDetached("xdotool", steps));
}

void TestTextAreaOnX11::dragWithinMovesTheBytes()
{
    const Text text = "alpha \x01\xFF\r\n gamma";
    m_from->setContent(text);
    const QPoint from = pointOf(m_from, 7);
    const QPoint to = pointOf(m_from, text.size());
    m_from->setSelection(6, 10);
    dragSelection(from, m_from->viewport(), to);
    QTRY_COMPARE(m_from->content(), Text("alpha  gamma\x01\xFF\r\n"));
    QCOMPARE(m_from->selectedContent(), Text("\x01\xFF\r\n"));
    // One step takes the move back.
    QTest::keySequence(m_from, QKeySequence::Undo);
    QCOMPARE(m_from->content(), text);

    // A click on the selection without a drag places the caret there.
    m_from->setSelection(6, 10);
    QTest::mouseClick(m_from->viewport(), Qt::LeftButton, {}, from);
    QCOMPARE(m_from->cursorPosition(), 7);
    QVERIFY(m_from->selectedContent().isEmpty());
}

void TestTextAreaOnX11::dragOutKeepsTheBytes()
{
    // Dropped into another text area, the bytes go over exactly, and moved out they leave this one.
    m_from->setContent("keep \x80\x01\r\nmoved");
    m_to->setContent("<>");
    const QPoint from = pointOf(m_from, 7);
    m_from->setSelection(5, 14);
    dragSelection(from, m_to->viewport(), pointOf(m_to, 1));
    QTRY_COMPARE(m_to->content(), Text("<\x80\x01\r\nmoved>"));
    QTRY_COMPARE(m_from->content(), Text("keep "));

    // An editor of another kind reads them as text.
    QPlainTextEdit other;
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    m_from->setContent("keep \x80\x01\r\nmoved");
    m_from->setSelection(5, 14);
    dragSelection(from, other.viewport(), QPoint(20, 20));
    QTRY_COMPARE(other.toPlainText(), QStringLiteral(u"\u20AC\u2401\nmoved"));
    QTRY_COMPARE(m_from->content(), Text("keep "));
}

QTEST_MAIN(TestTextAreaOnX11)
#include "TestTextAreaOnX11.moc"
