#include "cipher/Cipher.h"
#include "forms/batch/Multi.h"
#include "forms/main/Crypt.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/TestFiles.h"
#include "widgets/FolderList.h"
#include "widgets/KeyField.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

// Ending the program is for good, so each row runs in a process of its own.
class TestMultiEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTheMainWindowEndsTheRunAtOnce_data();
    void closingTheMainWindowEndsTheRunAtOnce();
};

void TestMultiEnding::closingTheMainWindowEndsTheRunAtOnce_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("while converting") << false;
    QTest::newRow("while the Pause box holds the run") << true;
}

void TestMultiEnding::closingTheMainWindowEndsTheRunAtOnce()
{
    QFETCH(bool, paused);
    QTemporaryDir folder;
    QList<QByteArray> texts;
    for (int i = 0; i < 4; ++i) {
        texts.append(TestFiles::randomBytes(4096, i + 1));
        TestFiles::write(folder.filePath(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt")), texts.constLast());
    }
    TestServices services;
    Crypt window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Key key("k");
    // Once the program ends, the cipher gives nothing: the expectation comes first.
    const QByteArray firstConverted = EncryptText(texts[0], key);
    window.findChild<KeyField*>(QStringLiteral("Text1"))->setContent(key);
    window.findChild<QAction*>(QStringLiteral("sMultiFilez"))->trigger();
    auto* multi = window.findChild<Multi*>();
    QVERIFY(multi);
    multi->findChild<FolderList*>(QStringLiteral("Dir1"))->setPath(folder.path());
    auto* current = multi->findChild<QLabel*>(QStringLiteral("Label3"));

    ModalAnswerer answerer;
    // Closed as the window system asks, by its close box, while the box is up.
    answerer.onNext([&](QWidget* box) {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
        // A box that kept the window from closing is answered, and the run goes on.
        if (box->isVisible()) {
            box->close();
        }
    });
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, &window, [&] {
        if (current->text() == QStringLiteral("b.txt")) {
            closer.stop();
            if (paused) {
                multi->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
            } else {
                window.close();
            }
        }
    });
    closer.start();
    multi->findChild<QPushButton*>(QStringLiteral("Command1"))->click();

    QVERIFY(ProgramEnding());
    // The file being converted when the program ended is not written, nor any after it.
    QCOMPARE(TestFiles::read(folder.filePath("a.txt")), firstConverted);
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(TestFiles::read(folder.filePath(QString(QLatin1Char('a' + i)) + QStringLiteral(".txt"))), texts[i]);
    }
    QVERIFY(answerer.boxes().isEmpty());
    QCOMPARE(current->text(), QStringLiteral("b.txt"));
}

QTEST_MAIN(TestMultiEnding)
#include "TestMultiEnding.moc"
