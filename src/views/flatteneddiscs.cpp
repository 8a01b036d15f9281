#include "flatteneddiscs.h"

#include "textureimage.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

FlattenedDiscs::FlattenedDiscs(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void FlattenedDiscs::setImage(const QImage &image)
{
    if (image.isNull() && m_image.isNull())
        return;
    // Copies of a QImage share their cache key until one is modified, so this recognises the same
    // picture without comparing pixels.
    if (!image.isNull() && !m_image.isNull() && image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_masked = QImage();
    discMoved();
    emit imageChanged();
}

void FlattenedDiscs::setTime(double t)
{
    if (t == m_time)
        return;
    m_time = t;
    discMoved();
    emit timeChanged();
}

void FlattenedDiscs::setDownscale(double factor)
{
    // Clamped before the comparison, so 0.5 counts as 1 and changes nothing if the factor is 1
    // already. It also keeps the divisor in pictureSize() from being zero.
    factor = std::max(factor, 1.0);
    if (factor == m_downscale)
        return;
    m_downscale = factor;
    discMoved();
    emit changed();
}

void FlattenedDiscs::setVeilAlpha(double alpha)
{
    if (alpha == m_veilAlpha)
        return;
    m_veilAlpha = alpha;
    discMoved();
    emit changed();
}

void FlattenedDiscs::setVeilKeep(double keep)
{
    if (keep == m_veilKeep)
        return;
    m_veilKeep = keep;
    discMoved();
    emit changed();
}

void FlattenedDiscs::discMoved()
{
    // Several changes before the next frame cost one repaint, since each just sets the flag again.
    m_pictureDirty = true;
    update();
}

void FlattenedDiscs::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        discMoved();
}

QSize FlattenedDiscs::pictureSize() const
{
    // An item 401 wide at pixel ratio 1.5 and downscale 4 gives 150.375, rounded up to 151 pixels.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(std::max(1, int(std::ceil(width() * scale / m_downscale))),
                 std::max(1, int(std::ceil(height() * scale / m_downscale))));
}

QImage FlattenedDiscs::flatten(const QImage &masked, const QList<DiscPose> &poses, QSizeF box,
                               QSize size, double veilAlpha, double veilKeep)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    if (!masked.isNull()) {
        // Sampled at the nearest pixel: the image is blurred already (a
        // colour changes by at most a few levels from one pixel to the
        // next), so filtering changes the picture by a level or two under
        // the veil, and the small picture costs a quarter as much.
        const QTransform toPicture =
            QTransform::fromScale(size.width() / box.width(), size.height() / box.height());
        for (const DiscPose &pose : poses) {
            if (pose.opacity <= 0 || pose.rect.isEmpty())
                continue;
            QTransform t;
            t.translate(pose.rect.center().x(), pose.rect.center().y());
            t.rotate(pose.rotation);
            p.setTransform(t * toPicture);
            p.setOpacity(std::min(pose.opacity, 1.0));
            const QSizeF s = pose.rect.size();
            p.drawImage(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), masked);
        }
        p.resetTransform();
        p.setOpacity(1);
    }
    p.end();
    // What lies below scaled by `keep` (all four channels), then black of
    // opacity `alpha` added on top (which adds to the alpha alone), in one
    // pass over the pixels.
    const uint keep = uint(std::lround(std::clamp(veilKeep, 0.0, 1.0) * 255));
    const uint add = uint(std::lround(std::clamp(veilAlpha, 0.0, 1.0) * 255));
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // x * keep / 255 for the four channels at once, rounded.
            const QRgb px = row[x];
            uint rb = (px & 0x00ff00ff) * keep + 0x00800080;
            rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
            uint ag = ((px >> 8) & 0x00ff00ff) * keep + 0x00800080;
            ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
            const QRgb kept = ag | rb;
            const uint alpha = std::min(255u, qAlpha(kept) + add);
            row[x] = (kept & 0x00ffffff) | (alpha << 24);
        }
    }
    return out;
}

QImage FlattenedDiscs::picture()
{
    if (!m_pictureDirty)
        return m_picture;
    m_pictureDirty = false;
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        m_picture = QImage();
        return m_picture;
    }
    const QSize pixels = pictureSize();
    const QList<DiscPose> where = discPoses(m_time, QSizeF(width(), height()));
    // The soft-edged image at the largest disc's side in the picture, so
    // no disc is drawn from an image much larger than it is on screen.
    double largest = 1;
    for (const DiscPose &pose : where)
        largest = std::max({largest, pose.rect.width(), pose.rect.height()});
    const int side = std::max(1, int(std::ceil(largest * std::max(pixels.width() / width(),
                                                                  pixels.height() / height()))));
    if (m_masked.isNull() || m_maskedKey != m_image.cacheKey() || m_masked.width() != side) {
        m_masked = TextureImage::withRadialMask(m_image).scaled(side, side, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
        m_maskedKey = m_image.cacheKey();
    }
    m_picture =
        flatten(m_masked, where, QSizeF(width(), height()), pixels, m_veilAlpha, m_veilKeep);
    return m_picture;
}

QSGNode *FlattenedDiscs::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const bool redraw = m_pictureDirty;
    const QImage image = picture();
    if (image.isNull()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    if (!node->texture() || redraw) {
        // The node stays and takes the new picture (freeing the old one): a
        // node made afresh would have the renderer repaint all it covered,
        // even where an opaque picture above it hides it.
        node->setTexture(
            window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    }
    node->setRect(QRectF(0, 0, width(), height()));
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    return node;
}
