/*
 * Computes time labels, cover sides and texture sizes from the arguments alone, with no state kept
 * between calls.
 */
#include "viewrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

ViewRules::ViewRules(QObject *parent) : QObject(parent) {}

QString ViewRules::time(double seconds)
{
    // Capped while still a double, so the cast cannot overflow; 61.9 becomes 61 and reads 1:01.
    constexpr double most = std::numeric_limits<int>::max();
    const qint64 whole = std::isfinite(seconds) && seconds > 0
                             ? qint64(std::min(std::trunc(seconds), most))
                             : 0;
    const qint64 s = whole % 60;
    return QString::number(whole / 60) + QLatin1Char(':') + (s < 10 ? QStringLiteral("0") : QString())
           + QString::number(s);
}

double ViewRules::widgetCoverSide(double height, double innerWidth, double coverSize)
{
    // The floor comes last, so it wins even over an innerWidth below 80.
    return std::max(std::min(coverSize * 0.4 * height, innerWidth), 80.0);
}

double ViewRules::lockCoverSide(double width, double height, double coverSize)
{
    // At 1920 by 1080, coverSize 1 gives 540, while 2 would give 1080 and is cut to 777.6.
    return std::min({0.45 * width, 0.72 * height,
                     coverSize * std::min(0.5 * height, 0.31 * width)});
}

QSize ViewRules::scaledTextureSize(double width, double height, double downscale)
{
    // A downscale of zero or less leaves the length unscaled; 1000 at 3 gives 334.
    const auto side = [downscale](double length) {
        const double scaled = downscale > 0 ? std::ceil(length / downscale) : length;
        return std::isfinite(scaled) && scaled >= 1 ? int(std::min(scaled, 16384.0)) : 1;
    };
    return QSize(side(width), side(height));
}
