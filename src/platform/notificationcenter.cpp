#include "notificationcenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcNotifications, "velloran.platform.notifications", QtWarningMsg)

const QString NotificationCenter::path =
    QStringLiteral("/com/brannoway/DistributedNotificationCenter");
const QString NotificationCenter::interface =
    QStringLiteral("com.brannoway.DistributedNotificationCenter");
const QString NotificationCenter::member = QStringLiteral("Post");

NotificationCenter::NotificationCenter(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_delivery = new QTimer(this);
    m_delivery->setSingleShot(true);
    connect(m_delivery, &QTimer::timeout, this, &NotificationCenter::deliverPending);
}

NotificationCenter::NotificationCenter(QDBusConnection::BusType bus, QObject *parent)
    : NotificationCenter(bus == QDBusConnection::SessionBus ? QDBusConnection::sessionBus()
                                                            : QDBusConnection::systemBus(),
                         parent)
{
    m_busType = bus;
    m_watch = new QTimer(this);
    connect(m_watch, &QTimer::timeout, this, &NotificationCenter::checkConnection);
    m_watch->start(1000);
}

QDBusConnection NotificationCenter::connection() const
{
    QMutexLocker locker(&m_connectionLock);
    return m_connection;
}

void NotificationCenter::checkConnection()
{
    if (connection().isConnected())
        return;
    // Without an address libdbus would try to launch a bus of its own every
    // time: only a session that names its bus is followed.
    if (*m_busType == QDBusConnection::SessionBus &&
        !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // A connection that went away stays gone: a new one, under a new name,
    // to wherever the bus address now points. Connecting to a local socket
    // that is not there fails at once.
    const QString name = QStringLiteral("velloran-notifications-%1").arg(++m_reconnects);
    QDBusConnection fresh = QDBusConnection::connectToBus(*m_busType, name);
    if (!fresh.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    qCInfo(lcNotifications) << "the bus is back; listening again";
    {
        QMutexLocker locker(&m_connectionLock);
        std::swap(m_connection, fresh);
    }
    if (m_reconnects > 1)
        QDBusConnection::disconnectFromBus(fresh.name());
    m_subscribed = false;
    if (!m_observers.empty())
        subscribe();
    emit reconnected();
}

NotificationCenter &NotificationCenter::distributed()
{
    static NotificationCenter *const center = [] {
        auto *c = new NotificationCenter(QDBusConnection::SessionBus);
        if (auto *app = QCoreApplication::instance(); app && c->thread() != app->thread())
            c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

bool NotificationCenter::post(const QString &name)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal << name;
    const QDBusConnection bus = connection();
    if (!bus.isConnected() || !bus.send(signal)) {
        qCDebug(lcNotifications) << "cannot post" << name << bus.lastError().message();
        return false;
    }
    return true;
}

void NotificationCenter::subscribe()
{
    // Any sender: the service is left empty. The slot takes the whole
    // message so that signals of every signature reach it and the
    // malformed ones can be turned away there.
    m_subscribed =
        m_connection.connect(QString(), path, interface, member, this, SLOT(handlePost(QDBusMessage)));
    if (!m_subscribed)
        qCDebug(lcNotifications) << "cannot listen for notifications"
                                 << m_connection.lastError().message();
}

void NotificationCenter::observe(const QString &name, QObject *context,
                                 std::function<void()> handler)
{
    if (!m_subscribed)
        subscribe();
    m_observers.push_back({name, context != nullptr, context, std::move(handler)});
}

bool NotificationCenter::flush()
{
    const QDBusConnection bus = connection();
    if (!bus.isConnected())
        return false;
    const QDBusMessage roundTrip = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    return bus.call(roundTrip, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

void NotificationCenter::handlePost(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 1 || arguments.first().metaType().id() != QMetaType::QString) {
        qCDebug(lcNotifications) << "ignoring a Post with signature" << message.signature()
                                 << "from" << message.service();
        return;
    }
    const QString name = arguments.first().toString();
    // Only a name someone observes waits, so the queue stays as short as
    // the list of observed names.
    if (m_pending.contains(name) ||
        std::none_of(m_observers.begin(), m_observers.end(),
                     [&name](const Observer &o) { return o.name == name; }))
        return;
    m_pending.append(name);
    if (m_delivery->isActive())
        return;
    const qint64 since = m_lastDelivery.isValid() ? m_lastDelivery.elapsed() : coalesceMs;
    m_delivery->start(int(std::max<qint64>(0, coalesceMs - since)));
}

void NotificationCenter::deliverPending()
{
    m_lastDelivery.start();
    const QStringList names = std::exchange(m_pending, {});
    for (const QString &name : names)
        deliver(name);
}

void NotificationCenter::deliver(const QString &name)
{
    // Handlers may add observers or destroy contexts: walk a copy of the
    // matching entries, then drop the observers whose context is gone.
    std::vector<Observer> due;
    for (const Observer &o : m_observers) {
        if (o.name == name)
            due.push_back(o);
    }
    for (const Observer &o : due) {
        if (o.hasContext && !o.context)
            continue;
        o.handler();
    }
    std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && !o.context; });
}
