#include "backgroundwork.h"

#include <QThreadPool>

QThreadPool *BackgroundWork::pool()
{
    // Made on first use and left to the end of the process, like Qt's own.
    static QThreadPool *const threads = [] {
        auto *pool = new QThreadPool;
        pool->setObjectName(QStringLiteral("BackgroundWork"));
        return pool;
    }();
    return threads;
}
