#include "cardshape.h"

#include "renderpath.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

bool softwareRenderer(const QQuickItem *)
{
    return RenderPath::software();
}

namespace
{

// The software renderer's path for the items below: they paint with the
// renderer's own QPainter, straight into the window's backing store (or a
// layer's pixmap) in node order, so composition modes blend with what was
// drawn below exactly as the materials' blend states do.
//
// The renderer repaints a node only inside its dirty region, but sends the
// whole rectangle of a node that painted to the window system. So an item is
// cut into tiles, one node each, all painting the same picture clipped to
// their own tile: a change under a small part of the card (a line of lyrics,
// the progress bar) then repaints and sends only the tiles it touches.
class PainterNode : public QSGRenderNode
{
public:
    using Paint = PainterPaint;

    explicit PainterNode(QQuickWindow *window)
        : m_window(window)
    {
    }

    // `tile` is this node's part of the item's rectangle `item`. A `kept`
    // picture is painted once into an image of the tile's pixels and that
    // image is drawn on every frame: for paints that lay their picture over
    // what is below at the opacity given, and that cost more than drawing
    // an image (a stroked path is stroked whole for every tile).
    void set(const QRectF &tile, const QRectF &item, bool opaque, Paint paint, bool kept)
    {
        m_tile = tile;
        m_item = item;
        m_opaque = opaque;
        m_paint = std::move(paint);
        m_kept = kept;
        m_picture = QImage();
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState *state) override
    {
        auto *painter = static_cast<QPainter *>(m_window->rendererInterface()->getResource(
            m_window, QSGRendererInterface::PainterResource));
        if (!painter || !m_paint)
            return;
        // The clip is in the renderer's coordinates: set it before the node's
        // own transform. The painter's window (a layer's projection) stays.
        const QTransform transform = matrix()->toTransform();
        QRegion clip(ownPixels(transform));
        if (const QRegion *dirty = state->clipRegion())
            clip &= *dirty;
        painter->setWorldTransform(QTransform());
        painter->setClipRegion(clip);
        if (m_kept && keepable(transform)) {
            const QRect own = ownPixels(transform);
            if (m_picture.isNull() || m_pictureTransform != transform) {
                // The same raster operations as painting in place, into an
                // image that covers exactly the pixels this tile owns.
                m_picture = QImage(own.size(), QImage::Format_ARGB32_Premultiplied);
                m_picture.fill(Qt::transparent);
                QPainter keep(&m_picture);
                keep.setWorldTransform(transform * QTransform::fromTranslate(-own.left(), -own.top()));
                m_paint(keep, 1.0);
                m_pictureTransform = transform;
            }
            painter->setOpacity(inheritedOpacity());
            painter->drawImage(own.topLeft(), m_picture);
            return;
        }
        painter->setWorldTransform(transform);
        m_paint(*painter, inheritedOpacity());
    }

    RenderingFlags flags() const override
    {
        return m_opaque ? BoundedRectRendering | OpaqueRendering : BoundedRectRendering;
    }
    QRectF rect() const override { return m_tile; }

private:
    // Kept pictures are for plain placements: scaled at most, and on whole
    // device pixels, where an image lands exactly where the paint would.
    static bool keepable(const QTransform &transform)
    {
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        return transform.type() <= QTransform::TxScale && whole(transform.dx())
               && whole(transform.dy());
    }

    // The pixels this tile paints: a pixel that two tiles share goes to the
    // one its centre lies in (erasing or veiling it twice would show), one
    // on the item's outer edge is painted in part, as the item would be.
    QRect ownPixels(const QTransform &transform) const
    {
        const QRectF t = transform.mapRect(m_tile);
        const QRectF outer = transform.mapRect(m_item);
        auto edge = [](double at, double outerAt, bool low) {
            if (std::abs(at - outerAt) < 1e-6)
                return low ? int(std::floor(at)) : int(std::ceil(at));
            return int(std::lround(at));
        };
        return QRect(QPoint(edge(t.left(), outer.left(), true), edge(t.top(), outer.top(), true)),
                     QPoint(edge(t.right(), outer.right(), false) - 1,
                            edge(t.bottom(), outer.bottom(), false) - 1));
    }

    QQuickWindow *m_window;
    QRectF m_tile;
    QRectF m_item;
    bool m_opaque = false;
    Paint m_paint;
    bool m_kept = false;
    QImage m_picture;
    QTransform m_pictureTransform;
};

} // namespace

QSGNode *painterTiles(QSGNode *old, QQuickItem *item, const QList<QRectF> &tiles, bool opaque,
                      const PainterPaint &paint, bool kept)
{
    if (kept) {
        // A kept picture on whole device pixels is shown by image nodes:
        // the renderer draws those only where the window changed, where a
        // painter node sends its whole tile (a line swept beside the card's
        // border would send the border's tiles beside it too).
        const double scale = item->window()->effectiveDevicePixelRatio();
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        const bool onPixels = std::all_of(tiles.begin(), tiles.end(), [&](const QRectF &t) {
            return whole(t.x() * scale) && whole(t.y() * scale) && whole(t.width() * scale)
                   && whole(t.height() * scale);
        });
        if (onPixels) {
            delete old;
            auto *parent = new QSGNode;
            for (const QRectF &tile : tiles) {
                const QRect pixels(QPoint(int(std::lround(tile.x() * scale)),
                                          int(std::lround(tile.y() * scale))),
                                   QSize(int(std::lround(tile.width() * scale)),
                                         int(std::lround(tile.height() * scale))));
                if (pixels.isEmpty())
                    continue;
                QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                {
                    QPainter p(&picture);
                    p.translate(-pixels.topLeft());
                    p.scale(scale, scale);
                    paint(p, 1.0);
                }
                QSGImageNode *node = item->window()->createImageNode();
                node->setTexture(item->window()->createTextureFromImage(
                    picture, opaque ? QQuickWindow::CreateTextureOptions()
                                    : QQuickWindow::TextureHasAlphaChannel));
                node->setOwnsTexture(true);
                node->setFiltering(QSGTexture::Nearest);
                node->setRect(tile);
                node->setSourceRect(QRectF(QPointF(0, 0), picture.size()));
                parent->appendChildNode(node);
            }
            return parent;
        }
    }
    QSGNode *parent = old;
    // (A parent of image nodes, from a kept picture, is made again too.)
    if (!parent || parent->type() != QSGNode::BasicNodeType
        || (parent->firstChild() && parent->firstChild()->type() != QSGNode::RenderNodeType)) {
        delete old;
        parent = new QSGNode;
    }
    while (parent->childCount() > tiles.size()) {
        QSGNode *last = parent->lastChild();
        parent->removeChildNode(last);
        delete last;
    }
    while (parent->childCount() < tiles.size())
        parent->appendChildNode(new PainterNode(item->window()));
    const QRectF whole(0, 0, item->width(), item->height());
    int i = 0;
    for (QSGNode *child = parent->firstChild(); child; child = child->nextSibling())
        static_cast<PainterNode *>(child)->set(tiles[i++], whole, opaque, paint, kept);
    return parent;
}

namespace
{

// The item's rectangle in horizontal bands of about `band` high.
QList<QRectF> bands(double w, double h, double band = 64)
{
    QList<QRectF> out;
    const int count = std::max(1, int(std::ceil(h / band)));
    for (int i = 0; i < count; ++i) {
        const double top = i * band;
        const double bottom = i + 1 == count ? h : (i + 1) * band;
        out.append(QRectF(0, top, w, bottom - top));
    }
    return out;
}

// The frame of the item's rectangle `inset` wide: top and bottom strips
// across the width, the sides between them in pieces of about `band` high;
// the whole rectangle when the frame would cover it.
QList<QRectF> frame(double w, double h, double inset, double band = 64)
{
    if (2 * inset >= w || 2 * inset >= h)
        return {QRectF(0, 0, w, h)};
    QList<QRectF> out{QRectF(0, 0, w, inset), QRectF(0, h - inset, w, inset)};
    for (const QRectF &piece : bands(inset, h - 2 * inset, band)) {
        out.append(piece.translated(0, inset));
        out.append(piece.translated(w - inset, inset));
    }
    return out;
}

// A linear gradient over a w x h box that is linear in the unit square, as
// vertex colours at the corners give it: 0 at the unit point `from`, 1 at
// `to`, stretched with the box.
QLinearGradient unitSquareGradient(double w, double h, QPointF from, QPointF to)
{
    const double du = to.x() - from.x();
    const double dv = to.y() - from.y();
    const double length2 = du * du + dv * dv;
    // t = ((x - x0) a + (y - y0) b) for these a, b; a gradient along D has
    // t = (p - p0) . D / |D|^2, so D = (a, b) / (a^2 + b^2).
    const double a = du / (length2 * w);
    const double b = dv / (length2 * h);
    const double ab2 = a * a + b * b;
    const QPointF start(from.x() * w, from.y() * h);
    return QLinearGradient(start, start + QPointF(a / ab2, b / ab2));
}

// One shader for the corner eraser and the veil: their uniforms are the
// same, their blending differs (each has a material type, and so a
// pipeline, of its own).
class CornerMaskMaterial : public QSGMaterial
{
public:
    explicit CornerMaskMaterial(bool veil)
        : veil(veil)
    {
        setFlag(Blending);
    }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType erase;
        static QSGMaterialType veilType;
        return veil ? &veilType : &erase;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *o = static_cast<const CornerMaskMaterial *>(other);
        if (radius != o->radius)
            return radius < o->radius ? -1 : 1;
        if (alpha != o->alpha)
            return alpha < o->alpha ? -1 : 1;
        if (keep != o->keep)
            return keep < o->keep ? -1 : 1;
        return 0;
    }

    const bool veil;
    float radius = 0; // the eraser's corners
    float alpha = 0;  // the veil's black
    float keep = 1;   // the veil's scale of what lies below
};

class CornerMaskShader : public QSGMaterialShader
{
public:
    CornerMaskShader()
    {
        setShaderFileName(VertexStage,
                          QStringLiteral(":/qt/qml/Velloran/Views/shaders/cornermask.vert.qsb"));
        setShaderFileName(FragmentStage,
                          QStringLiteral(":/qt/qml/Velloran/Views/shaders/cornermask.frag.qsb"));
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        if (state.isMatrixDirty())
            std::memcpy(buffer->data(), state.combinedMatrix().constData(), 64);
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, 4);
        }
        const auto *material = static_cast<CornerMaskMaterial *>(newMaterial);
        const float veil = material->veil ? 1.0f : 0.0f;
        std::memcpy(buffer->data() + 68, &material->radius, 4);
        std::memcpy(buffer->data() + 72, &material->alpha, 4);
        std::memcpy(buffer->data() + 76, &veil, 4);
        return true;
    }

    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *state,
                                     QSGMaterial *newMaterial, QSGMaterial *) override
    {
        const auto *material = static_cast<CornerMaskMaterial *>(newMaterial);
        state->blendEnable = true;
        if (!material->veil) {
            // Destination out: what lies below keeps (1 - coverage) of itself.
            state->srcColor = GraphicsPipelineState::Zero;
            state->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
        } else {
            // The black added as it is, what lies below scaled by `keep`.
            state->srcColor = GraphicsPipelineState::One;
            state->dstColor = GraphicsPipelineState::ConstantColor;
            state->blendConstant =
                QColor::fromRgbF(material->keep, material->keep, material->keep, material->keep);
        }
        return true;
    }
};

QSGMaterialShader *CornerMaskMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new CornerMaskShader;
}

struct CornerVertex {
    float x, y;
    float outwardX, outwardY;
};

const QSGGeometry::AttributeSet &cornerAttributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
    };
    static const QSGGeometry::AttributeSet set = {2, sizeof(CornerVertex), attributes};
    return set;
}

QSGGeometryNode *cornerMaskNode(QSGNode *old, int vertexCount, bool veil)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (node)
        return node;
    node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(cornerAttributes(), vertexCount);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new CornerMaskMaterial(veil));
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

} // namespace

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
            if (x < radius && y < radius) {
                const double d = std::hypot(radius - x, radius - y) - radius;
                coverage = std::clamp(d + 0.5, 0.0, 1.0);
            }
            line[i] = qRgba(0, 0, 0, int(std::lround(coverage * 255)));
        }
    }
    std::array<QImage, 4> masks{topLeft, topLeft.mirrored(true, false),
                                topLeft.mirrored(false, true), topLeft.mirrored(true, true)};
    for (QImage &mask : masks)
        mask.setDevicePixelRatio(scale);
    return masks;
}

QSGNode *Eraser::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const double w = width();
    const double h = height();
    const double r = std::clamp(m_radius, 0.0, std::min(w, h) / 2);
    if (r <= 0) {
        delete old;
        return nullptr;
    }
    if (softwareRenderer(this)) {
        const double scale = window()->effectiveDevicePixelRatio();
        if (m_cornerMasks[0].isNull() || m_maskRadius != r || m_maskScale != scale) {
            m_cornerMasks = cornerMasks(r, scale);
            m_maskRadius = r;
            m_maskScale = scale;
        }
        const double side = m_cornerMasks[0].width() / scale;
        const QList<QRectF> corners{QRectF(0, 0, side, side), QRectF(w - side, 0, side, side),
                                    QRectF(0, h - side, side, side),
                                    QRectF(w - side, h - side, side, side)};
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
    auto *node = cornerMaskNode(old, 24, false);
    static_cast<CornerMaskMaterial *>(node->material())->radius = float(r);
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    // Each corner square, with every point's offset from the arc's centre,
    // signed so that the way out of the card is positive on both axes.
    const struct {
        double x0, y0, sx, sy;
    } corners[] = {{0, 0, -1, -1}, {w - r, 0, 1, -1}, {0, h - r, -1, 1}, {w - r, h - r, 1, 1}};
    for (const auto &c : corners) {
        const double cx = c.sx < 0 ? c.x0 + r : c.x0;
        const double cy = c.sy < 0 ? c.y0 + r : c.y0;
        auto corner = [&](double x, double y) {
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
    const float top = float(std::clamp(m_opaqueFrom, 0.0, 1.0)) * h;
    const float bottom = float(std::clamp(m_opaqueTo, 0.0, 1.0)) * h;
    if (softwareRenderer(this)) {
        QList<QRectF> fading;
        if (top > 0)
            fading.append(QRectF(0, 0, w, top));
        if (bottom < h)
            fading.append(QRectF(0, bottom, w, h - bottom));
        return painterTiles(old, this, fading, false,
                            [w, h, top, bottom](QPainter &p, double opacity) {
                                p.setRenderHint(QPainter::Antialiasing, false);
                                p.setOpacity(opacity);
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
    // The eraser's shader with radius 0.5 erases the fraction e of what lies
    // below where a vertex carries the offset (e, 0), interpolated linearly.
    auto *node = cornerMaskNode(old, 12, false);
    static_cast<CornerMaskMaterial *>(node->material())->radius = 0.5f;
    auto band = [w](float y0, float e0, float y1, float e1, CornerVertex *v) {
        const CornerVertex a{0, y0, e0, 0}, b{w, y0, e0, 0}, c{0, y1, e1, 0}, d{w, y1, e1, 0};
        const CornerVertex quad[] = {a, b, d, a, d, c};
        std::copy(std::begin(quad), std::end(quad), v);
    };
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    band(0, 1, top, 0, v);
    band(bottom, 0, h, 1, v + 6);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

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
        delete old;
        return nullptr;
    }
    const double alpha = std::clamp(m_alpha, 0.0, 1.0);
    const double keep = std::clamp(m_keep, 0.0, 1.0);
    if (softwareRenderer(this)) {
        // Like the material, the veil ignores the opacity it inherits.
        return painterTiles(old, this, bands(w, h), false,
                            [w, h, alpha, keep](QPainter &p, double) {
                                p.setRenderHint(QPainter::Antialiasing, false);
                                const QRectF box(0, 0, w, h);
                                if (std::abs(keep - (1 - alpha)) < 0.5 / 255) {
                                    // Black laid over what is below: the usual blending, one pass.
                                    p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(alpha)));
                                    return;
                                }
                                p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                                p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(keep)));
                                if (alpha > 0) {
                                    p.setCompositionMode(QPainter::CompositionMode_Plus);
                                    p.fillRect(box, QColor::fromRgbF(0, 0, 0, float(alpha)));
                                }
                            });
    }
    auto *node = cornerMaskNode(old, 6, true);
    auto *material = static_cast<CornerMaskMaterial *>(node->material());
    material->alpha = float(alpha);
    material->keep = float(keep);
    auto *v = static_cast<CornerVertex *>(node->geometry()->vertexData());
    const CornerVertex a{0, 0, 0, 0}, b{w, 0, 0, 0}, d{0, h, 0, 0}, e{w, h, 0, 0};
    const CornerVertex quad[] = {a, b, e, a, e, d};
    std::copy(std::begin(quad), std::end(quad), v);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

CardBorder::CardBorder(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CardBorder::setRadius(double radius)
{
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
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QColor CardBorder::colorAt(QPointF p) const
{
    if (m_gradient.isEmpty())
        return m_color;
    if (m_gradient.size() == 1 || width() <= 0 || height() <= 0)
        return m_gradient.first();
    // A gradient between two corners of the unit square, stretched to the box.
    const double t = std::clamp((p.x() / width() + p.y() / height()) / 2, 0.0, 1.0);
    const double at = t * (m_gradient.size() - 1);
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
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (w <= 0 || h <= 0 || m_lineWidth <= 0) {
        delete node;
        return nullptr;
    }
    // The centre line of the stroke: the shape inset by half the line width.
    const double half = m_lineWidth / 2;
    const double r = std::clamp(m_radius - half, 0.0, std::min(w, h) / 2 - half);
    if (softwareRenderer(this)) {
        QBrush brush(m_gradient.isEmpty() ? m_color : m_gradient.first());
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
        return painterTiles(old, this, frame(w, h, inset), false,
                            [shape, pen = QPen(brush, m_lineWidth)](QPainter &p, double opacity) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setOpacity(opacity);
                                p.strokePath(shape, pen);
                            },
                            true);
    }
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
    for (const auto &a : arcs) {
        for (int k = 0; k <= arcSteps; ++k) {
            const double angle = (a.startDeg + 90.0 * k / arcSteps) * M_PI / 180;
            const double nx = std::cos(angle), ny = std::sin(angle);
            path.append({a.cx + nx * r, a.cy + ny * r, nx, ny});
        }
    }
    path.append(path.first());

    // Four rows across the line: transparent just outside it, full colour
    // from half a pixel inside each edge, so the edges are antialiased.
    const double rows[4] = {half + 0.5, std::max(half - 0.5, 0.0), std::min(-half + 0.5, 0.0),
                            -half - 0.5};
    const double rowAlpha[4] = {0, std::min(1.0, m_lineWidth), std::min(1.0, m_lineWidth), 0};
    const int segments = int(path.size()) - 1;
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
    auto *v = node->geometry()->vertexDataAsColoredPoint2D();
    auto vertex = [&](const PathPoint &p, int row) {
        const double x = p.x + p.nx * rows[row];
        const double y = p.y + p.ny * rows[row];
        const QColor c = colorAt(QPointF(x, y));
        const double alpha = c.alphaF() * rowAlpha[row];
        // Premultiplied, as the vertex colour material expects.
        QSGGeometry::ColoredPoint2D out;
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
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

DiagonalGradient::DiagonalGradient(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &DiagonalGradient::changed, this, &QQuickItem::update);
}

void DiagonalGradient::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *DiagonalGradient::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    if (softwareRenderer(this)) {
        const double w = width();
        const double h = height();
        QLinearGradient diagonal = unitSquareGradient(w, h, {0, 1}, {1, 0});
        diagonal.setColorAt(0, m_startColor);
        diagonal.setColorAt(1, m_endColor);
        const bool opaque = m_startColor.alpha() == 255 && m_endColor.alpha() == 255;
        return painterTiles(old, this, bands(w, h), opaque,
                            [w, h, diagonal](QPainter &p, double opacity) {
                                p.setRenderHint(QPainter::Antialiasing, false);
                                p.setOpacity(opacity);
                                p.fillRect(QRectF(0, 0, w, h), diagonal);
                            },
                            true);
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        node->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4));
        node->geometry()->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // t = (u + (1 - v)) / 2 is linear in the unit square, so colours given at
    // the corners and interpolated across two triangles are the gradient.
    auto colour = [&](double u, double v) {
        const double t = (u + (1 - v)) / 2;
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        const double alpha = mix(m_startColor.alphaF(), m_endColor.alphaF());
        return std::array<uchar, 4>{
            uchar(std::lround(mix(m_startColor.redF(), m_endColor.redF()) * alpha * 255)),
            uchar(std::lround(mix(m_startColor.greenF(), m_endColor.greenF()) * alpha * 255)),
            uchar(std::lround(mix(m_startColor.blueF(), m_endColor.blueF()) * alpha * 255)),
            uchar(std::lround(alpha * 255))};
    };
    auto *v = node->geometry()->vertexDataAsColoredPoint2D();
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const auto c = colour(corners[i][0], corners[i][1]);
        v[i].set(float(corners[i][0] * width()), float(corners[i][1] * height()), c[0], c[1], c[2],
                 c[3]);
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
