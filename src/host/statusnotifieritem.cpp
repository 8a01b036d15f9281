/*
 * Puts the tray icon and its menu on the session bus: the icon as a StatusNotifierItem object, the
 * menu as a dbusmenu object, each behind its own adaptor. The constructor exports both, takes a
 * bus name and registers that name with the StatusNotifierWatcher, again whenever a new watcher
 * appears. Both adaptors answer hosts from the one StatusNotifierItem, whose m_entries holds the
 * rows. New rows come in through setEntries(), which sends hosts the differences alone; clicks go
 * the other way, through a queued event() to the triggered signal. The stream operators fix the
 * wire layout and need the constructor's type registration first.
 */
#include "statusnotifieritem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QtEndian>

// Defined in menubarcontroller.cpp with a warning threshold, so the info and debug lines below
// appear only when logging rules turn them on.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

namespace
{

// Serves as both the service name and the interface name of the call in registerWithWatcher().
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

// Keeps the named properties. An empty list of names means no filter, as dbusmenu has it, and a
// name the row does not have is skipped without an error.
QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap out;
    for (const QString &name : names) {
        const auto it = properties.find(name);
        if (it != properties.end())
            out.insert(it.key(), it.value());
    }
    return out;
}

// The keys in dbusmenu's form: one list of names per key press.
QList<QStringList> shortcutNames(const QKeySequence &keys)
{
    // Ctrl+Shift+L becomes one press, [["Control", "Shift", "L"]]; a sequence of two presses gives
    // two inner lists. An empty sequence gives an empty list.
    QList<QStringList> presses;
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination combination = keys[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QStringList names;
        if (modifiers & Qt::ControlModifier)
            names << QStringLiteral("Control");
        if (modifiers & Qt::AltModifier)
            names << QStringLiteral("Alt");
        if (modifiers & Qt::MetaModifier)
            names << QStringLiteral("Super");
        if (modifiers & Qt::ShiftModifier)
            names << QStringLiteral("Shift");
        // The key is taken without its modifiers, which are in the list already. PortableText
        // keeps the name the same in every locale.
        names << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        presses << names;
    }
    return presses;
}

// The icon in the sizes panels commonly ask for, so a host need not scale it. A null image, which
// applicationIcon() returns for an unreadable SVG, gives an empty list.
IconPixmapList pixmaps(const QImage &image)
{
    IconPixmapList list;
    if (image.isNull())
        return list;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        // Format_ARGB32 undoes the premultiplied alpha of the drawn icon and guarantees four bytes
        // per pixel, which the quint32 reads below depend on.
        const QImage scaled =
            image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        IconPixmap pixmap;
        // Read back from the scaled image, because keeping the aspect ratio makes one side shorter
        // when the source is not square: 64 x 32 scaled to 16 gives 16 x 8.
        pixmap.width = scaled.width();
        pixmap.height = scaled.height();
        // Four bytes per pixel, so 16 x 16 takes 1024 bytes. The loop below fills exactly this
        // many and does no bounds check of its own.
        pixmap.argb.resize(qsizetype(scaled.width()) * scaled.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.argb.data());
        for (int y = 0; y < scaled.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(scaled.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list << pixmap;
    }
    return list;
}

} // namespace

// Writes dbusmenu's recursive (ia{sv}av). Each child travels inside a variant, since a D-Bus
// signature cannot refer to itself; wrapping it leads back into this operator one level down.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is named up front so that a row without children still writes a well-formed
    // empty array.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The mirror of the writer: fields must be read in the order they were written. The qdbus_cast
// calls this operator again for each child.
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    // Without this, reading into a layout that was used before would add to its old children.
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children << qdbus_cast<DBusMenuLayout>(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Order and types of the fields are the wire signature, here (ia{sv}); a change has to be made in
// the reader below as well.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &value)
{
    argument.beginStructure();
    argument << value.id << value.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &value)
{
    argument.beginStructure();
    argument >> value.id >> value.properties;
    argument.endStructure();
    return argument;
}

// Signature (ias): a row's id and the names of the properties that fall back to their defaults.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &value)
{
    argument.beginStructure();
    argument << value.id << value.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &value)
{
    argument.beginStructure();
    argument >> value.id >> value.names;
    argument.endStructure();
    return argument;
}

// Signature (isvu), one element of the list that EventGroup() receives.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &value)
{
    argument.beginStructure();
    argument << value.id << value.eventId << value.data << value.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &value)
{
    argument.beginStructure();
    argument >> value.id >> value.eventId >> value.data >> value.timestamp;
    argument.endStructure();
    return argument;
}

// Signature (iiay): the size first, then the pixel bytes that pixmaps() prepared.
QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &value)
{
    argument.beginStructure();
    argument << value.width << value.height << value.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &value)
{
    argument.beginStructure();
    argument >> value.width >> value.height >> value.argb;
    argument.endStructure();
    return argument;
}

// Signature (sa(iiay)ss). The nested pixmaps go through the IconPixmap operator above.
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &value)
{
    argument.beginStructure();
    argument << value.iconName << value.iconPixmaps << value.title << value.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &value)
{
    argument.beginStructure();
    argument >> value.iconName >> value.iconPixmaps >> value.title >> value.description;
    argument.endStructure();
    return argument;
}

// Each early return leaves m_exported unset and no watcher followed; the object then still keeps
// its rows but is not on the bus. The caller connects to registeredChanged after construction,
// which works because the watcher's answer arrives later, from the event loop.
StatusNotifierItem::StatusNotifierItem(const QList<TrayMenu::Entry> &entries, const Icon &icon,
                                       const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_bus(connection)
    , m_entries(entries)
    , m_icon(icon)
{
    // A static initialiser runs once per process, however many items are made. It has to come
    // before the export, as QtDBus cannot marshal a type it has not been told of.
    static const bool typesRegistered = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<QList<QStringList>>();
        // Signals are relayed by the type names in their signatures.
        qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
        qRegisterMetaType<IconPixmapList>("IconPixmapList");
        return true;
    }();
    Q_UNUSED(typesRegistered);

    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        qCInfo(lcTray) << "no session bus: no tray icon";
        return;
    }
    // One object per path, so each path carries only its own interface.
    auto *itemObject = new QObject(this);
    // The adaptor becomes a child of the object it describes: ExportAdaptors finds it that way,
    // and it is deleted along with that object.
    new StatusNotifierItemAdaptor(itemObject, this);
    auto *menuObject = new QObject(this);
    auto *menuAdaptor = new DBusMenuAdaptor(menuObject, this);
    // Signal to signal: what setEntries() emits leaves the program as a D-Bus signal from the
    // menu's path.
    connect(this, &StatusNotifierItem::itemsPropertiesUpdated, menuAdaptor,
            &DBusMenuAdaptor::ItemsPropertiesUpdated);

    // Hiding and showing the icon makes a new item in the same process, so the pid alone would not
    // give each its own name: with pid 4711 the names end in -4711-1, then -4711-2.
    static int count = 0;
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++count);
    if (!bus.registerObject(itemPath, itemObject, QDBusConnection::ExportAdaptors) ||
        !bus.registerObject(menuPath, menuObject, QDBusConnection::ExportAdaptors)) {
        qCInfo(lcTray) << "cannot export the tray icon on the session bus";
        // The first path may be registered already when the second one fails, so both are taken
        // back.
        bus.unregisterObject(itemPath);
        bus.unregisterObject(menuPath);
        return;
    }
    // The name comes after the objects, so a host that sees it appear finds both paths answering.
    if (!bus.registerService(m_serviceName)) {
        qCInfo(lcTray) << "cannot take the bus name" << m_serviceName;
        bus.unregisterObject(itemPath);
        bus.unregisterObject(menuPath);
        return;
    }
    // From here on the destructor has a name and two paths to give back.
    m_exported = true;

    // Followed before the check below, so a watcher that starts between the two steps is not
    // missed.
    m_watcher = new QDBusServiceWatcher(watcherService, bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // No new owner means the watcher left. Otherwise one started or took over from
                // another, and as the newcomer does not know this item, it is registered afresh.
                if (newOwner.isEmpty()) {
                    qCInfo(lcTray) << "the StatusNotifierWatcher went away; the tray icon"
                                      " registers again when a tray starts";
                    setRegistered(false);
                } else {
                    registerWithWatcher();
                }
            });
    if (bus.interface()->isServiceRegistered(watcherService)) {
        registerWithWatcher();
    } else {
        qCInfo(lcTray) << "no StatusNotifierWatcher on the session bus yet: the tray icon"
                          " registers when a tray starts";
    }
}

// Gives up the name before the paths, so hosts see the item leave as a whole. The adaptors and
// their objects go afterwards, as children of this object.
StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_exported)
        return;
    QDBusConnection bus = m_bus;
    bus.unregisterService(m_serviceName);
    bus.unregisterObject(itemPath);
    bus.unregisterObject(menuPath);
}

// Tells whether a watcher is on the bus, not whether it accepted the item. MenuBarController needs
// the difference: while a registration is under way it must not create Qt's own tray icon.
bool StatusNotifierItem::hasWatcher() const
{
    QDBusConnection bus = m_bus;
    return bus.isConnected() && bus.interface()->isServiceRegistered(watcherService);
}

void StatusNotifierItem::registerWithWatcher()
{
    // Drops a call still waiting for its reply, so an answer from an earlier watcher cannot be
    // taken for the new one's.
    delete m_pending;
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    // Given a bus name alone, the watcher looks for the item at the standard path,
    // /StatusNotifierItem.
    call << m_serviceName;
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *pending) {
                // Deleted later, not at once, because this runs inside the watcher object's own
                // signal.
                pending->deleteLater();
                if (pending != m_pending)
                    return;
                m_pending = nullptr;
                if (pending->isError()) {
                    qCInfo(lcTray) << "the StatusNotifierWatcher refused the tray icon:"
                                   << pending->error().message();
                    setRegistered(false);
                    return;
                }
                qCInfo(lcTray).noquote()
                    << "tray icon registered with the StatusNotifierWatcher as" << m_serviceName;
                setRegistered(true);
            });
}

void StatusNotifierItem::setRegistered(bool registered)
{
    // Repeated results stay silent, so listeners hear of real changes only; a second success after
    // a change of watcher emits nothing.
    if (registered == m_registered)
        return;
    m_registered = registered;
    emit registeredChanged(registered);
}

// Writes a property only where it differs from dbusmenu's default, so a visible, enabled command
// has neither "visible" nor "enabled" in the map. setEntries() relies on this when it turns a
// missing key back into its default.
QVariantMap StatusNotifierItem::properties(const TrayMenu::Entry &entry)
{
    using Kind = TrayMenu::Entry::Kind;
    QVariantMap p;
    if (!entry.visible)
        p.insert(QStringLiteral("visible"), false);
    if (entry.kind == Kind::Separator) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    // dbusmenu marks mnemonics with '_'; titles and artists are shown as
    // they stand.
    p.insert(QStringLiteral("label"), TrayMenu::escapeMnemonics(entry.title, u'_'));
    if (entry.kind == Kind::Row || entry.kind == Kind::Header)
        p.insert(QStringLiteral("enabled"), false);
    if (!entry.icon.isEmpty())
        p.insert(QStringLiteral("icon-name"), entry.icon);
    if (entry.kind == Kind::Switch) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        // dbusmenu takes a number here: 1 for checked, 0 for unchecked.
        p.insert(QStringLiteral("toggle-state"), entry.checked ? 1 : 0);
    }
    if (!entry.shortcut.isEmpty())
        p.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcutNames(entry.shortcut)));
    return p;
}

// Compares rows by position, so both lists must have the same rows in the same order; a row that
// comes and goes does so through its visible flag. Example: a new song title sends just that row's
// "label", and a row whose icon is gone lists "icon-name" among the dropped names.
void StatusNotifierItem::setEntries(const QList<TrayMenu::Entry> &entries)
{
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (qsizetype i = 0; i < entries.size() && i < m_entries.size(); ++i) {
        if (entries[i] == m_entries[i])
            continue;
        const QVariantMap before = properties(m_entries[i]);
        const QVariantMap after = properties(entries[i]);
        DBusMenuItem changed{entries[i].id, {}};
        DBusMenuItemKeys gone{entries[i].id, {}};
        for (auto it = after.begin(); it != after.end(); ++it) {
            // A key that is new in this row has an invalid value before, so it counts as changed
            // too.
            if (before.value(it.key()) != it.value())
                changed.properties.insert(it.key(), it.value());
        }
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (after.contains(it.key()))
                continue;
            // A default goes out as its value, which every host takes.
            if (it.key() == QLatin1String("visible"))
                changed.properties.insert(it.key(), true);
            else if (it.key() == QLatin1String("enabled"))
                changed.properties.insert(it.key(), true);
            else
                gone.names << it.key();
        }
        if (!changed.properties.isEmpty())
            updated << changed;
        if (!gone.names.isEmpty())
            removed << gone;
    }
    // Stored before the signal, so a host that reads back at once gets the new rows, and before
    // the early return, since rows can differ in a field that no property shows.
    m_entries = entries;
    if (updated.isEmpty() && removed.isEmpty())
        return;
    qCDebug(lcTray) << "menu rows updated in place:" << updated.size() << "changed,"
                    << removed.size() << "with properties dropped";
    emit itemsPropertiesUpdated(updated, removed);
}

// The menu is one level deep: id 0 is the root, and every other row is a leaf without children. An
// unknown id sets *found to false and returns an empty layout, which GetLayout() turns into an
// error.
DBusMenuLayout StatusNotifierItem::layout(int parentId, int depth, const QStringList &names,
                                          bool *found) const
{
    DBusMenuLayout root;
    *found = true;
    if (parentId != 0) {
        for (const TrayMenu::Entry &entry : m_entries) {
            if (entry.id == parentId)
                return {entry.id, filtered(properties(entry), names), {}};
        }
        *found = false;
        return root;
    }
    // Tells the host that the root has children to show. It passes through the same name filter as
    // the rows' properties.
    root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    root.properties = filtered(root.properties, names);
    // With a single level, 0 is the one depth that matters: -1 (no limit), 1 and more all give the
    // full list of rows.
    if (depth == 0)
        return root;
    for (const TrayMenu::Entry &entry : m_entries)
        root.children << DBusMenuLayout{entry.id, filtered(properties(entry), names), {}};
    return root;
}

// No ids means all rows. The answer follows the menu's order, not the order asked for, and unknown
// ids are left out.
DBusMenuItemList StatusNotifierItem::groupProperties(const QList<int> &ids,
                                                     const QStringList &names) const
{
    DBusMenuItemList items;
    for (const TrayMenu::Entry &entry : m_entries) {
        if (ids.isEmpty() || ids.contains(entry.id))
            items << DBusMenuItem{entry.id, filtered(properties(entry), names)};
    }
    return items;
}

bool StatusNotifierItem::hasItem(int id) const
{
    // The root has no entry in m_entries, yet hosts send events for it, such as the menu being
    // opened.
    if (id == 0)
        return true;
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](const TrayMenu::Entry &entry) { return entry.id == id; });
}

// An invalid QVariant stands for an unknown id as well as for a name that properties() left out.
QVariant StatusNotifierItem::itemProperty(int id, const QString &name) const
{
    for (const TrayMenu::Entry &entry : m_entries) {
        if (entry.id == id)
            return properties(entry).value(name);
    }
    return {};
}

void StatusNotifierItem::event(int id, const QString &eventId)
{
    // Hosts also report hovering, opening and closing; none of these may run a row's action.
    if (eventId != QLatin1String("clicked"))
        return;
    using Kind = TrayMenu::Entry::Kind;
    // Looks the row up when the queued call runs, so a row hidden since the click does nothing.
    for (const TrayMenu::Entry &entry : m_entries) {
        // Rows without an action are shown disabled; a host that still
        // sends their clicks gets nothing done.
        if (entry.id == id && entry.visible &&
            (entry.kind == Kind::Switch || entry.kind == Kind::Command)) {
            emit triggered(id);
            return;
        }
    }
}

// The fallback picture is scaled here once, since hosts may read the pixmaps repeatedly.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject *object, StatusNotifierItem *item)
    : QDBusAbstractAdaptor(object)
    , m_item(item)
    , m_pixmaps(pixmaps(item->icon().fallback))
{
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_item->icon().name;
}

ToolTip StatusNotifierItemAdaptor::toolTip() const
{
    ToolTip tip;
    tip.title = QStringLiteral("Velloran");
    return tip;
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    // Ends in MenuBarController::popUp(), which opens the program's own menu at this point. A host
    // that sends 0, 0 makes a null QPoint, and the menu then opens at the pointer.
    emit m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    qCDebug(lcTray) << "a host activates the icon at" << x << y;
    emit m_item->activated(QPoint(x, y));
}

// Part of the interface, with no action here: an empty slot lets the host's call succeed.
void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}

void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}

DBusMenuAdaptor::DBusMenuAdaptor(QObject *object, StatusNotifierItem *item)
    : QDBusAbstractAdaptor(object)
    , m_item(item)
{
}

// Two results go back: the returned revision first, then the layout through the reference.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                const QDBusMessage &message, DBusMenuLayout &layout)
{
    qCDebug(lcTray).noquote() << message.service() << "reads the menu's layout, revision"
                              << revision;
    bool found = false;
    layout = m_item->layout(parentId, recursionDepth, propertyNames, &found);
    if (!found) {
        // Turns off the automatic reply, so the error sent next is the only answer and the values
        // returned below are not sent.
        message.setDelayedReply(true);
        m_item->bus().send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parentId)));
    }
    return revision;
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids,
                                                     const QStringList &propertyNames)
{
    return m_item->groupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name, const QDBusMessage &message)
{
    const QVariant value = m_item->itemProperty(id, name);
    if (!value.isValid()) {
        message.setDelayedReply(true);
        m_item->bus().send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("no property %1 of item %2").arg(name).arg(id)));
        // Needed for the return type alone; the caller has already been sent the error.
        return QDBusVariant(0);
    }
    return QDBusVariant(value);
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint,
                            const QDBusMessage &message)
{
    if (!m_item->hasItem(id)) {
        message.setDelayedReply(true);
        m_item->bus().send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id)));
        return;
    }
    // After the reply: what the row does may take a while.
    QMetaObject::invokeMethod(
        m_item, [item = m_item, id, eventId] { item->event(id, eventId); }, Qt::QueuedConnection);
}

// One unknown id does not hold up the rest: it is reported back, while the other events are queued
// in the order they came.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events)
{
    QList<int> errors;
    for (const DBusMenuEvent &event : events) {
        if (!m_item->hasItem(event.id)) {
            errors << event.id;
            continue;
        }
        // Id and event name are captured by value, because the list is gone by the time the call
        // runs. With m_item as context, Qt drops the call if the item is destroyed first.
        QMetaObject::invokeMethod(
            m_item,
            [item = m_item, id = event.id, eventId = event.eventId] { item->event(id, eventId); },
            Qt::QueuedConnection);
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    qCDebug(lcTray) << "a host is about to show the menu";
    // Emitted directly, not queued: MenuBarController::refresh() runs to its end here, so changed
    // rows are announced before the host gets its reply.
    if (id == 0)
        emit m_item->aboutToShow();
    // Whatever changed went out as property updates: the layout stays.
    return false;
}

// Returns the ids whose layout needs reading again, which is none; ids not in the menu go back
// through idErrors.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (int id : ids) {
        if (!m_item->hasItem(id))
            idErrors << id;
    }
    // One refresh covers the whole group, as it brings every row up to date.
    if (ids.contains(0))
        emit m_item->aboutToShow();
    return {};
}
