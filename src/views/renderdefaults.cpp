/*
 * Settles how the process renders and which platform plugin it loads, mostly by writing
 * environment variables that Qt and Mesa read later, so a call counts only when it comes before
 * that reading. Settings already present in the environment are left alone. choosePlatform works
 * purely from its arguments, while preferX11 gathers those from the process and acts on the
 * result.
 */
#include "renderdefaults.h"

#include "frametimeline.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QtGlobal>

#include <cstdio>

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
    // Qt runs this while the application object is constructed, so onApplication sees the value of
    // QSG_RENDER_LOOP as left above: "basic", or whatever the user had set.
    qAddPreRoutine(onApplication);
}

Platform choosePlatform(const QStringList &arguments, const QByteArray &qpaPlatform,
                        const QByteArray &display)
{
    // An empty QT_QPA_PLATFORM counts as no choice, the same as an unset one.
    if (!qpaPlatform.isEmpty())
        return Platform::AsChosen;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument.startsWith(QLatin1String("-platform=")) ||
            argument.startsWith(QLatin1String("--platform=")))
            return Platform::AsChosen;
    }
    return display.isEmpty() ? Platform::NoDisplay : Platform::X11;
}

bool preferX11(int argc, char **argv, const char *program)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (choosePlatform(arguments, qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"))) {
    case Platform::AsChosen:
        return true;
    case Platform::X11:
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
        return true;
    case Platform::NoDisplay:
        break;
    }
    fprintf(stderr, "%s: no X display (DISPLAY is not set): it runs on X11 or Xwayland\n", program);
    return false;
}

bool openGlIsSoftware()
{
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0)
        return true;
    QStringList nodes;
    const QDir dri(QStringLiteral("/dev/dri"));
    // Device nodes are neither regular files nor directories, so QDir lists them only with the
    // System filter. Without a /dev/dri the list is empty and just the node added below is tried.
    for (const QString &name : dri.entryList(QDir::System | QDir::Files))
        nodes << dri.filePath(name);
    nodes << QStringLiteral("/dev/nvidia0");
    for (const QString &node : std::as_const(nodes)) {
        // Opening is the test, not existence: a node this user has no permission to open counts as
        // no GPU. The first one that opens settles the answer.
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
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (openGlIsSoftware())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace RenderDefaults
