/*
 * Puts an object between the accessibility bus and Qt's bridge, and sends property change signals
 * over the same connection. AccessibleBus::watch() installs a Watcher, whose timer runs
 * guardBridge() once accessibility is on; that swaps a Guard in at the bridge's path. From then on
 * a request reaches Guard::handleMessage() first, which answers it through the object's
 * AccessibleRanges or hands it to the bridge. The reply structures must be registered with QtDBus
 * before a reply carries them, which watch() does before it installs the observer.
 */
#include "textarea/AccessibleBus.h"

#include "textarea/AccessibleEditor.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

// An object on the bus as AT-SPI names one: its connection and its path.
struct AccessibleBusReference
{
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(AccessibleBusReference)

QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleBusReference& reference)
{
    argument.beginStructure();
    // The order sets the D-Bus signature, (so), and operator>> must read in the same order.
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleBusReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// A run of characters as AT-SPI's text ranges tell it.
struct AccessibleBusRange
{
    int start = 0;
    int end = 0;
    QString text;
    QDBusVariant data;
};
Q_DECLARE_METATYPE(AccessibleBusRange)

QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleBusRange& range)
{
    argument.beginStructure();
    // Goes out as (iisv), and a list of ranges as a(iisv).
    argument << range.start << range.end << range.text << range.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleBusRange& range)
{
    argument.beginStructure();
    argument >> range.start >> range.end >> range.text >> range.data;
    argument.endStructure();
    return argument;
}

namespace {

// The connection that Qt's bridge opens to the accessibility bus, and where its objects live.
QString busName()
{
    return QStringLiteral("a11y");
}
QString objectsPath()
{
    return QStringLiteral("/org/a11y/atspi/accessible");
}

// AT-SPI's coordinate types.
enum CoordinateType : uint { Screen = 0, Window = 1, Parent = 2 };

// Climbs the parents to the nearest dialog or window, or else to the object directly beneath the
// application. An accessible that is itself a window is returned as it is; the result is null if
// the parents run out first.
QAccessibleInterface* windowOf(QAccessibleInterface* accessible)
{
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    while (accessible && accessible->role() != QAccessible::Dialog && accessible->role() != QAccessible::Window
           && accessible->parent() != application) {
        accessible = accessible->parent();
    }
    return accessible;
}

// Passes every request on to Qt's bridge but those that the editors answer themselves.
class Guard : public QDBusVirtualObject
{
public:
    explicit Guard(QDBusVirtualObject* bridge)
        : m_bridge(bridge)
    { }

    QString introspect(const QString& path) const override { return m_bridge ? m_bridge->introspect(path) : QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The last part of the path is the object's id: a path ending in /accessible/25 gives 25.
        // One that is no number, such as /root, gives 0 and goes to the bridge.
        const QAccessible::Id id = message.path().section(QLatin1Char('/'), -1).toUInt();
        QAccessibleInterface* accessible = id ? QAccessible::accessibleInterface(id) : nullptr;
        auto* ranges = dynamic_cast<AccessibleRanges*>(accessible);
        // A null accessible leaves ranges null too, so testing ranges first keeps isValid() from
        // being called on null.
        if (ranges && accessible->isValid() && answer(accessible, ranges, message, connection)) {
            return true;
        }
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    static bool answer(QAccessibleInterface* accessible,
                       AccessibleRanges* own,
                       const QDBusMessage& message,
                       const QDBusConnection& connection)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.a11y.atspi.Text") && member == QLatin1String("GetRangeExtents")
            && arguments.size() == 3) {
            QRect rect = own->rangeRect(arguments.at(0).toInt(), arguments.at(1).toInt());
            const uint type = arguments.at(2).toUInt();
            // Screen, like an unknown type, leaves origin null, so the box stays in screen
            // coordinates, as rangeRect() gives it.
            QAccessibleInterface* origin = type == Window ? windowOf(accessible)
                : type == Parent                          ? accessible->parent()
                                                          : nullptr;
            // An empty answer must not be shifted by the origin, or it would look like a real
            // place in the window.
            if (rect.isNull()) {
                rect = QRect(-1, -1, 0, 0);
            } else if (origin) {
                // From screen to window or parent: a box at x 500 in a window at x 400 is told as
                // x 100.
                rect.translate(-origin->rect().topLeft());
            }
            connection.send(message.createReply(QList<QVariant>{rect.x(), rect.y(), rect.width(), rect.height()}));
            return true;
        }
        if (message.interface() == QLatin1String("org.a11y.atspi.Text") && member == QLatin1String("GetBoundedRanges")
            && arguments.size() == 7) {
            const uint type = arguments.at(4).toUInt();
            QAccessibleInterface* origin = type == Window ? windowOf(accessible)
                : type == Parent                          ? accessible->parent()
                                                          : nullptr;
            QRect rect(
                arguments.at(0).toInt(), arguments.at(1).toInt(), arguments.at(2).toInt(), arguments.at(3).toInt());
            if (origin) {
                // The opposite shift to that of GetRangeExtents, since spansIn() takes screen
                // coordinates: x 100 in a window at x 400 becomes 500.
                rect.translate(origin->rect().topLeft());
            }
            QList<AccessibleBusRange> ranges;
            for (const AccessibleSpan& span : own->spansIn(rect, arguments.at(5).toUInt(), arguments.at(6).toUInt())) {
                // Spans hold qsizetype, but the bus takes 32-bit integers, so larger offsets are
                // held at int's maximum.
                const int start = AccessibleOffset(span.start);
                const int end = AccessibleOffset(span.end);
                ranges.append({start, end, accessible->textInterface()->text(start, end), QDBusVariant(QString())});
            }
            connection.send(message.createReply(QVariant::fromValue(ranges)));
            return true;
        }
        if (message.interface() == QLatin1String("org.a11y.atspi.EditableText")
            && (member == QLatin1String("CutText") || member == QLatin1String("CopyText")) && arguments.size() == 2) {
            if (member == QLatin1String("CutText")) {
                own->cutRange(arguments.at(0).toInt(), arguments.at(1).toInt());
            } else {
                own->copyRange(arguments.at(0).toInt(), arguments.at(1).toInt());
            }
            connection.send(message.createReply(true));
            return true;
        }
        // Nothing has been sent at this point, so handleMessage() can still pass the message on. A
        // known member with another number of arguments ends here too.
        return false;
    }

    // Turns null when the bridge is destroyed, which introspect() and handleMessage() test for.
    QPointer<QDBusVirtualObject> m_bridge;
};

// May run any number of times: it returns early when the connection is down, when no virtual
// object is registered yet, or when a Guard already holds the path.
void guardBridge()
{
    // Looks up an existing connection by its name and opens none.
    QDBusConnection bus(busName());
    auto* bridge = dynamic_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(objectsPath()));
    if (!bus.isConnected() || !bridge || dynamic_cast<Guard*>(bridge)) {
        return;
    }
    auto* guard = new Guard(bridge);
    // The bridge owns the guard, so the guard goes when the bridge does.
    guard->setParent(bridge);
    // The path has to be free first, as registering on an occupied one fails.
    bus.unregisterObject(objectsPath());
    // SubPath brings in requests for every path beneath this one, where the single objects are
    // addressed.
    if (!bus.registerVirtualObject(objectsPath(), guard, QDBusConnection::SubPath)) {
        delete guard;
        // Puts the bridge back, so that a failed swap leaves accessibility working as before.
        bus.registerVirtualObject(objectsPath(), bridge, QDBusConnection::SubPath);
    }
}

// Qt's bridge registers its objects just after accessibility comes on.
class Watcher : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active) {
            // A zero timer waits for the event loop to come round; called directly, guardBridge()
            // could find no object at the path and give up.
            QTimer::singleShot(0, qApp, guardBridge);
        }
    }
};

} // namespace

void AccessibleBus::watch()
{
    // Static, because Qt keeps the bare pointer after watch() returns.
    static Watcher watcher;
    // Initialised once, so further calls to watch() neither register the types nor install the
    // observer again.
    static const bool watching = [] {
        qDBusRegisterMetaType<AccessibleBusReference>();
        qDBusRegisterMetaType<AccessibleBusRange>();
        qDBusRegisterMetaType<QList<AccessibleBusRange>>();
        QAccessible::installActivationObserver(&watcher);
        return true;
    }();
    Q_UNUSED(watching);
    // The observer hears of later changes alone; this call covers accessibility that was already
    // on.
    watcher.accessibilityActiveChanged(QAccessible::isActive());
}

void AccessibleBus::tellPropertyChange(QAccessibleInterface* accessible, const QString& property, const QVariant& value)
{
    QDBusConnection bus(busName());
    if (!accessible || !QAccessible::isActive() || !bus.isConnected()) {
        return;
    }
    // The same form of path that Guard::handleMessage() takes the id from.
    const QString path = objectsPath() + QLatin1Char('/') + QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    const AccessibleBusReference application{bus.baseService(),
                                             QDBusObjectPath(objectsPath() + QStringLiteral("/root"))};
    // Goes out as siiv(so): the property's name, two integers, the value and the application.
    // Without the QDBusVariant the value would be sent under its own type instead of as a variant.
    signal.setArguments({property, 0, 0, QVariant::fromValue(QDBusVariant(value)), QVariant::fromValue(application)});
    bus.send(signal);
}
