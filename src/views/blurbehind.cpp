/*
 * Keeps a window property in step with one item's rounded rectangle. Changes of activity, radius,
 * geometry or scene end in apply(), which maps the item to window pixels, has roundedRegion() cut
 * it into rectangles and hands these to setRegion(). An inactive or invisible item goes to clear()
 * instead, which passes an empty region. Without application window properties nothing is written.
 */
#include "blurbehind.h"

#include "windowproperties.h"

#include <QQuickWindow>

#include <cmath>

namespace
{

const QByteArray blurRegionName = QByteArrayLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION");

} // namespace

BlurBehind::BlurBehind(QQuickItem *parent)
    : QQuickItem(parent)
{
}

BlurBehind::~BlurBehind()
{
    // m_window is a QPointer, so it is null here if the window was destroyed first, and clear()
    // then does nothing.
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
        // Must come before m_window is replaced, or the old window would keep the region.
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
    // At most half the shorter side, so the two bands cannot overlap: 10 x 6 with radius 20 gives
    // 3.
    radius = std::clamp(radius, 0, std::min(rect.width(), rect.height()) / 2);
    // Top and bottom bands, one row per pixel, inset by the circle.
    for (int i = 0; i < radius; ++i) {
        // Measured from the middle of the pixel row; rounding the inset up keeps the row inside
        // the circle. Radius 4 gives insets 3, 1, 1, 1.
        const double dy = radius - i - 0.5;
        const int inset = int(std::ceil(radius - std::sqrt(radius * radius - dy * dy)));
        const int w = rect.width() - 2 * inset;
        rows.append(QRect(rect.x() + inset, rect.y() + i, w, 1));
        rows.append(QRect(rect.x() + inset, rect.bottom() - i, w, 1));
    }
    rows.append(QRect(rect.x(), rect.y() + radius, rect.width(), rect.height() - 2 * radius));
    return rows;
}

void BlurBehind::setRegion(WindowProperties &properties, WindowProperties::Window window,
                           const QList<QRect> &region)
{
    const WindowProperties::Atom atom = properties.atom(blurRegionName);
    if (region.isEmpty()) {
        properties.remove(window, atom);
    } else {
        std::vector<quint32> values;
        for (const QRect &r : region)
            values.insert(values.end(), {quint32(r.x()), quint32(r.y()), quint32(r.width()),
                                         quint32(r.height())});
        properties.set(window, atom,
                       WindowProperties::items32(WindowProperties::cardinalType, values));
    }
    properties.flush();
}

void BlurBehind::clear(QQuickWindow *window)
{
    WindowProperties *properties = applicationWindowProperties();
    // winId() would create a native window that does not exist yet; without a handle there is no
    // property to remove.
    if (!properties || !window || !window->handle())
        return;
    setRegion(*properties, WindowProperties::Window(window->winId()), {});
}

void BlurBehind::apply()
{
    if (!m_window)
        return;
    if (!m_active || !isVisible()) {
        clear(m_window);
        return;
    }
    WindowProperties *properties = applicationWindowProperties();
    if (!properties)
        return;
    // Item coordinates are device independent, the region is in pixels: at ratio 1.5, x 10.5
    // becomes 16.
    const qreal dpr = m_window->devicePixelRatio();
    const QRectF inWindow = mapRectToScene(QRectF(0, 0, width(), height()));
    const QRect pixels(qRound(inWindow.x() * dpr), qRound(inWindow.y() * dpr),
                       qRound(inWindow.width() * dpr), qRound(inWindow.height() * dpr));
    if (pixels.isEmpty())
        return;
    setRegion(*properties, WindowProperties::Window(m_window->winId()),
              roundedRegion(pixels, int(std::lround(m_radius * dpr))));
}
