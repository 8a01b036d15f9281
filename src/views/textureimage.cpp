/*
 * Turns an image into a texture, masked or rounded first if asked, and shows it through one image
 * node. The setters only store the value and ask for an update; the drawing waits for
 * updatePaintNode(). Changes to what is baked in mark the texture dirty, while a new fill mode or
 * size only changes the node's rectangles.
 */
#include "textureimage.h"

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

void TextureImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *TextureImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        m_textureDirty = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A new node has no texture, and the size is read from its texture below, so one must be
        // made in this pass.
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        // With both set, the radial mask wins and the corners are not rounded.
        const QImage source = m_radialMask           ? withRadialMask(m_image)
                              : m_roundedCorners > 0 ? withRoundedCorners(m_image, m_roundedCorners)
                                                     : m_image;
        QSGTexture *texture =
            window()->createTextureFromImage(source, QQuickWindow::TextureHasAlphaChannel);
        node->setTexture(texture);
        node->setFiltering(QSGTexture::Linear);
        m_textureDirty = false;
    }
    const QSizeF textureSize = node->texture()->textureSize();
    const QRectF target(0, 0, width(), height());
    QRectF source(QPointF(0, 0), textureSize);
    // Masked and rounded textures are already square and are shown whole. A plain 400 by 200
    // texture cropped to a 100 by 100 item gives scale 0.5 and a part of 200 by 200, starting at x
    // 100.
    if (m_fillMode == PreserveAspectCrop && !m_radialMask && m_roundedCorners <= 0) {
        // The largest part of the image with the item's aspect, centred.
        const double scale =
            std::max(width() / textureSize.width(), height() / textureSize.height());
        const QSizeF shown(width() / scale, height() / scale);
        source = QRectF(QPointF((textureSize.width() - shown.width()) / 2,
                                (textureSize.height() - shown.height()) / 2),
                        shown);
    }
    node->setRect(target);
    node->setSourceRect(source);
    return node;
}
