/*
 * Draws an antialiased line just inside a rounded rectangle, in one colour or along a diagonal
 * gradient. Setters and size changes schedule a repaint, and the paint step then derives the
 * line's centre path and hands it to one of two builders. With the software renderer the path is
 * stroked by a painter into tiles around the edge; otherwise it becomes a triangle mesh whose
 * vertex colours come from the same gradient formula. Both builders rely on the paint step having
 * ruled out an empty box and a line without width.
 */
#include "cardborder.h"

#include "paintertiles.h"
#include "renderpath.h"

#include <QPainter>
#include <QPainterPath>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

CardBorder::CardBorder(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

void CardBorder::setRadius(double radius)
{
    // An unchanged value neither repaints nor signals, which also stops bindings from looping.
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit changed();
}

void CardBorder::setLineWidth(double width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    update();
    emit changed();
}

void CardBorder::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit changed();
}

void CardBorder::setGradient(const QList<QColor> &colors)
{
    if (colors == m_gradient)
        return;
    m_gradient = colors;
    update();
    emit changed();
}

void CardBorder::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The picture is in item coordinates, so a mere move needs no new one.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QColor CardBorder::colorAt(QPointF p) const
{
    if (m_gradient.isEmpty())
        return m_color;
    // Guards the divisions by the size below; a single colour has no neighbour to mix with.
    if (m_gradient.size() == 1 || width() <= 0 || height() <= 0)
        return m_gradient.first();
    // A gradient between two corners of the unit square, stretched to the box.
    const double t = std::clamp((p.x() / width() + p.y() / height()) / 2, 0.0, 1.0);
    const double at = t * (m_gradient.size() - 1);
    // The cap keeps i + 1 in range at the far corner. With three colours, t = 1 gives at = 2, i =
    // 1, f = 1, the last colour; t = 0.75 gives at = 1.5, halfway from the second to the third.
    const int i = std::min(int(at), int(m_gradient.size()) - 2);
    const double f = at - i;
    const QColor &a = m_gradient[i];
    const QColor &b = m_gradient[i + 1];
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                            float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

QSGNode *CardBorder::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0 || m_lineWidth <= 0) {
        delete old;
        return nullptr;
    }
    // The centre line of the stroke: the shape inset by half the line width.
    const double half = m_lineWidth / 2;
    // Example: radius 20 and line width 2 in a 100 x 60 box give half = 1 and r = 19, so the
    // line's outer edge has the radius asked for.
    const double r = std::clamp(m_radius - half, 0.0, std::min(w, h) / 2 - half);
    return RenderPath::software() ? softwareNode(old, w, h, half, r)
                                  : graphicsNode(old, w, h, half, r);
}

QSGNode *CardBorder::softwareNode(QSGNode *old, double w, double h, double half, double r)
{
    QBrush brush(m_gradient.isEmpty() ? m_color : m_gradient.first());
    // Two colours at least, or the stop positions would divide by zero. The gradient's t equals
    // the one in colorAt, so both renderers agree.
    if (m_gradient.size() > 1) {
        QLinearGradient along = unitSquareGradient(w, h, {0, 0}, {1, 1});
        for (qsizetype i = 0; i < m_gradient.size(); ++i)
            along.setColorAt(double(i) / double(m_gradient.size() - 1), m_gradient[i]);
        brush = QBrush(along);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(half, half, w - 2 * half, h - 2 * half), r, r);
    // The stroke lies within the corner radius (or the line width) of the
    // edges, and half a pixel beyond where it is antialiased.
    const double inset = std::ceil(std::max(m_radius, m_lineWidth)) + 1;
    // The closure owns copies of the path and pen because tiles may run it after this function has
    // returned.
    return painterTiles(
        old, this, frameTiles(w, h, inset), false,
        [shape, pen = QPen(brush, m_lineWidth)](QPainter &p, double opacity) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(opacity);
            p.strokePath(shape, pen);
        },
        true);
}

QSGNode *CardBorder::graphicsNode(QSGNode *old, double w, double h, double half, double r)
{
    // Valid only while `old` is null or a node made here.
    auto *node = static_cast<QSGGeometryNode *>(old);
    constexpr int arcSteps = 16;
    struct PathPoint {
        double x, y, nx, ny;
    };
    QList<PathPoint> path;
    const struct {
        double cx, cy, startDeg;
    } arcs[] = {
        {w - half - r, half + r, -90}, // top right
        {w - half - r, h - half - r, 0},
        {half + r, h - half - r, 90},
        {half + r, half + r, 180},
    };
    // Angles run clockwise, as y points down. Neighbouring arcs meet with equal normals, so the
    // segment joining them is a straight side.
    for (const auto &a : arcs) {
        for (int k = 0; k <= arcSteps; ++k) {
            const double angle = (a.startDeg + 90.0 * k / arcSteps) * M_PI / 180;
            const double nx = std::cos(angle), ny = std::sin(angle);
            path.append({a.cx + nx * r, a.cy + ny * r, nx, ny});
        }
    }
    // Closes the ring with the top side.
    path.append(path.first());

    // Four rows across the line: transparent just outside it, full colour
    // from half a pixel inside each edge, so the edges are antialiased.
    const double rows[4] = {half + 0.5, std::max(half - 0.5, 0.0), std::min(-half + 0.5, 0.0),
                            -half - 0.5};
    // A line thinner than a pixel is dimmed instead: width 0.5 peaks at half alpha.
    const double rowAlpha[4] = {0, std::min(1.0, m_lineWidth), std::min(1.0, m_lineWidth), 0};
    const int segments = int(path.size()) - 1;
    // Three strips of two triangles per segment: 4 * 17 points plus the closing one make 68
    // segments and 1224 vertices, whatever the item's size.
    const int vertexCount = segments * 3 * 6;
    if (!node) {
        node = new QSGGeometryNode;
        node->setGeometry(
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), vertexCount));
        node->geometry()->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    } else if (node->geometry()->vertexCount() != vertexCount) {
        node->geometry()->allocate(vertexCount);
    }
    // Fetched after any allocate(), which may replace the buffer.
    auto *v = node->geometry()->vertexDataAsColoredPoint2D();
    auto vertex = [&](const PathPoint &p, int row) {
        const double x = p.x + p.nx * rows[row];
        const double y = p.y + p.ny * rows[row];
        // Sampled at the shifted point, which may lie half a pixel outside the box; colorAt clamps
        // there.
        const QColor c = colorAt(QPointF(x, y));
        const double alpha = c.alphaF() * rowAlpha[row];
        // Premultiplied, as the vertex colour material expects.
        QSGGeometry::ColoredPoint2D out;
        // Opaque red at row alpha 0.5 becomes (128, 0, 0, 128).
        out.set(float(x), float(y), uchar(std::lround(c.redF() * alpha * 255)),
                uchar(std::lround(c.greenF() * alpha * 255)),
                uchar(std::lround(c.blueF() * alpha * 255)), uchar(std::lround(alpha * 255)));
        return out;
    };
    for (int s = 0; s < segments; ++s) {
        for (int row = 0; row < 3; ++row) {
            const auto a = vertex(path[s], row), b = vertex(path[s + 1], row),
                       c = vertex(path[s + 1], row + 1), d = vertex(path[s], row + 1);
            *v++ = a;
            *v++ = b;
            *v++ = c;
            *v++ = a;
            *v++ = c;
            *v++ = d;
        }
    }
    // Vertices are rewritten in place, which the renderer notices only through this flag.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
