/*
 * Keeps a window property in step with the item's rounded rectangle. Changes of state, radius,
 * geometry and window all end in apply(), which writes the whole region anew or has clear() delete
 * it. On platforms other than xcb there is no connection, and both leave the window alone.
 */
#include "blurbehind.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>

namespace
{

xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t blurAtom(xcb_connection_t *c)
{
    static const char name[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";
    // Waits for the server's answer, so each call costs a round trip. The length leaves out the
    // terminating zero, and the reply is ours to free.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

} // namespace

BlurBehind::BlurBehind(QQuickItem *parent)
    : QQuickItem(parent)
{
}

BlurBehind::~BlurBehind()
{
    clear(m_window);
}

void BlurBehind::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    apply();
    emit activeChanged();
}

void BlurBehind::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    apply();
    emit radiusChanged();
}

void BlurBehind::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The old window must lose its region before m_window is replaced; afterwards nothing here
        // would point to it.
        clear(m_window);
        m_window = data.window;
        apply();
    }
}

void BlurBehind::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    apply();
}

QList<QRect> BlurBehind::roundedRegion(const QRect &rect, int radius)
{
    QList<QRect> rows;
    radius = std::clamp(radius, 0, std::min(rect.width(), rect.height()) / 2);
    // Top and bottom bands, one row per pixel, inset by the circle.
    for (int i = 0; i < radius; ++i) {
        // Height of the pixel row's middle above the circle's centre. With radius 4 the first row
        // has dy = 3.5 and inset ceil(4 - 1.94) = 3; the next three rows get 1. Rounding up keeps
        // the row inside the arc.
        const double dy = radius - i - 0.5;
        const int inset = int(std::ceil(radius - std::sqrt(radius * radius - dy * dy)));
        const int w = rect.width() - 2 * inset;
        rows.append(QRect(rect.x() + inset, rect.y() + i, w, 1));
        rows.append(QRect(rect.x() + inset, rect.bottom() - i, w, 1));
    }
    rows.append(QRect(rect.x(), rect.y() + radius, rect.width(), rect.height() - 2 * radius));
    return rows;
}

void BlurBehind::clear(QQuickWindow *window)
{
    xcb_connection_t *c = x11Connection();
    // The handle is tested first because winId() would create a native window where none exists.
    if (!c || !window || !window->handle())
        return;
    xcb_delete_property(c, xcb_window_t(window->winId()), blurAtom(c));
    xcb_flush(c);
}

void BlurBehind::apply()
{
    if (!m_window)
        return;
    if (!m_active || !isVisible()) {
        clear(m_window);
        return;
    }
    xcb_connection_t *c = x11Connection();
    if (!c)
        return;
    const qreal dpr = m_window->devicePixelRatio();
    // Scene coordinates are logical, while the region is in device pixels: x = 10 at a ratio of
    // 1.5 becomes 15.
    const QRectF inWindow = mapRectToScene(QRectF(0, 0, width(), height()));
    const QRect pixels(qRound(inWindow.x() * dpr), qRound(inWindow.y() * dpr),
                       qRound(inWindow.width() * dpr), qRound(inWindow.height() * dpr));
    if (pixels.isEmpty())
        return;
    QList<quint32> values;
    for (const QRect &r : roundedRegion(pixels, int(std::lround(m_radius * dpr))))
        values << quint32(r.x()) << quint32(r.y()) << quint32(r.width()) << quint32(r.height());
    // The length counts 32-bit values, not bytes: four for each rectangle.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window->winId()), blurAtom(c),
                        XCB_ATOM_CARDINAL, 32, uint32_t(values.size()), values.constData());
    xcb_flush(c);
}
