/*
 * Chooses Qt Quick's rendering set-up through environment variables, a start-up hook and a probe
 * for GPU device nodes. apply() has to run before the application object is made, because the hook
 * it registers runs while that object is constructed. The renderer choice is a separate call and
 * must come before the first window.
 */
#include "renderdefaults.h"

#include "frametimeline.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

namespace RenderDefaults
{

namespace
{

void onApplication()
{
    // A render loop with a thread of its own drives the animations itself.
    if (qgetenv("QSG_RENDER_LOOP") == "basic")
        FrameTimeline::paceWindows();
}

} // namespace

void apply()
{
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", QByteArrayLiteral("basic"));
    // Read by Mesa's llvmpipe only; GPU drivers ignore it.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArrayLiteral("1"));
    qAddPreRoutine(onApplication);
}

bool openGlIsSoftware()
{
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0)
        return true;
    QStringList nodes;
    const QDir dri(QStringLiteral("/dev/dri"));
    for (const QString &name : dri.entryList(QDir::System | QDir::Files))
        nodes << dri.filePath(name);
    nodes << QStringLiteral("/dev/nvidia0");
    // Opening for read and write asks more than that the node exists: one this user has no
    // permission for counts as no GPU. The first that opens settles the answer.
    for (const QString &node : std::as_const(nodes)) {
        const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
    }
    return true;
}

void preferSoftwareRendererWithoutGpu()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (openGlIsSoftware())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace RenderDefaults
