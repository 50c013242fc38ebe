/*
 * Tests a KeyField against a real X server: what selecting text offers as the primary selection,
 * what a middle click pastes, and how dead keys compose. main prepares the input method, the
 * locale and the keyboard layout before it creates the application, and the tests rely on that.
 * Each one gets a new window from init, with the field focused. Mouse clicks and shortcuts are
 * mostly simulated inside Qt, but the dead keys go through the server, and their effect has to be
 * waited for.
 */
#include "core/ByteCodec.h"
#include "widgets/KeyField.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Keys as the X server sends them, through the input method, to the focused window.
bool pressOnTheServer(const QStringList& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
    // False when the program can't be started, takes over ten seconds or reports an error. The
    // wait doesn't run the application's event loop, so the keys reach the field later, once the
    // caller processes events.
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

} // namespace

// The key field with the X11 primary selection and the input method's composition.
class TestKeyFieldOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void selectingOffersTheKeyOnlyWhileShown_data();
    void selectingOffersTheKeyOnlyWhileShown();
    void middleClickPastesAlsoIntoAMaskedKey_data();
    void middleClickPastesAlsoIntoAMaskedKey();
    void deadKeyComposesAfterRevealing_data();
    void deadKeyComposesAfterRevealing();

private:
    QWidget* m_window = nullptr;
    KeyField* m_field = nullptr;
};

void TestKeyFieldOnX11::init()
{
    // The primary selection is not there on each platform, and without it these tests have nothing
    // to check.
    QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_field = new KeyField;
    layout->addWidget(m_field);
    layout->addWidget(new QLineEdit);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_field->setFocus();
    QTRY_VERIFY(m_field->hasFocus());
}

void TestKeyFieldOnX11::cleanup()
{
    // The layout made the field and the line edit children of the window, so they are deleted
    // along with it.
    delete m_window;
}

void TestKeyFieldOnX11::selectingOffersTheKeyOnlyWhileShown_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::newRow("masked") << false;
    QTest::newRow("shown") << true;
}

void TestKeyFieldOnX11::selectingOffersTheKeyOnlyWhileShown()
{
    QFETCH(bool, revealed);
    // Planted first, so that the masked run can tell that the selection was never replaced.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"), QClipboard::Selection);
    m_field->setRevealed(revealed);
    m_field->setContent("secret\r\x01\xFF");
    // By keys, by a double click and by dragging over it, as a password line edit
    // offers nothing while the key is masked.
    QTest::keyClick(m_field, Qt::Key_Home, Qt::ShiftModifier);
    const QPoint middle(m_field->width() / 4, m_field->height() / 2);
    QTest::mouseDClick(m_field, Qt::LeftButton, {}, middle);
    // Drags from the left edge to a quarter of the width, so what is selected is a beginning of
    // the key. How many characters that takes depends on the font, hence the startsWith below.
    QTest::mousePress(m_field, Qt::LeftButton, {}, QPoint(2, middle.y()));
    QTest::mouseMove(m_field, middle);
    QTest::mouseRelease(m_field, Qt::LeftButton, {}, middle);
    const QMimeData* primary = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (revealed) {
        // The mime data is fetched again at each try, since a pointer from before may be invalid
        // once the selection changes hands.
        QTRY_VERIFY(
            QGuiApplication::clipboard()->mimeData(QClipboard::Selection)->hasFormat("application/x-scrivlock-bytes"));
        QVERIFY(m_field->content().startsWith(
            QGuiApplication::clipboard()->mimeData(QClipboard::Selection)->data("application/x-scrivlock-bytes")));
        // Hidden again, the key is no longer on offer to other programs.
        QTest::keyClick(m_field, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(!m_field->isRevealed());
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsSelection());
        QVERIFY(
            !QGuiApplication::clipboard()->mimeData(QClipboard::Selection)->hasFormat("application/x-scrivlock-bytes"));
        QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection).isEmpty());
    } else {
        QCOMPARE(primary->text(), QStringLiteral("earlier"));
    }
}

void TestKeyFieldOnX11::middleClickPastesAlsoIntoAMaskedKey_data()
{
    QTest::addColumn<bool>("revealed");
    QTest::newRow("masked") << false;
    QTest::newRow("shown") << true;
}

void TestKeyFieldOnX11::middleClickPastesAlsoIntoAMaskedKey()
{
    QFETCH(bool, revealed);
    m_field->setRevealed(revealed);
    // Differs from the primary selection, so the result shows which of the two was pasted.
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    QGuiApplication::clipboard()->setText(QStringLiteral(u"mid\u00E9"), QClipboard::Selection);
    m_field->setContent("<>");
    // The caret is put between the two characters just to learn, through the input method query,
    // which point of the field lies there.
    m_field->setSelection(1, 1);
    QInputMethodQueryEvent caret(Qt::ImCursorRectangle);
    QApplication::sendEvent(m_field, &caret);
    const QPoint between = caret.value(Qt::ImCursorRectangle).toRect().center();
    // Moves the caret away again, so the text can land between the brackets only if the click
    // itself sets the place.
    m_field->setSelection(0, 0);
    QTest::mouseClick(m_field, Qt::MiddleButton, {}, between);
    QCOMPARE(m_field->content(), Key("<mid\xE9>"));
    QCOMPARE(m_field->cursorPosition(), 5);
    // One step for undo, and the clipboard is left alone.
    QTest::keySequence(m_field, QKeySequence::Undo);
    QCOMPARE(m_field->content(), Key("<>"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));
}

void TestKeyFieldOnX11::deadKeyComposesAfterRevealing_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("revealed, then composed") << QStringList{"ctrl+h", "dead_acute", "e"} << QByteArray("\xE9");
    QTest::newRow("composed while masked") << QStringList{"dead_acute", "e"} << QByteArray("\xE9");
    // The second Ctrl+H masks the key again, so this composes in a field that has been through
    // both changes.
    QTest::newRow("revealed twice") << QStringList{"ctrl+h", "ctrl+h", "dead_diaeresis", "u"} << QByteArray("\xFC");
}

void TestKeyFieldOnX11::deadKeyComposesAfterRevealing()
{
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, key);
    // The plain x behind the composed letter shows that typing goes on normally after it:
    // dead_acute, e, x must give E9 and x, two bytes.
    QVERIFY(pressOnTheServer(keys + QStringList{"x"}));
    QTRY_COMPARE(m_field->content(), key + "x");
}

int main(int argc, char** argv)
{
    // Dead keys compose as in any desktop's input method: xkb's compose tables for a UTF-8 locale.
    qputenv("QT_IM_MODULE", "compose");
    qputenv("LC_CTYPE", "en_US.UTF-8");
    // A layout with dead keys, on the test's own X server (setxkbmap comes with Xvfb).
    if (QProcess::execute(
            QStringLiteral("setxkbmap"),
            {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("intl")})
        != 0) {
        return 1;
    }
    QApplication app(argc, argv);
    TestKeyFieldOnX11 test;
    // The number of failed tests becomes the exit status, with 0 for success.
    return QTest::qExec(&test, argc, argv);
}

#include "TestKeyFieldOnX11.moc"
