/*
 * Cuts rounded corners out of what is already drawn, touching only the four corner squares.
 * updatePaintNode limits the radius, then the software way draws cached alpha masks while the
 * graphics way gives the corner shader each vertex's offset from its arc's centre. Both follow the
 * same coverage rule, so a change to one must be matched in the other.
 */
#include "eraser.h"

#include "cornermask.h"
#include "paintertiles.h"
#include "renderpath.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

Eraser::Eraser(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void Eraser::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit changed();
}

void Eraser::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

std::array<QImage, 4> Eraser::cornerMasks(double radius, double scale)
{
    // The shader's coverage at each pixel centre of the top-left corner
    // square: how far the centre lies beyond the circle, plus half a pixel.
    const int n = std::max(1, int(std::ceil(radius * scale)));
    QImage topLeft(n, n, QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < n; ++j) {
        auto *line = reinterpret_cast<QRgb *>(topLeft.scanLine(j));
        for (int i = 0; i < n; ++i) {
            const double x = (i + 0.5) / scale;
            const double y = (j + 0.5) / scale;
            double coverage = 0;
            // After rounding up, the last centres can lie beyond the radius, where the straight
            // edge begins and nothing is erased.
            if (x < radius && y < radius) {
                // With radius 10 and scale 1, pixel (0, 0) lies 3.4 outside the circle and is
                // erased fully; pixel (2, 3) lies 0.08 inside, so its coverage is 0.42 and its
                // alpha 108.
                const double d = std::hypot(radius - x, radius - y) - radius;
                coverage = std::clamp(d + 0.5, 0.0, 1.0);
            }
            line[i] = qRgba(0, 0, 0, int(std::lround(coverage * 255)));
        }
    }
    // The arguments mirror horizontally and vertically, which gives the order top-left, top-right,
    // bottom-left, bottom-right that softwareNode relies on.
    std::array<QImage, 4> masks{topLeft, topLeft.mirrored(true, false),
                                topLeft.mirrored(false, true), topLeft.mirrored(true, true)};
    // Lets drawImage lay each mask out in item units, one mask pixel to one device pixel.
    for (QImage &mask : masks)
        mask.setDevicePixelRatio(scale);
    return masks;
}

QSGNode *Eraser::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const double w = width();
    const double h = height();
    // At most half the shorter side, so that the corner squares cannot overlap.
    const double r = std::clamp(m_radius, 0.0, std::min(w, h) / 2);
    if (r <= 0) {
        delete old;
        return nullptr;
    }
    return RenderPath::software() ? softwareNode(old, w, h, r) : graphicsNode(old, w, h, r);
}

QSGNode *Eraser::softwareNode(QSGNode *old, double w, double h, double r)
{
    const double scale = window()->effectiveDevicePixelRatio();
    // The masks depend on radius and scale alone, so a resize that leaves the limited radius
    // unchanged reuses them.
    if (m_cornerMasks[0].isNull() || m_maskRadius != r || m_maskScale != scale) {
        m_cornerMasks = cornerMasks(r, scale);
        m_maskRadius = r;
        m_maskScale = scale;
    }
    // Can exceed r because of the rounding: radius 10 at scale 1.25 makes 13 pixels, or 10.4
    // units.
    const double side = m_cornerMasks[0].width() / scale;
    const QList<QRectF> corners{QRectF(0, 0, side, side), QRectF(w - side, 0, side, side),
                                QRectF(0, h - side, side, side),
                                QRectF(w - side, h - side, side, side)};
    // The masks are captured by value, which shares their pixels and keeps them valid if the cache
    // is replaced later.
    return painterTiles(old, this, corners, false,
                        [masks = m_cornerMasks, w, h, side](QPainter &p, double opacity) {
                            p.setOpacity(opacity);
                            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                            p.drawImage(QPointF(0, 0), masks[0]);
                            p.drawImage(QPointF(w - side, 0), masks[1]);
                            p.drawImage(QPointF(0, h - side), masks[2]);
                            p.drawImage(QPointF(w - side, h - side), masks[3]);
                        });
}

QSGNode *Eraser::graphicsNode(QSGNode *old, double w, double h, double r)
{
    // Four corners of two triangles, three vertices each.
    auto *node = cornerMaskNode(old, 24, false);
    static_cast<CornerMaskMaterial *>(node->material())->radius = float(r);
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    // Each corner square, with every point's offset from the arc's centre,
    // signed so that the way out of the card is positive on both axes.
    const struct {
        // The square's top-left point, then the direction out of the card on each axis.
        double x0, y0, sx, sy;
    } corners[] = {{0, 0, -1, -1}, {w - r, 0, 1, -1}, {0, h - r, -1, 1}, {w - r, h - r, 1, 1}};
    for (const auto &c : corners) {
        // The arc's centre is the square's inner corner: (r, r) at the top left, (w - r, r) at the
        // top right.
        const double cx = c.sx < 0 ? c.x0 + r : c.x0;
        const double cy = c.sy < 0 ? c.y0 + r : c.y0;
        auto corner = [&](double x, double y) {
            // At the top left with r = 10, the outer point (0, 0) carries (10, 10) and the centre
            // (10, 10) carries (0, 0).
            return CornerVertex{float(x), float(y), float((x - cx) * c.sx), float((y - cy) * c.sy)};
        };
        const CornerVertex a = corner(c.x0, c.y0), b = corner(c.x0 + r, c.y0),
                           d = corner(c.x0, c.y0 + r), e = corner(c.x0 + r, c.y0 + r);
        *v++ = a;
        *v++ = b;
        *v++ = e;
        *v++ = a;
        *v++ = e;
        *v++ = d;
    }
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
