#pragma once

#include "traymenu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVariantMap>

class QDBusServiceWatcher;
class QDBusPendingCallWatcher;

// The wire types of the two interfaces.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // ARGB32, network byte order
};
struct ToolTip {
    QString iconName;
    QList<IconPixmap> iconPixmaps;
    QString title;
    QString description;
};
using DBusMenuItemList = QList<DBusMenuItem>;
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
using DBusMenuEventList = QList<DBusMenuEvent>;
using IconPixmapList = QList<IconPixmap>;
Q_DECLARE_METATYPE(DBusMenuLayout)
Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)
Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);
QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &toolTip);

// The tray icon as a StatusNotifierItem on the session bus, with its menu
// exported as com.canonical.dbusmenu at /MenuBar.
//
// The menu's layout is fixed when the item is made (TrayMenu gives every
// row its place); later changes go out as property updates of the rows, so
// a host never sees the layout change while it sizes or shows the menu.
// The item registers with org.kde.StatusNotifierWatcher whenever one owns
// that name: now, or when a tray starts later, or again after it restarts.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    struct Icon {
        // A name in the desktop's icon theme, which the host draws in its
        // own colours ("-symbolic").
        QString name;
        // Drawn where the host's theme has no such icon.
        QImage fallback;
    };

    // Served on `bus`: the session bus in use now (after a restart of the
    // bus, Qt's default connection stays on the one that went away).
    StatusNotifierItem(const QList<TrayMenu::Entry> &entries, const Icon &icon,
                       const QDBusConnection &bus = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // False when the session bus cannot be reached or the names are taken.
    bool isExported() const { return m_exported; }
    // True once a StatusNotifierWatcher accepted the item, until it goes.
    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }
    // True while something owns org.kde.StatusNotifierWatcher.
    bool hasWatcher() const;

    // Takes the rows' new texts, states and visibility, in place. The rows
    // must be the same ones (same ids, kinds, order) as when made.
    void setEntries(const QList<TrayMenu::Entry> &entries);

    // What the host shows for the rows, as dbusmenu properties.
    static QVariantMap properties(const TrayMenu::Entry &entry);

    // For the adaptors.
    DBusMenuLayout layout(int parentId, int depth, const QStringList &names, bool *found) const;
    DBusMenuItemList groupProperties(const QList<int> &ids, const QStringList &names) const;
    bool hasItem(int id) const;
    QVariant itemProperty(int id, const QString &name) const;
    void event(int id, const QString &eventId);
    const Icon &icon() const { return m_icon; }
    QDBusConnection bus() const { return m_bus; }

signals:
    void registeredChanged(bool registered);
    // A row was chosen in the host's menu.
    void triggered(int id);
    // The host is about to show the menu.
    void aboutToShow();
    // A host asks for the menu at a place (left click where the host does
    // not show the menu itself), in screen coordinates; (0, 0) when unknown.
    void activated(const QPoint &where);

    // Relayed to the bus by the menu's adaptor.
    void itemsPropertiesUpdated(const DBusMenuItemList &updated,
                                const DBusMenuItemKeysList &removed);

private:
    QDBusConnection m_bus;
    void registerWithWatcher();
    void setRegistered(bool registered);

    QList<TrayMenu::Entry> m_entries;
    Icon m_icon;
    QString m_serviceName;
    bool m_exported = false;
    bool m_registered = false;
    QDBusServiceWatcher *m_watcher = nullptr;
    QDBusPendingCallWatcher *m_pending = nullptr;
};

// org.kde.StatusNotifierItem at /StatusNotifierItem.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(IconPixmapList OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(IconPixmapList AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
public:
    StatusNotifierItemAdaptor(QObject *object, StatusNotifierItem *item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("com.brannoway.Velloran"); }
    QString title() const { return QStringLiteral("Velloran"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }
    bool itemIsMenu() const { return true; }
    QString iconName() const;
    IconPixmapList iconPixmap() const { return m_pixmaps; }
    QString empty() const { return {}; }
    IconPixmapList noPixmap() const { return {}; }
    ToolTip toolTip() const;

public slots:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewMenu();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
    IconPixmapList m_pixmaps;
};

// com.canonical.dbusmenu at /MenuBar.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    DBusMenuAdaptor(QObject *object, StatusNotifierItem *item);

    // The layout's revision: the rows never change places, so it stays.
    static constexpr uint revision = 1;

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   const QDBusMessage &message, DBusMenuLayout &layout);
    DBusMenuItemList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name, const QDBusMessage &message);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp,
               const QDBusMessage &message);
    QList<int> EventGroup(const DBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    void ItemsPropertiesUpdated(const DBusMenuItemList &updatedProps,
                                const DBusMenuItemKeysList &removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    StatusNotifierItem *m_item;
};
