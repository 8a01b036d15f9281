/*
 * Computes each disc's box, turn and opacity directly from the time, with sines and cosines for
 * the drift and no state between calls.
 */
#include "discposes.h"

#include <algorithm>
#include <cmath>

DiscPose discPose(int index, double t, QSizeF box)
{
    const double w = box.width();
    const double h = box.height();
    const double side = 1.8 * std::max(w, h);
    switch (index) {
    case 0: {
        const double d = side;
        // In a box of 400 by 300 the side is 720; at t = 0 the disc stands at (-112, -210).
        return {QRectF((w - d) / 2 + std::cos(t / 11) * w * 0.12,
                       (h - d) / 2 + std::sin(t / 13) * h * 0.12, d, d),
                std::fmod(3 * t, 360), 1};
    }
    case 1: {
        const double d = 0.75 * side;
        // fmod keeps the sign, so this angle turns negative after t = 30.
        return {QRectF((w - d) / 2 + std::sin(t / 9) * w * 0.25,
                       (h - d) / 2 + std::cos(t / 12) * h * 0.25, d, d),
                std::fmod(120 - 4 * t, 360), 0.8};
    }
    case 2: {
        const double d = 0.55 * side;
        return {QRectF((w - d) / 2 + std::cos(t / 7) * w * 0.3,
                       (h - d) / 2 + std::sin(t / 10) * h * 0.3, d, d),
                std::fmod(240 + 6 * t, 360), 0.65};
    }
    default:
        // An unknown index gives an empty, fully transparent disc.
        return {QRectF(), 0, 0};
    }
}

QList<DiscPose> discPoses(double t, QSizeF box)
{
    QList<DiscPose> out;
    out.reserve(discCount);
    for (int i = 0; i < discCount; ++i)
        out.append(discPose(i, t, box));
    return out;
}
