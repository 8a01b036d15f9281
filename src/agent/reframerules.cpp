/*
 * Decides which windows count and where they go: visibleFrame gives the usable area, targetFrame
 * narrows it between the widgets, and isAtTarget later compares a window with that result.
 */
#include "reframerules.h"

#include <algorithm>
#include <cstdlib>

bool isStandardWindow(WindowKind kind, bool transient)
{
    if (kind == WindowKind::Unspecified)
        return !transient;
    return kind == WindowKind::Normal;
}

WindowFrame visibleFrame(const WindowFrame &screen, const std::optional<WindowFrame> &workArea)
{
    if (!workArea)
        return screen;
    const int left = std::max(screen.x, workArea->x);
    const int top = std::max(screen.y, workArea->y);
    const int right = std::min(screen.x + screen.width, workArea->x + workArea->width);
    const int bottom = std::min(screen.y + screen.height, workArea->y + workArea->height);
    if (right <= left || bottom <= top)
        return screen;
    return {left, top, right - left, bottom - top};
}

WindowFrame targetFrame(const WindowFrame &visible, const std::vector<WindowFrame> &widgets)
{
    int left = visible.x + 3;
    int right = visible.x + visible.width - 3;
    const double middle = visible.x + visible.width * 0.5;
    // With a visible frame from 0 to 1920, a widget at 1600 that is 300 wide has its centre at
    // 1750, past 960, so right drops from 1917 to 1594 and the width becomes 1591.
    for (const WindowFrame &widget : widgets) {
        const double centre = widget.x + widget.width * 0.5;
        if (centre >= middle)
            right = std::min(right, widget.x - 6);
        else
            left = std::max(left, widget.x + widget.width + 6);
    }
    return {left, visible.y + 3, std::max(300, right - left), visible.height - 6};
}

bool isAtTarget(const WindowFrame &frame, const WindowFrame &target, SizeSteps steps)
{
    // The comparison is strict: with a step of 10, a difference of 9 passes and 10 does not. A
    // step of 0 counts as 1, an exact match.
    return frame.x == target.x && frame.y == target.y &&
           std::abs(frame.width - target.width) < std::max(1, steps.width) &&
           std::abs(frame.height - target.height) < std::max(1, steps.height);
}
