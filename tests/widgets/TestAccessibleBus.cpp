// The key field and the text area as a screen reader meets them: through the
// accessibility bus, by the requests and signals of AT-SPI, from a connection of
// the test's own to the bus that the program's Qt bridge serves.
#include "tests/support/Accessible.h"
#include "textarea/TextArea.h"
#include "widgets/KeyField.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTest>
#include <QVBoxLayout>
#include <limits>

namespace {

const QString TextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString EditableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");

} // namespace

// The object signals that the reader hears.
class Reader : public QObject
{
    Q_OBJECT

public:
    struct Signal
    {
        QString member;
        QString kind;
        QVariant value;
    };
    QList<Signal> heard;

public Q_SLOTS:
    void hear(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() >= 4) {
            heard.append(
                {message.member(), arguments.at(0).toString(), qvariant_cast<QDBusVariant>(arguments.at(3)).variant()});
        }
    }
};

class TestAccessibleBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rangeExtentsAnswerAtOnce_data();
    void rangeExtentsAnswerAtOnce();
    void boundedRangesAnswerAtOnce();
    void cutOfAMaskedKeyTakesNothing();
    void maskedKeyIsHeardAsItsMaskAndItsRoleFollowsTheToggle();

private:
    QString pathOf(QWidget* widget) const
    {
        return QStringLiteral("/org/a11y/atspi/accessible/")
            + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
    }
    // Asks as a reader does, while the program's own loop goes on answering.
    QDBusMessage
    ask(QWidget* widget, const QString& interface, const QString& member, const QList<QVariant>& arguments);

    QDBusConnection m_bus{QString()};
    QWidget m_window;
    KeyField* m_key = nullptr;
    TextArea* m_text = nullptr;
    Reader m_reader;
};

void TestAccessibleBus::initTestCase()
{
    // As a screen reader asks for accessibility; Qt's bridge comes up once it hears of it.
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                         QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Set"));
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
           << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage enabled = QDBusConnection::sessionBus().call(enable);
    QVERIFY2(enabled.type() == QDBusMessage::ReplyMessage, qPrintable(enabled.errorMessage()));
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
    const QDBusReply<QString> address
        = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                                            QStringLiteral("/org/a11y/bus"),
                                                                            QStringLiteral("org.a11y.Bus"),
                                                                            QStringLiteral("GetAddress")));
    QVERIFY2(address.isValid(), qPrintable(address.error().message()));
    m_bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("reader"));
    QVERIFY(m_bus.isConnected());

    auto* layout = new QVBoxLayout(&m_window);
    m_key = new KeyField;
    m_text = new TextArea;
    layout->addWidget(m_key);
    layout->addWidget(m_text);
    m_window.resize(400, 300);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    // The signals of the text events, as a screen reader listens for them.
    QVERIFY(m_bus.connect(QString(),
                          pathOf(m_key),
                          QStringLiteral("org.a11y.atspi.Event.Object"),
                          QString(),
                          &m_reader,
                          SLOT(hear(QDBusMessage))));
    const QDBusMessage registered
        = m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("/org/a11y/atspi/registry"),
                                                    QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("RegisterEvent"))
                     << QStringLiteral("object:"));
    QVERIFY2(registered.type() == QDBusMessage::ReplyMessage, qPrintable(registered.errorMessage()));
}

QDBusMessage TestAccessibleBus::ask(QWidget* widget,
                                    const QString& interface,
                                    const QString& member,
                                    const QList<QVariant>& arguments)
{
    // The program's own connection to the bus, which Qt's bridge names so.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QDBusConnection(QStringLiteral("a11y")).baseService(), pathOf(widget), interface, member);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, 60000));
    // Qt's own answer spins the program's loop for good; a slow one takes seconds.
    const Watchdog watchdog(qPrintable(member), 60);
    while (!watcher.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return watcher.reply();
}

void TestAccessibleBus::rangeExtentsAnswerAtOnce_data()
{
    QTest::addColumn<bool>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("key field, to the largest offset") << true << 0 << std::numeric_limits<int>::max();
    QTest::newRow("key field, to the one before") << true << 0 << std::numeric_limits<int>::max() - 1;
    QTest::newRow("text area, from before the start") << false << -5 << std::numeric_limits<int>::max();
    QTest::newRow("text area, to the one before") << false << 0 << std::numeric_limits<int>::max() - 1;
}

void TestAccessibleBus::rangeExtentsAnswerAtOnce()
{
    QFETCH(bool, key);
    QFETCH(int, start);
    QFETCH(int, end);
    m_key->setContent(QByteArray(100000, 'k'));
    m_text->setContent(QByteArray("a line of some words\r\n").repeated(10000));
    QWidget* field = key ? static_cast<QWidget*>(m_key) : m_text;
    const QDBusMessage reply = ask(field, TextInterface, QStringLiteral("GetRangeExtents"), {start, end, 0u});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    const QList<QVariant> box = reply.arguments();
    QCOMPARE(box.size(), 4);
    const QRect range(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
    QVERIFY(!range.isEmpty());
    QVERIFY(QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(range));
}

void TestAccessibleBus::boundedRangesAnswerAtOnce()
{
    m_text->setContent(QByteArray("a line of some words\r\n").repeated(10000));
    const int huge = std::numeric_limits<int>::max() / 2;
    const QDBusMessage reply = ask(
        m_text, TextInterface, QStringLiteral("GetBoundedRanges"), {-huge, -huge, 2 * huge, 2 * huge, 0u, 0u, 0u});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

void TestAccessibleBus::cutOfAMaskedKeyTakesNothing()
{
    m_key->setRevealed(false);
    m_key->setContent("secret");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const QString& member : {QStringLiteral("CutText"), QStringLiteral("CopyText")}) {
        const QDBusMessage reply = ask(m_key, EditableTextInterface, member, {0, 6});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    QCOMPARE(m_key->content(), QByteArray("secret"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestAccessibleBus::maskedKeyIsHeardAsItsMaskAndItsRoleFollowsTheToggle()
{
    m_key->setRevealed(false);
    m_key->setContent("");
    m_key->setFocus();
    QTRY_VERIFY(m_key->hasFocus());
    const QDBusMessage role = ask(m_key, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"), {});
    QCOMPARE(role.arguments().value(0).toUInt(), 40u);
    m_reader.heard.clear();
    // An input method may hold the keys for a while, as the user would wait for them to show.
    QTest::keyClicks(m_key, "ab");
    QTRY_COMPARE(m_key->content(), QByteArray("ab"));
    m_key->setRevealed(true);
    QTest::keyClicks(m_key, "cd");
    QTRY_COMPARE(m_key->content(), QByteArray("abcd"));
    m_key->setRevealed(false);
    QTest::keyClicks(m_key, "ef");
    QTest::keyClick(m_key, Qt::Key_Backspace);
    QTRY_COMPARE(m_key->content(), QByteArray("abcde"));
    const auto heard = [this](const QString& kind) {
        QStringList values;
        for (const Reader::Signal& signal : m_reader.heard) {
            // Qt's own property signals carry the object, not the value, and say nothing.
            if (signal.kind == kind && signal.value.metaType() != QMetaType::fromType<QDBusArgument>()) {
                values.append(signal.value.toString());
            }
        }
        return values;
    };
    const QString dot(1, m_key->maskCharacter());
    QTRY_COMPARE(heard(QStringLiteral("delete")), QStringList{dot});
    QCOMPARE(heard(QStringLiteral("insert")), (QStringList{dot, dot, "c", "d", dot, dot}));
    // The toggle tells the new role and the description that says what it did.
    QCOMPARE(heard(QStringLiteral("accessible-role")), (QStringList{"61", "40"}));
    QCOMPARE(heard(QStringLiteral("accessible-description")),
             (QStringList{m_key->accessibleDescription().replace("hidden; Ctrl+H shows", "shown; Ctrl+H hides"),
                          m_key->accessibleDescription()}));
}

QTEST_MAIN(TestAccessibleBus)
#include "TestAccessibleBus.moc"
