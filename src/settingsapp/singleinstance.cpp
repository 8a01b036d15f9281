/*
 * Keeps to one settings window per session, where the bus allows it, by owning a D-Bus name.
 * claim() either takes the name or calls Activate on the program that holds it; there the
 * adaptor's slots turn the call into activated(). main() quits only on Forwarded, so a failure on
 * the bus ends in Alone and a window still opens.
 */
#include "singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

namespace
{

const QString serviceName = QStringLiteral("com.brannoway.Velloran");
const QString objectPath = QStringLiteral("/com/brannoway/Velloran");
const QString interfaceName = QStringLiteral("org.freedesktop.Application");

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QDBusAbstractAdaptor(parent)
{
}

SingleInstance::Role SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Role::Alone;
    // The object first, so a start that finds the name finds it served.
    if (!bus.registerObject(objectPath, parent(), QDBusConnection::ExportAdaptors))
        return Role::Alone;
    if (bus.registerService(serviceName))
        return Role::First;
    // The name belongs to another program, so calls to it go there; this process withdraws its
    // object and becomes the caller.
    bus.unregisterObject(objectPath);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("Activate"));
    QVariantMap platformData;
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        platformData.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    call << platformData;
    // Before any window exists: nothing on screen waits for this.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // The content of the reply does not matter, only that one came. An error, or no answer within
    // 5000 ms, falls through to a window of its own.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Role::Forwarded;
    qCWarning(lcEditor) << "the settings application that runs does not answer:"
                        << reply.errorMessage();
    return Role::Alone;
}

void SingleInstance::Activate(const QVariantMap &)
{
    emit activated();
}

void SingleInstance::Open(const QStringList &, const QVariantMap &)
{
    // The files to open are ignored; the window just comes forward.
    emit activated();
}

void SingleInstance::ActivateAction(const QString &, const QVariantList &, const QVariantMap &)
{
    emit activated();
}
