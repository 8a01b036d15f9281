#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A display timeline: emits `tick` at up to 30 frames a second while
// `running`.
//
// Every timeline of the process steps on one frame clock whose ticks fall on
// a fixed grid of 30 a second, and once paceWindows() has run so do the
// Qt Quick animations of the thread (behaviours, number animations, pauses):
// the drifting backdrop, the word sweep, the progress bar and the line glides
// change in the same tick, and a window draws at most 30 frames a second. The
// clock runs only while a timeline or an animation needs it; a timeline that
// knows its picture holds still for a while can skip the ticks until then,
// and the clock sleeps if nothing else needs it.
class FrameTimeline : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)

public:
    static constexpr int framesPerSecond = 30;

    explicit FrameTimeline(QObject *parent = nullptr);
    ~FrameTimeline() override;

    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // No tick before `ms` milliseconds from now: the next one is the first
    // tick of the grid at or after that time; an infinite wait lasts until
    // running starts again, which also clears any wait.
    Q_INVOKABLE void skip(double ms);

    // Timelines running in the process now (skipping ones included).
    static int runningCount();
    // Ticks the clock has made since the process started.
    static quint64 tickCount();
    // Paces the Qt Quick windows of the calling thread by the frame clock:
    // their animations step on its ticks instead of Qt's own 60-a-second
    // timer, and each window draws at most one frame per tick (a request
    // for a second waits for the next tick). For the thread that owns the
    // windows when it also draws them (the "basic" render loop): a render
    // loop with a thread of its own drives the animations itself. Needs the
    // application object.
    static void paceWindows();

signals:
    void tick();
    void runningChanged();

private:
    friend class FrameClock;
    bool m_running = false;
    // Clock time (ms) before which no tick is wanted.
    qint64 m_wakeAt = 0;
};
