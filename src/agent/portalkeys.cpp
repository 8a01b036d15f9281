/*
 * Gets the two shortcuts from the desktop portal through a chain of asynchronous D-Bus calls in
 * which one answer starts the next: the version query in open, then createSession, then bind,
 * whose results readBound turns into flags. The chain ends in finish, which hands its result over
 * once, either from an answer or from the timer. Key presses come back later as Activated signals
 * and reach the handler while the shortcut is both bound and held. The answers arrive through the
 * event loop, so it must be running.
 */
#include "portalkeys.h"

#include "agentlog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace
{

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    // The value of PortalKeys::id, which readBound compares to recognise the entry.
    QString id;
    // Carries the description and preferred trigger on the way out, and the trigger description on
    // the way back.
    QVariantMap properties;
};

// The order of the fields makes the D-Bus signature (sa{sv}), so it must stay the same here and in
// the reading operator.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

// The macro has to stand at global scope, so it comes after the unnamed namespace closes.
Q_DECLARE_METATYPE(PortalShortcut)

// Receives the Response signal of one portal request.
class PortalResponse : public QObject
{
    Q_OBJECT

public:
    std::function<void(uint, const QVariantMap &)> answer;

public Q_SLOTS:
    void response(uint code, const QVariantMap &results)
    {
        // Empties the member before the call, so a second response that comes before the deferred
        // deletion finds nothing to run.
        if (auto a = std::exchange(answer, {}))
            a(code, results);
        // Deferred because the object is still inside its own slot here.
        deleteLater();
    }
};

QString PortalKeys::id(Shortcut shortcut)
{
    return shortcut == Shortcut::Lock ? QStringLiteral("lock") : QStringLiteral("reframe");
}

PortalKeys::PortalKeys(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // QtDBus can marshal the list that bind sends only once both the entry and the list of entries
    // are registered.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

void PortalKeys::open(std::function<void(bool)> done)
{
    // Stored first, since each outcome below reaches the caller through finish, which takes it
    // from here.
    m_done = std::move(done);
    if (!m_bus.isConnected()) {
        // The one case where the callback runs before open returns; otherwise it runs from the
        // event loop.
        finish(false);
        return;
    }
    // A portal without the interface answers the version with an error.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCDebug(lcAgent) << "no GlobalShortcuts portal:" << reply.errorMessage();
            finish(false);
            return;
        }
        m_portalOwner = reply.service();
        qCDebug(lcAgent) << "GlobalShortcuts portal version"
                         << reply.arguments().value(0).value<QDBusVariant>().variant().toUInt()
                         << "at" << m_portalOwner;
        createSession();
    });
}

void PortalKeys::request(const QString &method, QList<QVariant> arguments,
                         std::function<void(uint, const QVariantMap &)> answer)
{
    const QString token = QStringLiteral("hotlatch%1").arg(++m_tokens);
    // The options must be the last argument and a map: they are taken off the end, given the token
    // and put back.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;

    // Subscribed before the call, at the path the portal will use, so the
    // answer cannot come first.
    QString sender = m_bus.baseService().mid(1);
    // The unique name :1.42 has lost its colon above and becomes 1_42 here, so the first request
    // listens at a path ending in /request/1_42/hotlatch1.
    sender.replace(u'.', u'_');
    const QString requestPath = path + QStringLiteral("/request/") + sender + u'/' + token;
    auto *receiver = new PortalResponse;
    // Owned by this object until its response deletes it; a request that gets no answer keeps its
    // receiver until then.
    receiver->setParent(this);
    receiver->answer = std::move(answer);
    m_bus.connect(service, requestPath, requestInterface, QStringLiteral("Response"), receiver,
                  SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // The reply to the call brings just the request's path; the results come with the Response
    // signal.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, receiver, requestPath, method](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    qCDebug(lcAgent) << "portal" << method << "failed:" << reply.error().message();
                    // A failed call gets no Response signal, so a nonzero code with empty results
                    // is passed on instead, and the callback takes its failure branch.
                    receiver->response(2, {});
                    return;
                }
                // Older portals choose the request path themselves.
                const QString actual = reply.value().path();
                // The same receiver then listens at both paths.
                if (actual != requestPath)
                    m_bus.connect(service, actual, requestInterface, QStringLiteral("Response"),
                                  receiver, SLOT(response(uint, QVariantMap)));
            });
}

void PortalKeys::createSession()
{
    // The desktop may ask the user before it answers; the agent does not
    // wait for that. The shortcuts work once bound, their status reads
    // `notBound` until then.
    QTimer::singleShot(answerWait, this, [this] {
        // An empty m_done means that an answer has already finished the opening, and the finish
        // below does nothing.
        if (m_done)
            qCDebug(lcAgent) << "the portal has not answered yet; going on without its answer";
        // One wait of 20 seconds covers both requests. It cancels neither: a late binding still
        // fills m_bound through readBound, and its own finish then has no effect.
        finish(true);
    });
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("hotlatch")}}},
            [this](uint code, const QVariantMap &results) {
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                // The handle is accepted as an object path or as plain text; a missing one gives
                // an empty string and fails the check below.
                const QString session = handle.canConvert<QDBusObjectPath>()
                                            ? handle.value<QDBusObjectPath>().path()
                                            : handle.toString();
                if (code != 0 || session.isEmpty()) {
                    qCDebug(lcAgent) << "the portal gave no shortcut session, response" << code;
                    finish(false);
                    return;
                }
                // Set before subscribing and binding, because activated compares with it and bind
                // sends it.
                m_session = QDBusObjectPath(session);
                // Subscribed before the binding, so a press right after it is not missed. The slot
                // is named as text, so its parameter list must change together with activated.
                m_bus.connect(service, path, interface, QStringLiteral("Activated"), this,
                              SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                bind();
            });
}

void PortalKeys::bind()
{
    const auto entry = [](Shortcut shortcut, const QString &description, const QString &trigger) {
        return PortalShortcut{id(shortcut),
                              {{QStringLiteral("description"), description},
                               {QStringLiteral("preferred_trigger"), trigger}}};
    };
    const QList<PortalShortcut> shortcuts = {
        entry(Shortcut::Lock, QStringLiteral("Lock with Lyrics"), QStringLiteral("ALT+LOGO+l")),
        entry(Shortcut::Reframe, QStringLiteral("Fit the front windows between the widgets"),
              QStringLiteral("SHIFT+LOGO+l")),
    };
    request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(m_session), QVariant::fromValue(shortcuts), QString(), QVariantMap()},
        [this](uint code, const QVariantMap &results) {
            if (code == 0)
                readBound(results.value(QStringLiteral("shortcuts")));
            else
                qCDebug(lcAgent) << "the portal bound no shortcuts, response" << code;
            // Also true when nothing was bound: the portal did answer, and grab then reports
            // notBound for the shortcuts.
            finish(true);
        });
}

void PortalKeys::readBound(const QVariant &shortcuts)
{
    QList<PortalShortcut> bound;
    // The nested list arrives as a still packed QDBusArgument. With anything else the list stays
    // empty and both shortcuts count as unbound.
    if (shortcuts.canConvert<QDBusArgument>())
        shortcuts.value<QDBusArgument>() >> bound;
    m_bound = {};
    for (const PortalShortcut &s : bound) {
        qCDebug(lcAgent) << "portal bound" << s.id << "to"
                         << s.properties.value(QStringLiteral("trigger_description")).toString();
        // An id that matches neither shortcut is ignored, and a repeated one sets the same flag
        // again.
        for (Shortcut shortcut : {Shortcut::Lock, Shortcut::Reframe}) {
            if (s.id == id(shortcut))
                m_bound[size_t(shortcut)] = true;
        }
    }
}

void PortalKeys::finish(bool ok)
{
    // Clears m_done before calling it, so whichever of the timer and the answers comes second
    // finds it empty.
    if (auto done = std::exchange(m_done, {}))
        done(ok);
}

int PortalKeys::grab(Shortcut shortcut)
{
    // Marked even when the result is notBound, so a shortcut that the portal binds late works
    // without another grab.
    m_held[size_t(shortcut)] = true;
    return isBound(shortcut) ? 0 : notBound;
}

void PortalKeys::release(Shortcut shortcut)
{
    // The portal may still report presses after this; activated drops them.
    m_held[size_t(shortcut)] = false;
}

void PortalKeys::activated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong,
                           const QVariantMap &)
{
    // The match rule takes only the portal's bus name; the session is ours.
    if (session != m_session)
        return;
    for (Shortcut shortcut : {Shortcut::Lock, Shortcut::Reframe}) {
        if (shortcutId == id(shortcut) && m_held[size_t(shortcut)] && isBound(shortcut))
            notifyPressed(shortcut);
    }
}

#include "portalkeys.moc"
