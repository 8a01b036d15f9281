#include "menubarcontroller.h"

#include "desktopentry.h"
#include "lockcommand.h"
#include "lyricsscenemodel.h"
#include "notificationcenter.h"
#include "statusnotifieritem.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include <thread>

// The threshold is warning, so the debug and info messages below appear only when the logging
// rules enable this category.
Q_LOGGING_CATEGORY(lcTray, "velloran.host.tray", QtWarningMsg)

namespace
{

const QString settingsEntry = QStringLiteral("com.brannoway.Velloran.desktop");
// Drawn by the host in the panel's own colours.
const QString trayIconName = QStringLiteral("audio-x-generic-symbolic");
const QString appIconFile =
    QStringLiteral("icons/hicolor/scalable/apps/com.brannoway.Velloran.svg");

// The application's icon: the installed one, else the copy built in.
QImage applicationIcon(int side)
{
    QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, appIconFile);
    if (path.isEmpty()) {
        // Installed beside the program: <prefix>/lib/velloran/ and <prefix>/share/.
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString &up : {QStringLiteral("../../share/"), QStringLiteral("../share/")}) {
            if (QFile::exists(here.filePath(up + appIconFile))) {
                path = here.filePath(up + appIconFile);
                break;
            }
        }
    }
    if (path.isEmpty())
        path = QStringLiteral(":/velloran/tray/com.brannoway.Velloran.svg");
    QSvgRenderer renderer(path);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// A glyph drawn in the desktop's font, for an icon the theme does not have.
QPixmap glyphPixmap(const QString &glyph, const QColor &color, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(int(side * 0.85));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return pixmap;
}

// A menu icon in the menu's text colour, so it shows on light and dark
// menus alike: the theme's symbolic icon recoloured, else a glyph.
QIcon menuIcon(const QString &name, const QColor &color)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("audio-volume-high-symbolic"), QStringLiteral("\u223F")},
        {QStringLiteral("system-lock-screen-symbolic"), QStringLiteral("\u26BF")},
        {QStringLiteral("view-restore-symbolic"), QStringLiteral("\u29C8")},
        {QStringLiteral("preferences-system-symbolic"), QStringLiteral("\u2699")},
    };
    QIcon icon;
    const QIcon themed = QIcon::fromTheme(name);
    for (int side : {16, 22, 32}) {
        QPixmap pixmap = themed.isNull() ? QPixmap() : themed.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = glyphPixmap(glyphs.value(name, QStringLiteral("\u266A")), color, side);
        } else {
            QPainter painter(&pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), color);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayServices TrayServices::system()
{
    TrayServices services;
    services.load = [] { return AppSettings::load(); };
    // Load, change, save and announce under the settings lock, so a change
    // another program makes at the same moment is kept too. The lock may be
    // held for seconds (a `velloran set` suspended, a slow disk): it is
    // waited for on a thread of its own, and the widgets follow the change
    // by its announcement once it is made.
    services.change = [](const std::function<void(AppSettings &)> &edit) {
        std::thread([edit] {
            if (AppSettings::update(edit) != AppSettings::SaveResult::Saved)
                qCWarning(lcTray) << "the settings were not changed (locked or not written)";
        }).detach();
    };
    services.lock = [] {
        if (!startLockCommand())
            qCDebug(lcTray) << "cannot start the lock command";
    };
    services.reframe = [] {
        NotificationCenter::distributed().post(AppSettings::reframeNotification);
    };
    services.openSettings = [] { DesktopEntry::launch(settingsEntry); };
    return services;
}

MenuBarController::MenuBarController(const LyricsSceneModel &model, TrayServices services,
                                     QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_services(std::move(services))
{
    connect(&m_model, &LyricsSceneModel::nowPlayingChanged, this, [this] {
        if (isVisible())
            refresh();
    });
}

// Defined here because deleting through the unique_ptr members needs the complete QMenu and
// QSystemTrayIcon types, which the header only declares.
MenuBarController::~MenuBarController() = default;

void MenuBarController::setVisible(bool visible)
{
    if (visible == isVisible())
        return;
    if (!visible) {
        m_x11Icon.reset();
        m_item.reset();
        m_actions.clear();
        m_menu.reset();
        return;
    }
    m_entries = TrayMenu::entries(m_services.load(), m_model.nowPlaying());

    // The menu drawn here: every row made once, updated in place after.
    m_menu = std::make_unique<QMenu>();
    for (const TrayMenu::Entry &entry : m_entries) {
        QAction *action = entry.kind == TrayMenu::Entry::Kind::Separator
                              ? m_menu->addSeparator()
                              : m_menu->addAction(QString());
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { run(id); });
        m_actions << action;
    }
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::refresh);
    applyToMenu();

    // On the bus the notification center follows: after the session bus
    // restarts, that is the new one.
    m_item = std::make_unique<StatusNotifierItem>(
        m_entries, StatusNotifierItem::Icon{trayIconName, applicationIcon(64)},
        NotificationCenter::distributed().connection());
    connect(m_item.get(), &StatusNotifierItem::triggered, this, &MenuBarController::run);
    connect(m_item.get(), &StatusNotifierItem::aboutToShow, this, &MenuBarController::refresh);
    connect(m_item.get(), &StatusNotifierItem::activated, this, &MenuBarController::popUp);
    connect(m_item.get(), &StatusNotifierItem::registeredChanged, this,
            &MenuBarController::followWatcher);
    followWatcher(m_item->isRegistered());
}

void MenuBarController::followWatcher(bool registered)
{
    if (registered) {
        m_x11Icon.reset();
        return;
    }
    // No StatusNotifierWatcher (yet): the X11 system tray, where there is
    // one; the item registers as soon as a watcher appears. Qt's own tray
    // icon would make a second StatusNotifierItem of its own while a watcher
    // is there, so it is made only while none is.
    if (m_x11Icon || (m_item && m_item->hasWatcher()))
        return;
    m_x11Icon = std::make_unique<QSystemTrayIcon>();
    m_x11Icon->setIcon(QIcon(QPixmap::fromImage(applicationIcon(64))));
    m_x11Icon->setToolTip(QStringLiteral("Velloran"));
    m_x11Icon->setContextMenu(m_menu.get());
    connect(m_x11Icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    popUp({});
            });
    m_x11Icon->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcTray) << "no tray yet: no StatusNotifierWatcher on the session bus and no X11"
                          " system tray; the icon shows when a tray starts";
    } else {
        qCInfo(lcTray) << "no StatusNotifierWatcher on the session bus: the icon is in the X11"
                          " system tray";
    }
}

void MenuBarController::refresh()
{
    if (!isVisible())
        return;
    const QList<TrayMenu::Entry> entries =
        TrayMenu::entries(m_services.load(), m_model.nowPlaying());
    if (entries == m_entries)
        return;
    m_entries = entries;
    applyToMenu();
    if (m_item)
        m_item->setEntries(m_entries);
}

void MenuBarController::applyToMenu()
{
    using Kind = TrayMenu::Entry::Kind;
    const QColor text = m_menu->palette().color(QPalette::Active, QPalette::WindowText);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const TrayMenu::Entry &entry = m_entries[i];
        QAction *action = m_actions[i];
        action->setVisible(entry.visible);
        if (entry.kind == Kind::Separator)
            continue;
        // Qt's menus mark mnemonics with '&'; after a tab comes the keys'
        // text, written as this desktop writes them.
        QString label = TrayMenu::escapeMnemonics(entry.title, u'&');
        if (!entry.shortcutText.isEmpty())
            label += u'\t' + entry.shortcutText;
        action->setText(label);
        action->setShortcut(entry.shortcut);
        if (action->property("velloranIcon").toString() != entry.icon) {
            action->setProperty("velloranIcon", entry.icon);
            action->setIcon(entry.icon.isEmpty() ? QIcon() : menuIcon(entry.icon, text));
        }
        action->setEnabled(entry.kind == Kind::Switch || entry.kind == Kind::Command);
        action->setCheckable(entry.kind == Kind::Switch);
        if (entry.kind == Kind::Switch)
            action->setChecked(entry.checked);
    }
}

void MenuBarController::popUp(const QPoint &where)
{
    if (!m_menu)
        return;
    refresh();
    m_menu->popup(where.isNull() ? QCursor::pos() : where);
    m_menu->activateWindow();
}

void MenuBarController::run(int id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const TrayMenu::Entry &e) { return e.id == id; });
    if (it == m_entries.end())
        return;
    const TrayMenu::Entry entry = *it;
    if (entry.kind == TrayMenu::Entry::Kind::Switch) {
        // Reads the stored settings right before changing them, so a switch
        // never undoes what another program saved since the menu opened.
        const TrayMenu::Switch which = entry.toggles;
        m_services.change([which](AppSettings &settings) { TrayMenu::flip(settings, which); });
        return;
    }
    switch (entry.command) {
    case TrayMenu::Command::Lock:
        m_services.lock();
        break;
    case TrayMenu::Command::Reframe:
        m_services.reframe();
        break;
    case TrayMenu::Command::OpenSettings:
        m_services.openSettings();
        break;
    case TrayMenu::Command::None:
        break;
    }
}
