#include "textureimage.h"

#include "renderpath.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

TextureImage::TextureImage(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void TextureImage::setImage(const QImage &image)
{
    if (image.isNull() && m_image.isNull())
        return;
    // Copies of one QImage share a cache key, so setting the same image again costs no upload;
    // equal pixels in a separately made image still count as new.
    if (!image.isNull() && !m_image.isNull() && image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_textureDirty = true;
    update();
    emit imageChanged();
}

void TextureImage::setFillMode(FillMode mode)
{
    if (mode == m_fillMode)
        return;
    m_fillMode = mode;
    update();
    emit fillModeChanged();
}

void TextureImage::setRadialMask(bool on)
{
    if (on == m_radialMask)
        return;
    m_radialMask = on;
    m_textureDirty = true;
    update();
    emit radialMaskChanged();
}

void TextureImage::setRoundedCorners(double fraction)
{
    if (fraction == m_roundedCorners)
        return;
    m_roundedCorners = fraction;
    m_textureDirty = true;
    update();
    emit roundedCornersChanged();
}

void TextureImage::setInnerCopy(double fraction)
{
    if (fraction == m_innerCopy)
        return;
    m_innerCopy = fraction;
    m_textureDirty = true;
    update();
    emit innerCopyChanged();
}

QImage TextureImage::withInnerCopy(const QImage &image, double fraction)
{
    if (image.isNull())
        return {};
    const int side = std::max(image.width(), image.height());
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, side, side), image);
    const double inner = side * fraction;
    p.drawImage(QRectF((side - inner) / 2, (side - inner) / 2, inner, inner), image);
    return out;
}

QImage TextureImage::withRoundedCorners(const QImage &image, double fraction)
{
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), side * fraction, side * fraction);
    // Filled with the image as a brush: the edge is antialiased (a clip path
    // would not be).
    QBrush brush(image);
    // Moves the brush so that the image's centre lies on the square's: a 300 by 200 image gives
    // side 200 and a shift of -50 across, so columns 50 to 249 show.
    brush.setTransform(
        QTransform::fromTranslate(-(image.width() - side) / 2.0, -(image.height() - side) / 2.0));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(shape);
    return out;
}

QImage TextureImage::withRadialMask(const QImage &image)
{
    if (image.isNull())
        return {};
    const int side = std::max(image.width(), image.height());
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, side, side), image);
        // Alpha stops: 1 at radius 0 and side/4, 0 at side/2.
        QRadialGradient mask(QPointF(side / 2.0, side / 2.0), side / 2.0);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(0.5, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        // DestinationIn keeps the picture and multiplies it by the mask's alpha, so the black of
        // the stops does not show. With a side of 400, alpha is 1 up to radius 100, one half at
        // 150 and 0 from 200 on, corners included.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(out.rect(), mask);
    }
    return out;
}

void TextureImage::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Turned, the item shows its picture filtered by the renderer again;
    // back upright, it may be shown scaled to its pixels.
    if (change == ItemRotationHasChanged && m_shownPixels.isValid() != (rotation() == 0))
        update();
}

void TextureImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QRect TextureImage::opaqueRows(const QImage &picture)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return picture.rect();
    const QImage argb = picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto opaque = [&](int y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        return std::all_of(row, row + argb.width(), [](QRgb px) { return qAlpha(px) == 255; });
    };
    // The longest run of opaque rows.
    int best = 0, bestTop = 0;
    for (int y = 0; y < argb.height();) {
        if (!opaque(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < argb.height() && opaque(y))
            ++y;
        if (y - top > best) {
            best = y - top;
            bestTop = top;
        }
    }
    return best > 0 ? QRect(0, bestTop, argb.width(), best) : QRect();
}

void TextureImage::setOpaqueBand(QSGNode *node, const QImage &picture, double ratio)
{
    // An opaque copy of the picture's opaque rows, laid over it: the
    // renderer then knows that nothing under those rows shows, and leaves
    // the pixels there alone on a frame that changes only what is below
    // (the drifting backdrop under a cover). Drawn over the same pixels of
    // the picture, it changes nothing seen.
    if (QSGNode *band = node->firstChild()) {
        node->removeChildNode(band);
        delete band;
    }
    const QRect rows = opaqueRows(picture);
    // A thin band saves too little to be worth a node.
    if (rows.isEmpty() || rows.height() < std::max(8, picture.height() / 4))
        return;
    const QImage opaque = picture.copy(rows).convertToFormat(QImage::Format_RGB32);
    QSGImageNode *band = window()->createImageNode();
    band->setTexture(window()->createTextureFromImage(opaque));
    band->setOwnsTexture(true);
    band->setFiltering(QSGTexture::Nearest);
    band->setRect(
        QRectF(rows.x() / ratio, rows.y() / ratio, rows.width() / ratio, rows.height() / ratio));
    band->setSourceRect(QRectF(QPointF(0, 0), opaque.size()));
    node->appendChildNode(band);
}

QSGNode *TextureImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        m_textureDirty = true;
        m_source = QImage();
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        m_source = m_radialMask           ? withRadialMask(m_image)
                   : m_innerCopy > 0      ? withInnerCopy(m_image, m_innerCopy)
                   : m_roundedCorners > 0 ? withRoundedCorners(m_image, m_roundedCorners)
                                          : m_image;
        m_shownPixels = QSize();
    }
    const QSizeF sourceSize = m_source.size();
    const QRectF target(0, 0, width(), height());
    QRectF source(QPointF(0, 0), sourceSize);
    if (m_fillMode == PreserveAspectCrop && !m_radialMask && m_roundedCorners <= 0 &&
        m_innerCopy <= 0) {
        // The largest part of the image with the item's aspect, centred.
        const double scale = std::max(width() / sourceSize.width(), height() / sourceSize.height());
        const QSizeF shown(width() / scale, height() / scale);
        source = QRectF(QPointF((sourceSize.width() - shown.width()) / 2,
                                (sourceSize.height() - shown.height()) / 2),
                        shown);
    }
    node->setRect(target);

    // A renderer that paints with QPainter filters a scaled image afresh on
    // every frame that repaints under it (every frame of the backdrop
    // drifting below a cover). An unturned item gets its picture scaled to
    // its pixels once, as that filtering would scale it, and the frames copy
    // it.
    const double ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const bool prescaled = RenderPath::software() && rotation() == 0 && !m_radialMask &&
                           !pixels.isEmpty() && source.size() != QSizeF(pixels);
    if (prescaled) {
        if (m_shownPixels != pixels || m_shownSource != source) {
            QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                QPainter p(&picture);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), m_source, source);
            }
            node->setTexture(
                window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel));
            node->setFiltering(QSGTexture::Nearest);
            setOpaqueBand(node, picture, ratio);
            m_shownPixels = pixels;
            m_shownSource = source;
            m_textureDirty = false;
        }
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(pixels)));
        return node;
    }
    setOpaqueBand(node, QImage(), ratio);
    if (m_textureDirty || m_shownPixels.isValid()) {
        node->setTexture(
            window()->createTextureFromImage(m_source, QQuickWindow::TextureHasAlphaChannel));
        node->setFiltering(QSGTexture::Linear);
        m_shownPixels = QSize();
        m_textureDirty = false;
    }
    node->setSourceRect(source);
    return node;
}
