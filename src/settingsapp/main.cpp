// velloran-settings: the settings application. Edits the settings shared by
// the widgets and the shortcut agent, and sends the widgets' layout commands.
#include "renderdefaults.h"
#include "settingsapplication.h"
#include "singleinstance.h"
#include "typeface.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_SettingsPlugin)

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

int main(int argc, char *argv[])
{
    // The previews draw what the widgets draw, and cost what they cost when
    // drawn the same way: on a machine whose OpenGL is software, Qt Quick's
    // software renderer, on the main thread, painting every fill there
    // (measured with a song playing: 146 % of a core with software OpenGL
    // on a render thread, 11 % so).
    RenderDefaults::apply();
    RenderDefaults::preferSoftwareRendererWithoutGpu();
    QGuiApplication app(argc, argv);
    Typeface::apply();
    QGuiApplication::setOrganizationName(QStringLiteral("brannoway"));
    QGuiApplication::setApplicationName(QStringLiteral("velloran-settings"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velloran Settings"));
    // The desktop entry this window belongs to (taskbar icon and grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.brannoway.Velloran"));
    // A desktop style, unless the user chose another.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Fusion"));

    // One window per session: a second start brings the first forward.
    QObject instanceHolder;
    auto *instance = new SingleInstance(&instanceHolder);
    if (instance->claim() == SingleInstance::Role::Forwarded)
        return 0;

    SettingsApplication settings;
    if (!settings.load())
        return 1;
    QObject::connect(instance, &SingleInstance::activated, &settings, [&settings] {
        QQuickWindow *window = settings.window();
        if (window->visibility() == QWindow::Minimized)
            window->showNormal();
        else
            window->show();
        window->raise();
        window->requestActivate();
    });
    // For the start-up benchmark: the wall-clock time of the first frame.
    QObject::connect(&settings, &SettingsApplication::firstFrame, [] {
        qCDebug(lcEditor) << "first frame at" << QDateTime::currentMSecsSinceEpoch();
    });
    settings.window()->show();
    return app.exec();
}
