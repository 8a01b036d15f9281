#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>

// The texts and the graph geometry of the system widget, as pure functions.
//
// Byte counts are written by our own formatter (the README has the table):
// a number, a space and a unit. Decimal amounts (network rates) use
// 1000-based units from KB to GB; memory amounts use 1024-based units from B
// to TB with the same names. The digits after the point depend on the unit:
// none for B and KB, one for MB, two for GB and TB. Rounding is to the
// nearest, halves away from zero; an amount that rounds up to 1000 (or 1024)
// of its unit is written in the next unit.
namespace SystemFormat
{

// Fraction times 100, rounded, then "%": 0.426 gives "43%".
QString percent(double fraction);

// Bytes in decimal gigabytes, rounded, then " GB": 499.96e9 gives "500 GB".
QString gigabytes(qint64 bytes);

// Bytes per second, truncated to whole bytes, in KB, MB or GB (1000-based),
// then "/s": 512 gives "1 KB/s", 0 gives "0 KB/s".
QString speed(double bytesPerSecond);

// An amount of memory in 1024-based units: 16 GiB gives "16.00 GB".
QString memory(quint64 bytes);

// Time since the system started: "5d 3h", "3h 12m" or "42m".
QString uptime(double seconds);

// A graph is as wide as this many values (the sampler's one minute).
constexpr int graphSlots = 60;

// The points of a line graph of `values` (oldest first) in a box of
// `width` x `height`: the newest value at the right edge, one slot of
// width / (graphSlots - 1) between values, a value of `maximum` or more at the top edge,
// 0 at the bottom. A zero (or negative) maximum draws every positive value
// at the top and never divides by zero.
QList<QPointF> graphLine(const QList<double> &values, double maximum, double width, double height);

// The closed area under that line: down from the first point to the bottom
// edge, through the line, back down to the bottom. Empty for no values.
QList<QPointF> graphArea(const QList<double> &values, double maximum, double width, double height);

// The network graph's scale: the largest value, never below 100 kB/s.
double networkGraphMaximum(const QList<double> &downloadHistory);

} // namespace SystemFormat
