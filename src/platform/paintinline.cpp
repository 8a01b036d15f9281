// Qt 6.4's raster paint engine hands every fill taller than about 96 rows to
// the global thread pool in pieces and waits on a semaphore for them, unless
// the painting thread is one of that pool's own. Under the software renderer
// a full-screen scene paints several such fills every frame, and each
// hand-off wakes a pool thread and puts the main thread to sleep: measured at
// 1920x1080, the scene took about two fifths less processor time painting
// every fill on the main thread. The engine asks QThreadPool::contains()
// whether the painter's thread belongs to the pool; this program answers yes
// for its main thread. Qt's image conversions and scalings ask the same
// question, so on the main thread they stay there too. The pool itself runs
// what is started on it as before.
//
// Defined in the executable, this definition comes before Qt Core's in the
// dynamic lookup; every other question goes on to Qt Core's own.
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

bool QThreadPool::contains(const QThread *thread) const
{
    using Contains = bool (*)(const QThreadPool *, const QThread *);
    static const Contains qtContains =
        reinterpret_cast<Contains>(dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && thread == app->thread() && this == QThreadPool::globalInstance())
        return true;
    return qtContains ? qtContains(this, thread) : false;
}
