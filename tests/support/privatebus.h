#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A private D-Bus session bus for one test program.
//
// Starts its own dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it, so
// tests never see the desktop's bus or each other's players. Create it before
// anything connects to the session bus (QDBusConnection::sessionBus() and
// libdbus read the address once), usually as the first member of the test
// object or in initTestCase(). The daemon is killed when the object dies.
//
// The bus starts no services: a name nobody on it owns stays unowned, where a
// session bus would start whatever the machine has installed for it (a real
// desktop portal, a shortcut daemon) in place of the test's stand-in.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    pid_t m_pid = -1;
    QString m_address;
    QString m_previousAddress;
    QByteArray m_configFile;
};
