/*
 * Draws a black rectangle that scales what lies below it by one factor and adds black by another.
 * The setters and a change of size only schedule an update; updatePaintNode() then clamps both
 * factors to 0..1 and hands them to one of two node builders, chosen by the render path. One
 * paints with composition modes, the other fills a quad whose material carries the factors.
 */
#include "veil.h"

#include "cornermask.h"
#include "paintertiles.h"
#include "renderpath.h"

#include <QPainter>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>
#include <iterator>

Veil::Veil(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void Veil::setAlpha(double alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    update();
    emit changed();
}

void Veil::setKeep(double keep)
{
    if (keep == m_keep)
        return;
    m_keep = keep;
    update();
    emit changed();
}

void Veil::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *Veil::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const float w = float(width());
    const float h = float(height());
    if (w <= 0 || h <= 0) {
        // Returning null does not free the previous node, so it is deleted here.
        delete old;
        return nullptr;
    }
    const double alpha = std::clamp(m_alpha, 0.0, 1.0);
    const double keep = std::clamp(m_keep, 0.0, 1.0);
    return RenderPath::software() ? softwareNode(old, w, h, alpha, keep)
                                  : graphicsNode(old, w, h, alpha, keep);
}

QSGNode *Veil::softwareNode(QSGNode *old, float w, float h, double alpha, double keep)
{
    // Like the material, the veil ignores the opacity it inherits.
    return painterTiles(old, this, bandTiles(w, h), false,
                        [w, h, alpha, keep](QPainter &p, double) {
                            p.setRenderHint(QPainter::Antialiasing, false);
                            const QRectF box(0, 0, w, h);
                            // With keep equal to 1 - alpha, such as 0.4 and 0.6, scaling and
                            // adding is plain source-over. The tolerance is half a step of an
                            // 8-bit channel.
                            if (std::abs(keep - (1 - alpha)) < 0.5 / 255) {
                                // Black laid over what is below: the usual blending, one pass.
                                p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(alpha)));
                                return;
                            }
                            // DestinationIn multiplies by the source's alpha: keep 0.25 turns a
                            // channel of 200 into 50. It has to come before Plus, or the added
                            // black would be scaled too.
                            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                            p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(keep)));
                            if (alpha > 0) {
                                p.setCompositionMode(QPainter::CompositionMode_Plus);
                                p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(alpha)));
                            }
                        });
}

QSGNode *Veil::graphicsNode(QSGNode *old, float w, float h, double alpha, double keep)
{
    auto *node = cornerMaskNode(old, 6, true);
    auto *material = static_cast<CornerMaskMaterial *>(node->material());
    material->alpha = float(alpha);
    material->keep = float(keep);
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    const CornerVertex a{0, 0, 0, 0}, b{w, 0, 0, 0}, d{0, h, 0, 0}, e{w, h, 0, 0};
    // Two triangles sharing the diagonal from a to e: six vertices, the number passed to
    // cornerMaskNode().
    const CornerVertex quad[] = {a, b, e, a, e, d};
    std::copy(std::begin(quad), std::end(quad), v);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
