#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A private D-Bus session bus for one test program.
//
// Starts its own dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it, so
// tests never see the desktop's bus or each other's players. Create it before
// anything connects to the session bus (QDBusConnection::sessionBus() and
// libdbus read the address once), usually as the first member of the test
// object or in initTestCase(). The daemon is killed when the object dies.
class PrivateBus
{
public:
    enum class Services {
        Activated, // the system's service files start services on demand
        None,      // nothing starts but what the test starts itself
    };
    explicit PrivateBus(Services services = Services::Activated);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_configDir;
    pid_t m_pid = -1;
    QString m_address;
    QString m_previousAddress;
};
