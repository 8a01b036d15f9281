#include "renderdefaults.h"

#include "frametimeline.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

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

} // namespace RenderDefaults
