#pragma once

#include "appsettings.h"
#include "traymenu.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LyricsSceneModel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// What the tray menu's items do, each replaceable so tests can record them.
struct TrayServices {
    // The settings as stored now (not the program's store).
    std::function<AppSettings()> load;
    // Loads, changes, saves and announces the settings.
    std::function<void(const std::function<void(AppSettings &)> &)> change;
    std::function<void()> lock;
    std::function<void()> reframe;
    std::function<void()> openSettings;

    // The real ones: the user's preferences, the lock command, the
    // distributed notification center, the settings application's entry.
    static TrayServices system();
};

// The tray icon and its menu: a StatusNotifierItem with a dbusmenu menu
// (StatusNotifierItem), or, while no StatusNotifierWatcher is on the bus, an
// icon in the X11 system tray. The menu's rows are kept current as the song
// and the settings change and are updated in place, never rebuilt, so a
// tray host that has sized or opened the menu sees it stay as it is. The
// icon exists only while shown.
class MenuBarController : public QObject
{
    Q_OBJECT
public:
    explicit MenuBarController(const LyricsSceneModel &model,
                               TrayServices services = TrayServices::system(),
                               QObject *parent = nullptr);
    ~MenuBarController() override;

    void setVisible(bool visible);
    bool isVisible() const { return m_menu != nullptr; }

    // While shown: the exported item (null without a session bus), the
    // X11 tray icon (only while no StatusNotifierWatcher took the item), and
    // the menu this program draws itself (the X11 tray's, and the one a
    // left click opens where the host does not open its own).
    StatusNotifierItem *statusNotifierItem() const { return m_item.get(); }
    QSystemTrayIcon *x11Icon() const { return m_x11Icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

    // Reads the settings as stored now and the song on display into the
    // rows, in place. Runs when either changes and when a menu opens.
    void refresh();

    // Opens the menu this program draws at `where` (the pointer when null).
    void popUp(const QPoint &where);

private:
    void run(int id);
    void followWatcher(bool registered);
    void applyToMenu();

    const LyricsSceneModel &m_model;
    TrayServices m_services;
    QList<TrayMenu::Entry> m_entries;
    std::unique_ptr<QMenu> m_menu;
    QList<QAction *> m_actions; // by row, in m_entries' order
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<QSystemTrayIcon> m_x11Icon;
};
