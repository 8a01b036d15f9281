/*
 * Opens two frameless QML windows at the left of the primary screen, one for the play history and
 * one for the system sampler. Both go through showWidget(), which gives a view the host's model
 * and settings plus the one object it observes. The caller owns the windows; the objects reached
 * through the host must outlive them.
 */
#include "sidewidgetwindows.h"

#include "host.h"
#include "lyricsscenemodel.h"
#include "recentlyplayed.h"
#include "settingsstore.h"
#include "systemmonitor.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace
{

// `observed` is the name of the view property that receives `object`, so it has to match the QML
// file named by `view`.
std::unique_ptr<QQuickView> showWidget(const QString &view, const char *observed, QObject *object,
                                       Host &host, QPoint position)
{
    auto window = std::make_unique<QQuickView>();
    // Everything handed in belongs to the host, not to QML.
    for (QObject *owned :
         {object, static_cast<QObject *>(&host.model()), static_cast<QObject *>(&host.settings())})
        QQmlEngine::setObjectOwnership(owned, QQmlEngine::CppOwnership);
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    window->setFlags(Qt::FramelessWindowHint | Qt::Window);
    window->setTitle(QStringLiteral("Cantorel"));
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource(), so the root object has its values from creation on.
    window->setInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(&host.model())},
         {QStringLiteral("settings"), QVariant::fromValue(&host.settings())},
         {QLatin1String(observed), QVariant::fromValue(object)}});
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/") + view));
    window->setGeometry(QRect(position, QSize(350, 413)));
    window->show();
    return window;
}

} // namespace

SideWidgetWindows showSideWidgetWindows(Host &host)
{
    constexpr int margin = 16;
    const QRect visible = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry()
                              : QRect(0, 0, 1440, 900);
    SideWidgetWindows windows;
    windows.recentlyPlayed =
        showWidget(QStringLiteral("RecentlyPlayedView.qml"), "history", &host.history(), host,
                   visible.topLeft() + QPoint(margin, margin));
    // The 413 here must equal the height set in showWidget(), or the lower margin is off. With 900
    // rows from 0, y is 899 + 1 - 16 - 413 = 471 and the window ends at 884, 16 short of the edge.
    windows.system =
        showWidget(QStringLiteral("SystemMonitorView.qml"), "system", &host.system(), host,
                   QPoint(visible.left() + margin, visible.bottom() + 1 - margin - 413));
    return windows;
}
