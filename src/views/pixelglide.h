#pragma once

#include "frametimeline.h"

#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// A fraction of a length of `pixels` device pixels that glides linearly to
// each new `target` over `duration` milliseconds, shown in whole pixels:
// `value` is always a whole number of pixels over `pixels`, and changes only
// when the glide reaches another pixel. Between those steps the frame clock
// is not asked for ticks, so a bar that moves a pixel or two a second draws
// a frame or two a second. Not running, it follows `target` at once.
class PixelGlide : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double pixels READ pixels WRITE setPixels NOTIFY pixelsChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    explicit PixelGlide(QObject *parent = nullptr);

    double target() const { return m_target; }
    void setTarget(double target);
    double pixels() const { return m_pixels; }
    void setPixels(double pixels);
    int duration() const { return m_duration; }
    void setDuration(int ms);
    bool isRunning() const { return m_running; }
    void setRunning(bool running);
    double value() const { return m_value; }

    // The whole pixel nearest to `fraction` of `pixels`, as a fraction;
    // `fraction` itself when there are no pixels to count.
    static double snapped(double fraction, double pixels);
    // Milliseconds after the start of a glide from `from` to `to` over
    // `duration` ms at which its snapped value next differs from the one at
    // `now` ms; `duration` when it does not change again before the end.
    static double nextStep(double from, double to, double pixels, double duration, double now);

signals:
    void targetChanged();
    void pixelsChanged();
    void durationChanged();
    void runningChanged();
    void valueChanged();

private:
    // Where the glide is now, unsnapped.
    double position() const;
    void step();
    void settle();
    void show(double fraction);

    double m_target = 0;
    double m_pixels = 0;
    int m_duration = 1000;
    bool m_running = true;
    double m_value = 0;
    double m_from = 0;
    QElapsedTimer m_since; // valid while gliding
    FrameTimeline m_timeline;
};
