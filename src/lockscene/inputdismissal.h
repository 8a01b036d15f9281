#pragma once

#include <QObject>
#include <QPoint>

// Tells when someone is at the machine while the scene runs on its own: the
// first key press, mouse button, wheel turn or touch, or a real movement of
// the pointer. Install it as an event filter on the scene's window; it emits
// dismissed() once.
//
// Showing a window under the pointer produces a move to where the pointer
// already is, and a resting mouse may report jitters of a pixel or two: a
// move counts only once the pointer is more than `moveThreshold` pixels from
// where it was when the scene appeared. A key still held from the shortcut
// that started the scene repeats as auto-repeat presses, which do not count.
class InputDismissal : public QObject
{
    Q_OBJECT
public:
    static constexpr int moveThreshold = 8;

    // `pointerAtStart`: the pointer's global position when the scene appeared.
    explicit InputDismissal(QPoint pointerAtStart, QObject *parent = nullptr);

    // Whether the pointer going from `start` to `now` (global positions) is a
    // real movement.
    static bool isRealMove(QPoint start, QPoint now);

    bool isDismissed() const { return m_dismissed; }
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void dismissed();

private:
    void dismiss();

    QPoint m_start;
    bool m_dismissed = false;
};
