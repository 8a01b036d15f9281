#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QDBusMessage;

// The distributed notification center: named notifications without data that
// any program of the user posts and observes.
//
// On the wire a notification is a D-Bus signal on the session bus, sent to no
// destination:
//
//     path       /com/brannoway/DistributedNotificationCenter
//     interface  com.brannoway.DistributedNotificationCenter
//     member     Post
//     arguments  one string: the notification name
//
// Observers hear every sender, this process included. A Post signal with any
// other arguments is ignored.
//
// Deliveries are coalesced: a name posted again before its observers have
// run runs them once, and deliveries follow each other at least
// `coalesceMs` apart, so a flood of posts costs a few calls a second. Names
// are delivered in the order they first arrived.
//
// The center follows its bus going away: while the connection is down it
// tries every second to connect again (to the same bus type), listens again
// and says so with `reconnected()`, since what was posted meanwhile is lost.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static const QString path;
    static const QString interface;
    static const QString member;

    static constexpr int coalesceMs = 50;

    explicit NotificationCenter(const QDBusConnection &connection, QObject *parent = nullptr);
    // A center that connects to `bus` again after it went away.
    explicit NotificationCenter(QDBusConnection::BusType bus, QObject *parent = nullptr);

    // The process-wide center on the session bus. Created on first use, it
    // lives until the process ends and delivers on the main thread.
    static NotificationCenter &distributed();

    // Sends without waiting. False when the bus is not reachable.
    bool post(const QString &name);

    // Calls `handler` on this object's thread for every `name` posted from
    // now on. The observer ends when `context` is destroyed; with no context it
    // lasts as long as the center.
    void observe(const QString &name, QObject *context, std::function<void()> handler);

    // Blocks until the bus has handled everything this center sent before (a
    // round trip to the bus daemon), so a short-lived program can exit after
    // posting and a new observer is sure to be registered. False when the bus
    // is not reachable.
    bool flush();

    // The connection in use now. Any thread.
    QDBusConnection connection() const;

Q_SIGNALS:
    // The bus came back after it went away: observers may have missed posts.
    void reconnected();

private Q_SLOTS:
    void handlePost(const QDBusMessage &message);

private:
    void subscribe();
    void deliverPending();
    void deliver(const QString &name);
    void checkConnection();

    struct Observer {
        QString name;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> handler;
    };

    mutable QMutex m_connectionLock; // m_connection is replaced on the center's thread
    QDBusConnection m_connection;
    std::optional<QDBusConnection::BusType> m_busType; // set: reconnects
    int m_reconnects = 0;
    QTimer *m_watch = nullptr;
    std::vector<Observer> m_observers;
    bool m_subscribed = false;
    QStringList m_pending; // names due, in the order they first came
    QTimer *m_delivery = nullptr;
    QElapsedTimer m_lastDelivery;
};
