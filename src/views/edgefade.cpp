/*
 * Erases towards the top and bottom edges by blending with "destination out", where only the
 * source's alpha matters. updatePaintNode turns the two fractions into the heights where the bands
 * end and start, then either paints gradients in tiles or fills two quads for the corner mask
 * shader.
 */
#include "edgefade.h"

#include "cornermask.h"
#include "paintertiles.h"
#include "renderpath.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSGGeometryNode>

#include <algorithm>
#include <iterator>

EdgeFade::EdgeFade(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void EdgeFade::setOpaqueFrom(double fraction)
{
    if (fraction == m_opaqueFrom)
        return;
    m_opaqueFrom = fraction;
    update();
    emit changed();
}

void EdgeFade::setOpaqueTo(double fraction)
{
    if (fraction == m_opaqueTo)
        return;
    m_opaqueTo = fraction;
    update();
    emit changed();
}

void EdgeFade::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *EdgeFade::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const float w = float(width());
    const float h = float(height());
    if (w <= 0 || h <= 0) {
        delete old;
        return nullptr;
    }
    // The properties keep the value they were given; only drawing limits it. At a height of 200,
    // fractions of 0.1 and 0.9 give 20 and 180.
    const float top = float(std::clamp(m_opaqueFrom, 0.0, 1.0)) * h;
    const float bottom = float(std::clamp(m_opaqueTo, 0.0, 1.0)) * h;
    return RenderPath::software() ? softwareNode(old, w, h, top, bottom)
                                  : graphicsNode(old, w, h, top, bottom);
}

QSGNode *EdgeFade::softwareNode(QSGNode *old, float w, float h, float top, float bottom)
{
    QList<QRectF> fading;
    // A band without height is left out of the tiles and of the painting, so the defaults 0 and 1
    // erase nothing.
    if (top > 0)
        fading.append(QRectF(0, 0, w, top));
    if (bottom < h)
        fading.append(QRectF(0, bottom, w, h - bottom));
    return painterTiles(old, this, fading, false, [w, h, top, bottom](QPainter &p, double opacity) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setOpacity(opacity);
        // What lies below keeps 1 minus the source's alpha: black removes it, transparent leaves
        // it whole.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        if (top > 0) {
            QLinearGradient band(0, 0, 0, top);
            band.setColorAt(0, Qt::black);
            band.setColorAt(1, Qt::transparent);
            p.fillRect(QRectF(0, 0, w, top), band);
        }
        if (bottom < h) {
            QLinearGradient band(0, bottom, 0, h);
            band.setColorAt(0, Qt::transparent);
            band.setColorAt(1, Qt::black);
            p.fillRect(QRectF(0, bottom, w, h - bottom), band);
        }
    });
}

QSGNode *EdgeFade::graphicsNode(QSGNode *old, float w, float h, float top, float bottom)
{
    // The eraser's shader with radius 0.5 erases the fraction e of what lies
    // below where a vertex carries the offset (e, 0), interpolated linearly.
    auto *node = cornerMaskNode(old, 12, false);
    // The coverage is distance minus radius plus a half, so an offset of (e, 0) gives e - 0.5 +
    // 0.5 = e.
    static_cast<CornerMaskMaterial *>(node->material())->radius = 0.5f;
    auto band = [w](float y0, float e0, float y1, float e1, CornerVertex *v) {
        const CornerVertex a{0, y0, e0, 0}, b{w, y0, e0, 0}, c{0, y1, e1, 0}, d{w, y1, e1, 0};
        const CornerVertex quad[] = {a, b, d, a, d, c};
        std::copy(std::begin(quad), std::end(quad), v);
    };
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    // Both quads are written even when a band is empty: its height is then zero and it covers no
    // pixels, while the vertex count stays at 12.
    band(0, 1, top, 0, v);
    band(bottom, 0, h, 1, v + 6);
    // The radius belongs to the material and the offsets to the vertices, so both are marked.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
