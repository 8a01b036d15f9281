#pragma once

#include <QDebug>

// A window's outer frame (decorations included) in X11 root coordinates:
// origin at the top-left of the screen, y downwards.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFrame &, const WindowFrame &) = default;
};

inline QDebug operator<<(QDebug debug, const WindowFrame &frame)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "WindowFrame(" << frame.x << ", " << frame.y << ", " << frame.width << "x"
                    << frame.height << ")";
    return debug;
}
