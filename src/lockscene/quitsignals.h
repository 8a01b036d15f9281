#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a clean quit of the event loop: the
// handler only writes a byte to a pipe, read back on the main thread. The
// screen locker ends its saver with SIGTERM and expects it to go promptly.
// SIGUSR1 (the locker's "reset") is ignored: the scenes keep no state that
// a reset would clear.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // One per process; installs the handlers.
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isValid() const { return m_notifier != nullptr; }

signals:
    // Queued from the signal; the caller quits.
    void quitRequested(int signal);

private:
    QSocketNotifier *m_notifier = nullptr;
};
