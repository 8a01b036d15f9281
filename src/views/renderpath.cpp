/*
 * Answers one question for the whole process, whether Qt Quick paints in software, and makes Qt
 * Quick follow a yes. The checks go from explicit to implied: environment, then the backend set in
 * code, then the platform name.
 */
#include "renderpath.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QStringList>

Q_LOGGING_CATEGORY(lcRenderPath, "velloran.views.renderpath")

namespace
{

bool decide()
{
    // QMLSCENE_DEVICE is consulted only when QT_QUICK_BACKEND is unset or empty. A non-empty name
    // decides alone, so anything but "software" gives false even on the offscreen platform.
    const QByteArray chosen = qgetenv("QT_QUICK_BACKEND").isEmpty()
                                  ? qgetenv("QMLSCENE_DEVICE")
                                  : qgetenv("QT_QUICK_BACKEND");
    if (!chosen.isEmpty())
        return chosen == "software";
    if (QQuickWindow::sceneGraphBackend() == QLatin1String("software"))
        return true;
    // Qt Quick itself falls back to the software renderer on the platforms
    // without OpenGL; say so up front, so nothing asks before a window does.
    static const QStringList withoutOpenGl = {QStringLiteral("offscreen"),
                                              QStringLiteral("minimal"),
                                              QStringLiteral("linuxfb"), QStringLiteral("vnc")};
    return withoutOpenGl.contains(QGuiApplication::platformName());
}

} // namespace

bool RenderPath::software()
{
    // The initialiser runs once, and later changes to the environment or platform no longer
    // matter.
    static const bool answer = [] {
        Q_ASSERT_X(QGuiApplication::instance(), "RenderPath", "asked before the application");
        const bool software = decide();
        if (software)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCDebug(lcRenderPath) << "renderer:" << (software ? "software" : "graphics API");
        return software;
    }();
    return answer;
}
