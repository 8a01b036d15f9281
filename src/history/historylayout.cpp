#include "historylayout.h"

#include <algorithm>
#include <cmath>

namespace HistoryLayout
{

QString relativeTimeLabel(double playedAt, double now)
{
    const double minutes = std::trunc((now - playedAt) / 60);
    // Also catches not-a-number, which compares false with everything.
    if (!(minutes >= 1))
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(qint64(minutes));
    if (minutes < 1440)
        return QStringLiteral("%1h ago").arg(qint64(minutes / 60));
    if (minutes < 2880)
        return QStringLiteral("Yesterday");
    // Beyond any real clock the count stops growing rather than overflow.
    const double days = std::min(std::trunc(minutes / 1440), 1e15);
    return QStringLiteral("%1d ago").arg(qint64(days));
}

int visibleRowCount(double height)
{
    const double fit = std::floor((height + rowSpacing) / (rowHeight + rowSpacing));
    if (!(fit >= 1))
        return 1;
    return int(std::min(fit, 1e6));
}

double rowOpacity(int index, int visibleRows)
{
    return 1 - index * fadeDepth / std::max(visibleRows - 1, 1);
}

} // namespace HistoryLayout
