#include "settingsapplication.h"

#include "desktopshortcuts.h"
#include "loginitems.h"
#include "preview.h"
#include "settingseditor.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

SettingsApplication::SettingsApplication()
    : SettingsApplication(Parts{std::make_unique<SettingsEditor>(), std::make_unique<LoginItems>(),
                                std::make_unique<Preview>()})
{
}

SettingsApplication::SettingsApplication(Parts parts)
    : m_parts(std::move(parts))
{
    if (!m_parts.desktopShortcuts)
        m_parts.desktopShortcuts = std::make_unique<DesktopShortcuts>();
}

SettingsApplication::~SettingsApplication()
{
    // The window goes first: its bindings read the parts.
    m_engine.reset();
}

bool SettingsApplication::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->setInitialProperties({
        {QStringLiteral("editor"), QVariant::fromValue(m_parts.editor.get())},
        {QStringLiteral("loginItems"), QVariant::fromValue(m_parts.loginItems.get())},
        {QStringLiteral("preview"), QVariant::fromValue(m_parts.preview.get())},
        {QStringLiteral("desktopShortcuts"), QVariant::fromValue(m_parts.desktopShortcuts.get())},
    });
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Settings/SettingsWindow.qml")));
    const QList<QObject *> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        qCWarning(lcEditor) << "the settings window could not be built";
        return false;
    }
    connect(m_window, &QQuickWindow::frameSwapped, this, &SettingsApplication::firstFrame,
            Qt::SingleShotConnection);

    // The previews follow the players only while the window is seen and
    // used: shown, not minimised and focused (a window covered by another
    // has lost the focus to it). Otherwise they rest on their last picture.
    const auto followVisibility = [this] {
        m_parts.preview->setActive(m_window->isVisible() &&
                                   m_window->visibility() != QWindow::Minimized &&
                                   m_window->isActive());
    };
    connect(m_window, &QWindow::visibilityChanged, this, followVisibility);
    connect(m_window, &QWindow::visibleChanged, this, followVisibility);
    connect(m_window, &QWindow::activeChanged, this, followVisibility);
    followVisibility();
    // And honour the Spotify filter, as the widgets do.
    const auto followFilter = [this] {
        m_parts.preview->setSpotifyOnly(m_parts.editor->settings().spotifyOnly);
        m_parts.preview->model()->setGlobalOffset(m_parts.editor->settings().lyricsOffset());
    };
    connect(m_parts.editor->store(), &SettingsStore::settingsChanged, this, followFilter);
    followFilter();
    return true;
}
