#include "paintertiles.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace
{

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
                keep.setWorldTransform(transform *
                                       QTransform::fromTranslate(-own.left(), -own.top()));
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
        return transform.type() <= QTransform::TxScale && whole(transform.dx()) &&
               whole(transform.dy());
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
            return whole(t.x() * scale) && whole(t.y() * scale) && whole(t.width() * scale) &&
                   whole(t.height() * scale);
        });
        if (onPixels) {
            delete old;
            auto *parent = new QSGNode;
            for (const QRectF &tile : tiles) {
                const QRect pixels(
                    QPoint(int(std::lround(tile.x() * scale)), int(std::lround(tile.y() * scale))),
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
    if (!parent || parent->type() != QSGNode::BasicNodeType ||
        (parent->firstChild() && parent->firstChild()->type() != QSGNode::RenderNodeType)) {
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

QList<QRectF> bandTiles(double w, double h, double band)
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

QList<QRectF> frameTiles(double w, double h, double inset, double band)
{
    if (2 * inset >= w || 2 * inset >= h)
        return {QRectF(0, 0, w, h)};
    QList<QRectF> out{QRectF(0, 0, w, inset), QRectF(0, h - inset, w, inset)};
    for (const QRectF &piece : bandTiles(inset, h - 2 * inset, band)) {
        out.append(piece.translated(0, inset));
        out.append(piece.translated(w - inset, inset));
    }
    return out;
}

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
