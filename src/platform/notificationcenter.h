#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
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
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static const QString path;
    static const QString interface;
    static const QString member;

    explicit NotificationCenter(const QDBusConnection &connection, QObject *parent = nullptr);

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

private Q_SLOTS:
    void handlePost(const QDBusMessage &message);

private:
    struct Observer {
        QString name;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> handler;
    };

    QDBusConnection m_connection;
    std::vector<Observer> m_observers;
    bool m_subscribed = false;
};
