#include "renderdefaults.h"

#include <QByteArray>
#include <QtGlobal>

namespace RenderDefaults
{

void apply()
{
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", QByteArrayLiteral("basic"));
    // Read by Mesa's llvmpipe only; GPU drivers ignore it.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArrayLiteral("1"));
}

} // namespace RenderDefaults
