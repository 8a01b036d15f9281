/*
 * Draws a two-colour diagonal gradient by one of two ways that must look alike: a QPainter fill in
 * tiles for the software renderer, or four coloured vertices for the graphics API. A change of
 * colour or size calls update, and updatePaintNode then refills the existing node or builds the
 * first one.
 */
#include "diagonalgradient.h"

#include "paintertiles.h"
#include "renderpath.h"

#include <QPainter>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <array>
#include <cmath>

DiagonalGradient::DiagonalGradient(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents, true);
    connect(this, &DiagonalGradient::changed, this, &QQuickItem::update);
}

void DiagonalGradient::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move is covered by the item's transform and needs no new node contents.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *DiagonalGradient::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    return RenderPath::software() ? softwareNode(old) : graphicsNode(old);
}

QSGNode *DiagonalGradient::softwareNode(QSGNode *old)
{
    const double w = width();
    const double h = height();
    QLinearGradient diagonal = unitSquareGradient(w, h, {0, 1}, {1, 0});
    diagonal.setColorAt(0, m_startColor);
    diagonal.setColorAt(1, m_endColor);
    // Alpha is interpolated between the two ends, so it is 255 throughout only when both ends are.
    const bool opaque = m_startColor.alpha() == 255 && m_endColor.alpha() == 255;
    return painterTiles(
        old, this, bandTiles(w, h), opaque,
        [w, h, diagonal](QPainter &p, double opacity) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setOpacity(opacity);
            p.fillRect(QRectF(0, 0, w, h), diagonal);
        },
        true);
}

QSGNode *DiagonalGradient::graphicsNode(QSGNode *old)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        node->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4));
        node->geometry()->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        // The node deletes its geometry, and likewise its material, when it is deleted itself.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // t = (u + (1 - v)) / 2 is linear in the unit square, so colours given at
    // the corners and interpolated across two triangles are the gradient.
    auto colour = [&](double u, double v) {
        // Bottom-left gives 0, top-right gives 1, and the other two corners 0.5.
        const double t = (u + (1 - v)) / 2;
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const double alpha = mix(m_startColor.alphaF(), m_endColor.alphaF());
        // The vertex colour material expects premultiplied colours: full red at alpha 0.5 is
        // stored as 128, 0, 0, 128.
        return std::array<uchar, 4>{
            uchar(std::lround(mix(m_startColor.redF(), m_endColor.redF()) * alpha * 255)),
            uchar(std::lround(mix(m_startColor.greenF(), m_endColor.greenF()) * alpha * 255)),
            uchar(std::lround(mix(m_startColor.blueF(), m_endColor.blueF()) * alpha * 255)),
            uchar(std::lround(alpha * 255))};
    };
    auto *v = node->geometry()->vertexDataAsColoredPoint2D();
    // Strip order: the first three corners make one triangle, the last three the other.
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const auto c = colour(corners[i][0], corners[i][1]);
        v[i].set(float(corners[i][0] * width()), float(corners[i][1] * height()), c[0], c[1], c[2],
                 c[3]);
    }
    // The vertices, colours included, were rewritten in place, which the renderer does not notice
    // by itself.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
