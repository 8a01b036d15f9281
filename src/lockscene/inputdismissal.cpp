/*
 * Turns the first sign of a person at the machine into a single signal. The event filter sorts
 * events by type and measures pointer moves from the fixed starting point, so a slow drift adds
 * up.
 */
#include "inputdismissal.h"

#include <QKeyEvent>
#include <QMouseEvent>

InputDismissal::InputDismissal(QPoint pointerAtStart, QObject *parent)
    : QObject(parent)
    , m_start(pointerAtStart)
{
}

bool InputDismissal::isRealMove(QPoint start, QPoint now)
{
    // Compares squares, without a root: (5, 6) gives 61, not above 64; (6, 6) gives 72 and counts.
    const QPoint delta = now - start;
    return delta.x() * delta.x() + delta.y() * delta.y() > moveThreshold * moveThreshold;
}

bool InputDismissal::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            dismiss();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        dismiss();
        break;
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        const auto *pointer = static_cast<QSinglePointEvent *>(event);
        if (isRealMove(m_start, pointer->globalPosition().toPoint()))
            dismiss();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void InputDismissal::dismiss()
{
    if (m_dismissed)
        return;
    // Set before emitting, so an event handled during the signal cannot emit again.
    m_dismissed = true;
    emit dismissed();
}
