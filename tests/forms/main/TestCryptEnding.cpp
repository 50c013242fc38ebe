#include "core/EventPump.h"
#include "forms/main/Crypt.h"
#include "tests/support/ModalAnswerer.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QTest>
#include <QTimer>

// Ending the program is for good, so each case runs in a process of its own.
class TestCryptEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingDuringRunEndsAtOnce();
};

void TestCryptEnding::closingDuringRunEndsAtOnce()
{
    Crypt window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* key = window.findChild<KeyField*>(QStringLiteral("Text1"));
    auto* text = window.findChild<TextArea*>(QStringLiteral("Text2"));
    const Text big(64 * 1024 * 1024, 'a');
    key->setContent(Key("k"));
    text->setContent(big);
    // A modal box is open in the middle of the run when Exit is chosen from
    // under it: the box, the run and the window all end, and nothing is written.
    ModalAnswerer answerer;
    answerer.onNext([&](QWidget*) { window.findChild<QAction*>(QStringLiteral("sExit"))->trigger(); });
    QTimer::singleShot(0, &window, [&] { window.findChild<QAction*>(QStringLiteral("sDesc"))->trigger(); });
    window.findChild<QAction*>(QStringLiteral("sEncrypt"))->trigger();
    QVERIFY(ProgramEnding());
    QVERIFY(!window.isVisible());
    QCOMPARE(text->content(), big);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestCryptEnding)
#include "TestCryptEnding.moc"
