// Posts one notification as fast as asked for a while, from one connection:
//
//   bench_notificationflood NAME RATE_PER_SECOND SECONDS
//
// Prints how many posts went out. Used by run_bench_notificationflood.sh.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four, because the program's own name is counted as the first argument.
    if (args.size() != 4) {
        std::fputs("usage: bench_notificationflood NAME RATE SECONDS\n", stderr);
        return 2;
    }
    const QString name = args[1];
    const double rate = args[2].toDouble();
    const double seconds = args[3].toDouble();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    QElapsedTimer clock;
    clock.start();
    long sent = 0;
    while (clock.elapsed() < seconds * 1000) {
        // Works from total time passed, so a late wake-up is made good by a burst. At 500 a
        // second, 20 ms in, 10 are due; with 4 sent, the loop below sends 6.
        const long due = long(clock.elapsed() / 1000.0 * rate);
        for (; sent < due; ++sent) {
            QDBusMessage signal = QDBusMessage::createSignal(
                QStringLiteral("/com/brannoway/DistributedNotificationCenter"),
                QStringLiteral("com.brannoway.DistributedNotificationCenter"),
                QStringLiteral("Post"));
            signal << name;
            bus.send(signal);
        }
        // Sleeping keeps the loop from spinning; rates above 1000 a second go out as several posts
        // per wake-up.
        QThread::msleep(1);
    }
    // Sending only queues a signal. This call waits for the bus to answer, and messages of one
    // connection stay in order, so a reply means the earlier posts have reached the bus before the
    // program exits.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("GetId")));
    std::printf("%ld posts of %s in %.1f s\n", sent, qPrintable(name), clock.elapsed() / 1000.0);
    return 0;
}
