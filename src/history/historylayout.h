#pragma once

#include <QString>

// The rules of the recently-played list, as pure functions.
namespace HistoryLayout
{

constexpr double rowHeight = 48;
constexpr double rowSpacing = 12;
// How much the last row of a full list fades: it is drawn at 1 - 0.85.
constexpr double fadeDepth = 0.85;

// How long ago a song played, from whole minutes (truncated toward zero):
// "Just now" (0 or less, so also a time in the future), "5m ago",
// "2h ago" (from 60 minutes), "Yesterday" (from 24 hours), "3d ago" (from
// 48 hours). Both times are seconds on the same clock.
QString relativeTimeLabel(double playedAt, double now);

// Rows that fit a list of this height: each takes 48 plus 12 of spacing,
// the last needs no spacing; always at least one.
int visibleRowCount(double height);

// Opacity of row `index` (from 0) in a list of `visibleRows`: from 1 down
// to 0.15 in equal steps, which depend on the rows that fit, not on the
// rows actually shown.
double rowOpacity(int index, int visibleRows);

} // namespace HistoryLayout
