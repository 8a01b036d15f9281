#pragma once

#include "appsettings.h"
#include "traymenu.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LyricsSceneModel;
class QMenu;
class QSystemTrayIcon;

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

// The tray icon and its menu: a StatusNotifierItem whose dbusmenu menu is
// rebuilt each time it opens. The icon exists only while shown.
class MenuBarController : public QObject
{
    Q_OBJECT
public:
    explicit MenuBarController(const LyricsSceneModel &model,
                               TrayServices services = TrayServices::system(),
                               QObject *parent = nullptr);
    ~MenuBarController() override;

    void setVisible(bool visible);

    // The icon and its menu while shown; null otherwise.
    QSystemTrayIcon *item() const { return m_item.get(); }
    QMenu *menu() const { return m_menu.get(); }

    // Empties the menu and fills it from the settings loaded now and the
    // song on display. Runs each time the menu is about to open.
    void rebuildMenu();

private:
    void run(const TrayMenu::Entry &entry);

    const LyricsSceneModel &m_model;
    TrayServices m_services;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_item;
};
