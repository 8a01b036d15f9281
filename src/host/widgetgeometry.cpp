/*
 * Works out where widget windows go: default places, fitting to a work area, a text form for
 * frames, and resizing by the mouse. For a resize, edgesAt() picks the edges from the press and
 * resizedFrame() applies the offset to them; fitting the result to a screen is a separate step,
 * clampedFrame().
 */
#include "widgetgeometry.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace WidgetGeometry
{

QHash<QString, QRectF> defaultFrames(const QRectF &visible)
{
    const double width = 350;
    // Three margins: above, between and below the two left widgets. On a height of 900 each gets
    // (900 - 48) / 2 = 426.
    const double halfHeight = (visible.height() - 3 * margin) * 0.5;
    return {
        {lyricsId, QRectF(visible.right() - width - margin, visible.top() + margin, width,
                          visible.height() - 2 * margin)},
        {historyId, QRectF(visible.left() + margin, visible.top() + margin, width, halfHeight)},
        {systemId, QRectF(visible.left() + margin, visible.bottom() - margin - halfHeight, width,
                          halfHeight)},
    };
}

QRectF clampedFrame(const QRectF &frame, const QRectF &visible)
{
    // min(max(..)) rather than std::clamp: the upper bound may lie below the
    // lower one, and then it wins.
    const double width = std::min(std::max(minimumSide, frame.width()), visible.width());
    const double height = std::min(std::max(minimumSide, frame.height()), visible.height());
    // Uses the width already limited above, so the right edge fits too: on a screen 1440 wide, a
    // frame 350 wide at x 1300 moves to 1090.
    const double x = std::min(std::max(frame.left(), visible.left()), visible.right() - width);
    const double y = std::min(std::max(frame.top(), visible.top()), visible.bottom() - height);
    return {x, y, width, height};
}

static QString number(double value)
{
    // The shortest digits that read back as the same double, so a frame survives the trip through
    // text.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QRectF rectFromText(const QString &text)
{
    static const QRegularExpression numberPattern(
        QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    // Slots without a number stay zero, and numbers after the fourth are ignored.
    double values[4] = {0, 0, 0, 0};
    int index = 0;
    for (auto it = numberPattern.globalMatch(text); it.hasNext() && index < 4; ++index) {
        const double value = it.next().captured().toDouble();
        // A number too large for a double reads as infinity and becomes 0.
        values[index] = std::isfinite(value) ? value : 0;
    }
    return {values[0], values[1], values[2], values[3]};
}

Edges edgesAt(const QPointF &point, const QSizeF &size, double cornerRadius)
{
    Edges edges;
    edges.left = point.x() < grip;
    edges.right = point.x() > size.width() - grip;
    edges.top = point.y() < grip;
    edges.bottom = point.y() > size.height() - grip;
    // Limited to half of each side, so the corner squares do not overlap.
    const double r = std::min({cornerRadius, size.width() / 2, size.height() / 2});
    // With so small a radius, the straight bands already cover the corner squares.
    if (r <= grip)
        return edges;
    const bool left = point.x()<r, right = point.x()> size.width() - r;
    const bool top = point.y()<r, bottom = point.y()> size.height() - r;
    if ((left || right) && (top || bottom)) {
        const QPointF centre(left ? r : size.width() - r, top ? r : size.height() - r);
        // With r 22 and grip 10, a press at (11, 11) is about 15.6 from the centre (22, 22), more
        // than 12, so it grabs left and top though it lies in neither straight band.
        if (std::hypot(point.x() - centre.x(), point.y() - centre.y()) > r - grip) {
            edges.left = left;
            edges.right = right;
            edges.top = top;
            edges.bottom = bottom;
        }
    }
    return edges;
}

QRectF resizedFrame(const QRectF &atPress, const Edges &edges, const QPointF &offset)
{
    double x = atPress.x(), y = atPress.y();
    double width = atPress.width(), height = atPress.height();
    if (edges.right)
        width = std::max(atPress.width() + offset.x(), minimumSide);
    if (edges.left) {
        // The width is limited first and x follows from it, which keeps the right edge still.
        // Dragging the left edge of a frame at x 100, width 300, by +100 gives width 240 and x
        // 160, not 200.
        width = std::max(atPress.width() - offset.x(), minimumSide);
        x = atPress.right() - width;
    }
    if (edges.bottom)
        height = std::max(atPress.height() + offset.y(), minimumSide);
    if (edges.top) {
        height = std::max(atPress.height() - offset.y(), minimumSide);
        y = atPress.bottom() - height;
    }
    return {x, y, width, height};
}

} // namespace WidgetGeometry
