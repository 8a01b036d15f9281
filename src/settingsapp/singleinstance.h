#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

// One settings application per session. The first to start takes the bus
// name com.brannoway.Velloran and serves org.freedesktop.Application at
// /com/brannoway/Velloran; one started later asks it to come forward and
// ends, so the tray's "Velloran Settings…" chosen twice shows the one window.
class SingleInstance : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    enum class Role {
        First,     // this process is the one: it shows its window
        Forwarded, // another one runs and was asked to come forward: end
        Alone,     // no session bus, or the other one did not answer: show anyway
    };

    explicit SingleInstance(QObject *parent);

    // Takes the name or hands over to the one who has it.
    Role claim();

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &name, const QVariantList &parameter,
                        const QVariantMap &platformData);

signals:
    // Another start asked for the window.
    void activated();
};
