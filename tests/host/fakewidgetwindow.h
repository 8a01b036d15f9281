#pragma once

#include "widgetwindow.h"

#include <QList>

// A widget window without a screen: keeps its frame and records every frame
// it was given, and whether it was animated.
class FakeWidgetWindow : public WidgetWindow
{
public:
    struct SetFrame {
        QRectF frame;
        bool animated;
        friend bool operator==(const SetFrame &, const SetFrame &) = default;
    };

    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame, bool animated) override
    {
        setFrames.append({frame, animated});
        if (frame == m_frame)
            return;
        m_frame = frame;
        emit frameChanged();
    }
    void setShown(bool shown) override { m_shown = shown; }
    bool isShown() const override { return m_shown; }

    // As the user or the window manager would: no record.
    void moveByHand(const QRectF &frame)
    {
        m_frame = frame;
        emit frameChanged();
    }

    QList<SetFrame> setFrames;

private:
    QRectF m_frame;
    bool m_shown = false;
};
