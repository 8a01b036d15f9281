/*
 * Plays the portal's part on the test's bus through one virtual object, so that a program can open
 * a shortcut session, bind shortcuts and receive presses without a desktop. A call enters
 * handleMessage, which replies with a request path at once and sends the result as a signal a
 * moment later. The session path made by CreateSession is kept, and press names it in its signal.
 * The public fields steer the answers, so a test sets them before the call they are to affect.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

// A desktop portal with the GlobalShortcuts interface on its own connection
// to the test's private bus, answering the way xdg-desktop-portal does: each
// call returns a request path and its Response follows as a signal on that
// path. `bind` says which of the asked shortcuts it binds (the user may
// decline some); `press` stands for the user pressing a bound trigger.
struct PortalEntry {
    // The shortcut's id pairs what was asked with what was granted.
    QString id;
    // Holds `description` and `preferred_trigger` in a request, and `trigger_description` in the
    // entries sent back.
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalEntry)

inline QDBusArgument &operator<<(QDBusArgument &argument, const PortalEntry &entry)
{
    // On the bus an entry is the structure (sa{sv}); the reading operator below has to take the
    // fields in this same order.
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, PortalEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

class FakePortal final : public QDBusVirtualObject
{
public:
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString shortcutsInterface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // An id not listed here is left out of the granted shortcuts, but is still noted in `asked`.
    QStringList bind{QStringLiteral("lock"), QStringLiteral("reframe")};
    // Goes out as the response code of CreateSession alone; BindShortcuts answers 0.
    uint sessionResponse = 0; // 1: the user cancelled
    bool answer = true;       // false: requests get no Response at all
    // What BindShortcuts asked for: "id|description|preferred trigger".
    QStringList asked;
    // Empty until the first CreateSession and overwritten by each later one, so press without
    // `onSession` needs a session to have been created.
    QString session;

    // The connection name counts for the whole process: a second portal alive at the same time
    // would get this same connection, and the first destructor would end it by name.
    explicit FakePortal(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("fakeportal")))
    {
        // Both types have to be known to QtDBus before an entry is read or sent: the list for the
        // value of `shortcuts`, the entry for its elements.
        qDBusRegisterMetaType<PortalEntry>();
        qDBusRegisterMetaType<QList<PortalEntry>>();
    }
    ~FakePortal() override { QDBusConnection::disconnectFromBus(QStringLiteral("fakeportal")); }

    bool start()
    {
        // The object comes before the name, so that a client that sees the service appear already
        // finds something answering at its path.
        return m_bus.registerVirtualObject(portalPath, this) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void press(const QString &shortcutId, const QString &onSession = {})
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
        // The arguments are session, shortcut id, timestamp and options. Neither `bind` nor an
        // earlier BindShortcuts is consulted, and `onSession` lets a test send a press that
        // belongs to a different session.
        signal << QVariant::fromValue(QDBusObjectPath(onSession.isEmpty() ? session : onSession))
               << shortcutId << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get")) {
            // Whatever the property's name, it reads as 1 on the shortcuts interface; a Get for
            // another interface is left unhandled.
            if (message.arguments().value(0).toString() != shortcutsInterface)
                return false;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != shortcutsInterface)
            return false;
        const QList<QVariant> args = message.arguments();
        QVariantMap results;
        uint code = 0;
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // For the sender :1.42 and the token t1 the path ends in /session/1_42/t1.
            session = portalPath + QStringLiteral("/session/") + sender(message) + u'/' +
                      options.value(QStringLiteral("session_handle_token")).toString();
            // The handle travels as a plain string here, while press sends the same path as an
            // object path.
            results.insert(QStringLiteral("session_handle"), session);
            code = sessionResponse;
        } else if (member == QLatin1String("BindShortcuts")) {
            QList<PortalEntry> requested;
            // A nested list of structures arrives still marshalled, so it is streamed out of its
            // QDBusArgument instead of being cast from the variant.
            args.value(1).value<QDBusArgument>() >> requested;
            QList<PortalEntry> granted;
            for (const PortalEntry &e : requested) {
                const QString trigger =
                    e.properties.value(QStringLiteral("preferred_trigger")).toString();
                asked << e.id + u'|' +
                             e.properties.value(QStringLiteral("description")).toString() + u'|' +
                             trigger;
                if (bind.contains(e.id))
                    granted << PortalEntry{e.id,
                                           {{QStringLiteral("trigger_description"), trigger}}};
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(granted));
        } else {
            return false;
        }
        // The options are the last argument of both calls; for CreateSession they are also the
        // first.
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        const QString request = portalPath + QStringLiteral("/request/") + sender(message) + u'/' +
                                options.value(QStringLiteral("handle_token")).toString();
        // The client can work out this path from its own bus name and its token, and so listen for
        // the Response before it makes the call.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (answer) {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            response << code << results;
            QDBusConnection bus = connection;
            // The delay lets the method reply go out first. The lambda holds its own copies of
            // connection and message, since both locals are gone when the timer fires, and the
            // test's event loop must be running for that.
            QTimer::singleShot(10, [bus, response]() mutable { bus.send(response); });
        }
        return true;
    }

private:
    static QString sender(const QDBusMessage &message)
    {
        // A bus name such as :1.42 becomes 1_42, because an object path element may hold only
        // letters, digits and underscores.
        QString s = message.service().mid(1);
        s.replace(u'.', u'_');
        return s;
    }

    QDBusConnection m_bus;
};
