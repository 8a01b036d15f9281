#include "pixelglide.h"

#include <algorithm>
#include <cmath>

PixelGlide::PixelGlide(QObject *parent)
    : QObject(parent)
{
    connect(&m_timeline, &FrameTimeline::tick, this, &PixelGlide::step);
}

double PixelGlide::snapped(double fraction, double pixels)
{
    if (!(pixels > 0) || !std::isfinite(pixels))
        return fraction;
    return std::round(fraction * pixels) / pixels;
}

double PixelGlide::nextStep(double from, double to, double pixels, double duration, double now)
{
    if (!(pixels > 0) || from == to || !(duration > 0))
        return duration;
    const double t = std::clamp(now / duration, 0.0, 1.0);
    const double at = (from + (to - from) * t) * pixels;
    const double shown = std::round(at);
    if (shown == std::round(to * pixels))
        return duration;
    // std::round turns at the half pixel: upwards the next pixel shows from
    // shown + 0.5 on, downwards the last one shows down to shown - 0.5.
    const double edge = to > from ? shown + 0.5 : shown - 0.5;
    const double when = duration * (edge / pixels - from) / (to - from);
    return std::clamp(when, now, duration);
}

void PixelGlide::setTarget(double target)
{
    if (!std::isfinite(target))
        target = 0;
    if (target == m_target)
        return;
    // Mid-glide the new glide starts from the pixel on screen: the glide's
    // own position may already be a pixel or more further on (a late tick on
    // a busy machine), and starting there would first step the bar onwards.
    const double from = m_since.isValid() ? m_value : position();
    m_target = target;
    emit targetChanged();
    if (!m_running || m_duration <= 0 || !(m_pixels > 0)) {
        settle();
        return;
    }
    m_from = from;
    m_since.start();
    m_timeline.setRunning(true);
    // The first step waits for the glide to reach another pixel.
    m_timeline.skip(nextStep(m_from, m_target, m_pixels, m_duration, 0));
}

void PixelGlide::setPixels(double pixels)
{
    if (pixels == m_pixels)
        return;
    m_pixels = pixels;
    emit pixelsChanged();
    if (m_since.isValid())
        step();
    else
        settle();
}

void PixelGlide::setDuration(int ms)
{
    if (ms == m_duration)
        return;
    m_duration = ms;
    emit durationChanged();
}

void PixelGlide::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
    if (!running)
        settle();
}

double PixelGlide::position() const
{
    if (!m_since.isValid() || m_duration <= 0)
        return m_target;
    const double t = std::min(1.0, double(m_since.elapsed()) / m_duration);
    return m_from + (m_target - m_from) * t;
}

void PixelGlide::step()
{
    const double now = double(m_since.elapsed());
    if (now >= m_duration) {
        settle();
        return;
    }
    show(position());
    const double next = nextStep(m_from, m_target, m_pixels, m_duration, now);
    if (next >= m_duration && snapped(m_target, m_pixels) == m_value) {
        // Nothing left to show: the rest of the glide stays on this pixel.
        settle();
        return;
    }
    m_timeline.skip(next - now);
}

void PixelGlide::settle()
{
    m_since.invalidate();
    m_timeline.setRunning(false);
    show(m_target);
}

void PixelGlide::show(double fraction)
{
    const double value = snapped(fraction, m_pixels);
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}
