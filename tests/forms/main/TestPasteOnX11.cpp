#include "forms/main/Crypt.h"
#include "tests/support/MainWindow.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

namespace {

// The state letter of a process: 'T' while it is stopped.
char stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    // The state follows the name, which is in parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state > 1 && state < line.size() ? line[state] : '?';
}

// Counts the releases of V that reach a widget: the paste that its press
// began has ended by then, whatever it did.
class ReleasesOfV : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_V;
        return false;
    }
};

} // namespace

// Pasting from another program on a real X server, whose clipboard may hold
// nothing or hang: a paste that yields nothing leaves the field as it was.
class TestPasteOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_main.open(); }
    void cleanup();

    void pasteThatYieldsNothingChangesNothing_data();
    void pasteThatYieldsNothingChangesNothing();

private:
    MainWindow m_main;
    QProcess m_owner;
};

void TestPasteOnX11::cleanup()
{
    m_owner.kill();
    m_owner.waitForFinished();
    m_main.close();
}

void TestPasteOnX11::pasteThatYieldsNothingChangesNothing_data()
{
    QTest::addColumn<bool>("keyField");
    QTest::addColumn<QByteArray>("owner");
    for (const bool keyField : {false, true}) {
        const char* field = keyField ? "key field" : "text area";
        // The owner's text replaces the selection: pastes reach the owner.
        QTest::addRow("%s, text", field) << keyField << QByteArray("text");
        QTest::addRow("%s, empty text", field) << keyField << QByteArray("empty");
        QTest::addRow("%s, owner that hangs", field) << keyField << QByteArray("stuck");
    }
}

void TestPasteOnX11::pasteThatYieldsNothingChangesNothing()
{
    QFETCH(bool, keyField);
    QFETCH(QByteArray, owner);
    m_owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_owner.start(CLIPBOARD_OWNER, {QString::fromLatin1(owner)});
    QVERIFY(m_owner.waitForReadyRead(10000));
    QCOMPARE(m_owner.readAllStandardOutput(), QByteArray("owner\n"));
    QWidget* field = keyField ? static_cast<QWidget*>(m_main.key) : m_main.text;
    if (keyField) {
        m_main.key->setContent("a selected z");
        m_main.key->setSelection(2, 10);
    } else {
        m_main.text->setContent("a selected z");
        m_main.text->setSelection(2, 10);
    }
    QApplication::setActiveWindow(m_main.window);
    QVERIFY(QTest::qWaitForWindowActive(m_main.window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    ReleasesOfV releases;
    field->installEventFilter(&releases);

    // Real keys: an owner refuses a request older than its taking the clipboard,
    // and only a real event gives the request its time. Qt waits some seconds
    // for an owner that does not answer, and then has nothing.
    QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+v"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(releases.count > 0, 30000);
    const bool pasted = owner == "text";
    QCOMPARE(keyField ? m_main.key->content() : m_main.text->content(),
             pasted ? QByteArray("a pasted z") : QByteArray("a selected z"));
    // Nothing else changed either: the selection stands and there is nothing to
    // undo. A paste over part of the hidden key keeps nothing of that part to undo.
    QCOMPARE(keyField ? m_main.key->selectedContent() : m_main.text->selectedContent(),
             pasted ? QByteArray() : QByteArray("selected"));
    QCOMPARE(keyField ? m_main.key->isUndoAvailable() : m_main.text->isUndoAvailable(), pasted && !keyField);
    if (owner == "stuck") {
        QCOMPARE(stateOf(m_owner.processId()), 'T');
    }
}

QTEST_MAIN(TestPasteOnX11)
#include "TestPasteOnX11.moc"
