#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A display timeline: emits `tick` at 30 frames a second while `running`.
// Every timeline of the process steps on one shared timer, which runs only
// while some timeline runs: the drifting backdrop, the word sweep and the
// progress bar's glide change in the same frames instead of each in its own.
class FrameTimeline : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)

public:
    static constexpr int intervalMs = 33;

    explicit FrameTimeline(QObject *parent = nullptr);
    ~FrameTimeline() override;

    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // Timelines running in the process now.
    static int runningCount();

signals:
    void tick();
    void runningChanged();

private:
    bool m_running = false;
};
