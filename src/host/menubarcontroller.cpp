#include "menubarcontroller.h"

#include "desktopentry.h"
#include "lockcommand.h"
#include "lyricsscenemodel.h"
#include "notificationcenter.h"

#include <QFont>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <thread>

Q_LOGGING_CATEGORY(lcTray, "velloran.host.tray", QtWarningMsg)

namespace
{

const QString settingsEntry = QStringLiteral("com.brannoway.Velloran.desktop");

// A glyph drawn in the desktop's font, for an icon the theme does not have.
QIcon glyphIcon(const QString &glyph, const QColor &color)
{
    QIcon icon;
    for (int side : {16, 22, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        font.setPixelSize(int(side * 0.85));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon themeIcon(const QString &name)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("audio-x-generic"), QStringLiteral("\u266A")},
        {QStringLiteral("audio-volume-high"), QStringLiteral("\u223F")},
        {QStringLiteral("system-lock-screen"), QStringLiteral("\u26BF")},
        {QStringLiteral("view-restore"), QStringLiteral("\u29C8")},
        {QStringLiteral("preferences-system"), QStringLiteral("\u2699")},
    };
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return glyphIcon(glyphs.value(name, QStringLiteral("\u266A")), QColor(0x30, 0x30, 0x30));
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
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::setVisible(bool visible)
{
    if (visible == bool(m_item))
        return;
    if (!visible) {
        m_item.reset();
        m_menu.reset();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcTray) << "no tray on this desktop: nothing owns org.kde.StatusNotifierWatcher"
                          " with a host registered, and no system tray selection; the widgets"
                          " run on without a tray icon";
    }
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuildMenu);
    m_item = std::make_unique<QSystemTrayIcon>();
    QIcon icon = QIcon::hasThemeIcon(QStringLiteral("audio-x-generic"))
                     ? QIcon::fromTheme(QStringLiteral("audio-x-generic"))
                     : glyphIcon(QStringLiteral("\u266A"), Qt::white);
    m_item->setIcon(icon);
    m_item->setToolTip(QStringLiteral("Velloran"));
    m_item->setContextMenu(m_menu.get());
    // Hosts that show no menu until it has items.
    rebuildMenu();
    m_item->show();
}

void MenuBarController::rebuildMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    const AppSettings settings = m_services.load();
    for (const TrayMenu::Entry &entry : TrayMenu::entries(settings, m_model.nowPlaying())) {
        using Kind = TrayMenu::Entry::Kind;
        if (entry.kind == Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(entry.title);
        if (!entry.icon.isEmpty())
            action->setIcon(themeIcon(entry.icon));
        if (!entry.shortcut.isEmpty())
            action->setShortcut(entry.shortcut);
        switch (entry.kind) {
        case Kind::Row:
        case Kind::Header:
            action->setEnabled(false);
            break;
        case Kind::Switch:
            action->setCheckable(true);
            action->setChecked(entry.checked);
            break;
        case Kind::Command:
        case Kind::Separator:
            break;
        }
        if (entry.kind == Kind::Switch || entry.kind == Kind::Command)
            connect(action, &QAction::triggered, this, [this, entry] { run(entry); });
    }
}

void MenuBarController::run(const TrayMenu::Entry &entry)
{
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
