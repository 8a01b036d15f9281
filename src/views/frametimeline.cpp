#include "frametimeline.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The one clock behind every timeline of the thread. Tick n falls at
// ceil(n * 1000 / 30) ms of the clock's time; a tick is made only when a
// timeline or the animations want one, at the first grid time at or after
// the earliest wish and never twice on the same grid time. Running late
// (a busy machine) skips grid times instead of catching up on them.
class FrameClock : public QObject
{
public:
    FrameClock()
    {
        m_time.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &FrameClock::step);
    }

    static FrameClock &instance()
    {
        // Never destroyed: timelines and the animation driver may outlive
        // every other static of the process.
        static auto *clock = new FrameClock;
        return *clock;
    }

    qint64 now() const { return m_time.elapsed(); }

    void add(FrameTimeline *timeline)
    {
        m_timelines.append(timeline);
        schedule();
    }

    void remove(FrameTimeline *timeline)
    {
        m_timelines.removeOne(timeline);
        schedule();
    }

    void setAnimating(bool animating)
    {
        m_animating = animating;
        schedule();
    }

    void setDriver(QAnimationDriver *driver) { m_driver = driver; }

    // Called for a window's request to draw: true holds it for the next
    // tick, because the window has drawn in this tick's time already.
    bool holdFrame(QWindow *window)
    {
        const qint64 slot = slotAtOrAfter(now() + 1) - 1; // the one now is in
        auto last = m_frameSlots.find(window);
        if (last == m_frameSlots.end()) {
            m_frameSlots.insert(window, slot);
            connect(window, &QObject::destroyed, this,
                    [this, window] { m_frameSlots.remove(window); });
            return false;
        }
        if (*last != slot) {
            *last = slot;
            return false;
        }
        if (!m_heldWindows.contains(window))
            m_heldWindows.append(window);
        schedule();
        return true;
    }
    int running() const { return int(m_timelines.size()); }
    quint64 ticks() const { return m_ticks; }

    void schedule()
    {
        if (m_stepping)
            return; // step() schedules once at its end
        const qint64 now = this->now();
        qint64 wanted =
            m_animating || !m_heldWindows.isEmpty() ? now : std::numeric_limits<qint64>::max();
        for (const FrameTimeline *timeline : std::as_const(m_timelines))
            wanted = std::min(wanted, timeline->m_wakeAt);
        if (wanted == std::numeric_limits<qint64>::max()) {
            m_timer.stop();
            return;
        }
        // Never a tick right away: what asks for one has just drawn its
        // present state.
        const qint64 slot = std::max(slotAtOrAfter(std::max(wanted, now + 1)), m_lastSlot + 1);
        m_timer.start(int(std::clamp<qint64>(slotTime(slot) - now, 0, 24 * 3600 * 1000)));
    }

private:
    static constexpr qint64 fps = FrameTimeline::framesPerSecond;

    static qint64 slotTime(qint64 slot) { return (slot * 1000 + fps - 1) / fps; }
    // The first slot whose time is `t` or later.
    static qint64 slotAtOrAfter(qint64 t) { return t <= 0 ? 0 : (t - 1) * fps / 1000 + 1; }

    void step()
    {
        const qint64 now = this->now();
        m_lastSlot = slotAtOrAfter(now + 1) - 1;
        ++m_ticks;
        m_stepping = true;
        // Animations first, so timelines read the state of this frame.
        if (m_animating && m_driver)
            m_driver->advance();
        const QList<FrameTimeline *> timelines = m_timelines;
        for (FrameTimeline *timeline : timelines)
            // One that stopped (or was deleted) in an earlier tick handler
            // has left the list.
            if (m_timelines.contains(timeline) && timeline->m_wakeAt <= now)
                emit timeline->tick();
        // Held frames: drawn with this tick's changes.
        for (const QPointer<QWindow> &window : std::exchange(m_heldWindows, {}))
            if (window)
                window->requestUpdate();
        m_stepping = false;
        schedule();
    }

    QElapsedTimer m_time;
    QTimer m_timer;
    QList<FrameTimeline *> m_timelines;
    QAnimationDriver *m_driver = nullptr;
    bool m_animating = false;
    // The slot of each paced window's last frame, and the windows whose
    // frame waits for the next tick.
    QHash<const QObject *, qint64> m_frameSlots;
    QList<QPointer<QWindow>> m_heldWindows;
    bool m_stepping = false;
    qint64 m_lastSlot = -1;
    quint64 m_ticks = 0;
};

namespace
{

// Advances Qt's animations of its thread on the frame clock's ticks, while
// any animation runs.
class FrameAnimationDriver : public QAnimationDriver
{
protected:
    void start() override
    {
        QAnimationDriver::start();
        FrameClock::instance().setAnimating(true);
    }

    void stop() override
    {
        QAnimationDriver::stop();
        FrameClock::instance().setAnimating(false);
    }
};

// Lets a Qt Quick window draw once per tick of the clock: a request to draw
// again in the same tick's time (a layer asking for a frame after the one
// that changed it, a model change just after a tick) is held and drawn with
// the next tick's changes.
class FramePacer : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        auto *window = qobject_cast<QQuickWindow *>(watched);
        return window && FrameClock::instance().holdFrame(window);
    }
};

} // namespace

FrameTimeline::FrameTimeline(QObject *parent)
    : QObject(parent)
{
}

FrameTimeline::~FrameTimeline()
{
    if (m_running)
        FrameClock::instance().remove(this);
}

void FrameTimeline::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_wakeAt = 0;
    if (running)
        FrameClock::instance().add(this);
    else
        FrameClock::instance().remove(this);
    emit runningChanged();
}

void FrameTimeline::skip(double ms)
{
    FrameClock &clock = FrameClock::instance();
    // NaN and negative waits wait for nothing; a year counts as for ever.
    constexpr double aYear = 365.0 * 24 * 3600 * 1000;
    const double wait = ms > 0 ? std::min(std::ceil(ms), aYear) : 0;
    m_wakeAt = wait >= aYear ? std::numeric_limits<qint64>::max() : clock.now() + qint64(wait);
    if (m_running)
        clock.schedule();
}

int FrameTimeline::runningCount()
{
    return FrameClock::instance().running();
}

quint64 FrameTimeline::tickCount()
{
    return FrameClock::instance().ticks();
}

void FrameTimeline::paceWindows()
{
    static FrameAnimationDriver *driver = nullptr;
    if (driver)
        return;
    // Kept for the life of the process, like the clock they step on.
    driver = new FrameAnimationDriver;
    FrameClock::instance().setDriver(driver);
    driver->install();
    QCoreApplication::instance()->installEventFilter(new FramePacer);
}
