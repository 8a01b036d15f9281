/*
 * Sends and receives named notifications as D-Bus signals that share one path, interface and
 * member, with the name as the sole argument. observe() subscribes once for all names and stores
 * the handler; handlePost() then matches each arriving name against the stored observers. post()
 * runs no handler itself, it only sends. Observers whose context is gone are dropped after a later
 * well-formed Post.
 */
#include "notificationcenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QThread>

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
}

NotificationCenter &NotificationCenter::distributed()
{
    // Never deleted, so no destructor runs during static teardown at exit.
    static NotificationCenter *const center = [] {
        auto *c = new NotificationCenter(QDBusConnection::sessionBus());
        // Slots run on the thread the object lives in, so a center first used on a worker thread
        // moves to the application's thread.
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
    // True means queued for sending, not yet handled by the bus; flush() waits for that.
    if (!m_connection.isConnected() || !m_connection.send(signal)) {
        qCDebug(lcNotifications) << "cannot post" << name << m_connection.lastError().message();
        return false;
    }
    return true;
}

void NotificationCenter::observe(const QString &name, QObject *context,
                                 std::function<void()> handler)
{
    if (!m_subscribed) {
        // Any sender: the service is left empty. The slot takes the whole
        // message so that signals of every signature reach it and the
        // malformed ones can be turned away there.
        m_subscribed = m_connection.connect(QString(), path, interface, member, this,
                                            SLOT(handlePost(QDBusMessage)));
        if (!m_subscribed)
            qCDebug(lcNotifications)
                << "cannot listen for notifications" << m_connection.lastError().message();
    }
    // Stored even when subscribing failed, as the next observe() tries again for all. The flag is
    // needed because QPointer is null both without a context and after its destruction.
    m_observers.push_back({name, context != nullptr, context, std::move(handler)});
}

bool NotificationCenter::flush()
{
    if (!m_connection.isConnected())
        return false;
    const QDBusMessage roundTrip = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // The daemon takes one connection's messages in order, so its reply shows the earlier ones
    // were handled. An error or 5 seconds without a reply gives false.
    return m_connection.call(roundTrip, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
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

    // Handlers may add observers or destroy contexts: walk a copy of the
    // matching entries, then drop the observers whose context is gone.
    std::vector<Observer> due;
    for (const Observer &o : m_observers) {
        if (o.name == name)
            due.push_back(o);
    }
    for (const Observer &o : due) {
        // Checked right before each call, since an earlier handler in this loop may have destroyed
        // the context.
        if (o.hasContext && !o.context)
            continue;
        o.handler();
    }
    std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && !o.context; });
}
