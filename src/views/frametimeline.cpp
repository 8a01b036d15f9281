#include "frametimeline.h"

#include <QTimer>

namespace
{

struct SharedTimer {
    QTimer timer;
    int running = 0;
    SharedTimer()
    {
        timer.setInterval(FrameTimeline::intervalMs);
        timer.setTimerType(Qt::PreciseTimer);
    }
};

SharedTimer &shared()
{
    static SharedTimer instance;
    return instance;
}

} // namespace

FrameTimeline::FrameTimeline(QObject *parent)
    : QObject(parent)
{
    connect(&shared().timer, &QTimer::timeout, this, [this] {
        if (m_running)
            emit tick();
    });
}

FrameTimeline::~FrameTimeline()
{
    setRunning(false);
}

void FrameTimeline::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    SharedTimer &s = shared();
    if (running) {
        if (s.running++ == 0)
            s.timer.start();
    } else if (--s.running == 0) {
        s.timer.stop();
    }
    emit runningChanged();
}

int FrameTimeline::runningCount()
{
    return shared().running;
}
