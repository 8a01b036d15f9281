/*
 * Turns raw sampler values into display texts and graph points, without keeping any state. Byte
 * amounts go through one integer formatter, which speed() and memory() call with their own base
 * and range of units. Doubles are range-checked before they become integers, because converting
 * one that does not fit is undefined in C++.
 */
#include "systemformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

struct Unit {
    const char *name;
    int digits; // after the decimal point
};
// The index of a unit is also the exponent of its base: MB at index 2 stands for base * base. The
// constants below are such indices, so the order matters.
constexpr Unit units[] = {{"B", 0}, {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}};
constexpr int kilo = 1, giga = 3, tera = 4;

// 128 bits, because byteCount() multiplies a 64-bit amount by up to 100, which can exceed 64 bits.
unsigned __int128 power(unsigned base, int exponent)
{
    unsigned __int128 result = 1;
    while (exponent-- > 0)
        result *= base;
    return result;
}

// Writes `bytes` in the smallest unit from `first` to `last` in which it
// stays below one `base` of that unit once rounded.
QString byteCount(quint64 bytes, unsigned base, int first, int last)
{
    for (int unit = first;; ++unit) {
        const unsigned __int128 scale = power(10, units[unit].digits);
        const unsigned __int128 divisor = power(base, unit);
        // Exact integer rounding, halves up (away from zero for amounts).
        const unsigned __int128 scaled = (bytes * scale + divisor / 2) / divisor;
        // 999,999 bytes with base 1000 round to 1000 KB, so the loop moves on and writes 1.0 MB.
        // The last unit takes whatever is left, which also ends the loop.
        if (scaled >= base * scale && unit < last)
            continue;
        const quint64 whole = quint64(scaled / scale);
        QString text = QString::number(whole);
        // Padding keeps zeros after the point: 1,050,000,000 bytes give scaled = 105, and the
        // remainder 5 must become "05".
        if (units[unit].digits > 0)
            text += QLatin1Char('.') + QString::number(quint64(scaled % scale))
                                           .rightJustified(units[unit].digits, QLatin1Char('0'));
        return text + QLatin1Char(' ') + QLatin1String(units[unit].name);
    }
}

// Half away from zero; not-a-number counts as 0, and huge values saturate.
qint64 roundedToInteger(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0
               : value > 0       ? std::numeric_limits<qint64>::max()
                                 : std::numeric_limits<qint64>::min();
    const double rounded = std::round(value);
    // The limit lies just under 2^63, so the cast below cannot overflow.
    if (rounded >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

} // namespace

namespace SystemFormat
{

QString percent(double fraction)
{
    return QString::number(roundedToInteger(fraction * 100)) + QLatin1Char('%');
}

QString gigabytes(qint64 bytes)
{
    constexpr qint64 giga = 1'000'000'000;
    qint64 whole = bytes / giga;
    // Rounding by the remainder avoids adding half a unit to `bytes`, which could overflow.
    // -1,500,000,000 splits into -1 and -500,000,000 and becomes -2.
    const qint64 rest = bytes % giga; // carries the sign of `bytes`
    if (rest >= giga / 2)
        ++whole;
    else if (rest <= -giga / 2)
        --whole;
    return QString::number(whole) + QLatin1String(" GB");
}

QString speed(double bytesPerSecond)
{
    quint64 bytes = 0;
    if (bytesPerSecond >= 1.8e19)
        bytes = std::numeric_limits<quint64>::max();
    else if (bytesPerSecond >= 1) // also false for not-a-number
        bytes = quint64(bytesPerSecond);
    return byteCount(bytes, 1000, kilo, giga) + QLatin1String("/s");
}

QString memory(quint64 bytes)
{
    return byteCount(bytes, 1024, 0, tera);
}

QString uptime(double seconds)
{
    const qint64 s = seconds >= 1 && seconds < 9.2e18 ? qint64(seconds) : 0;
    const qint64 days = s / 86400;
    const qint64 hours = s / 3600 - days * 24;
    const qint64 minutes = s / 60;
    if (days > 0)
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes);
}

QList<QPointF> graphLine(const QList<double> &values, double maximum, double width, double height)
{
    QList<QPointF> points;
    points.reserve(values.size());
    // 60 slots have 59 gaps, so a full history spans the whole width; a shorter one starts further
    // right.
    const double step = width / std::max(graphSlots - 1, 1);
    const double top = std::max(maximum, std::numeric_limits<double>::min());
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Not-a-number is drawn as 0, never as a jump to the top.
        const double level = std::isnan(values[i]) ? 0 : std::min(1.0, values[i] / top);
        points.append({width - double(n - 1 - i) * step, height * (1 - level)});
    }
    return points;
}

QList<QPointF> graphArea(const QList<double> &values, double maximum, double width, double height)
{
    QList<QPointF> points = graphLine(values, maximum, width, height);
    if (points.isEmpty())
        return points;
    points.prepend({points.first().x(), height});
    points.append({points.last().x(), height});
    return points;
}

double networkGraphMaximum(const QList<double> &downloadHistory)
{
    double maximum = 100'000;
    // std::max keeps its first argument when the comparison fails, so a not-a-number value leaves
    // the maximum alone.
    for (const double value : downloadHistory)
        maximum = std::max(maximum, value);
    return maximum;
}

} // namespace SystemFormat
