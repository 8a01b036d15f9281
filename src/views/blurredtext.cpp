#include "blurredtext.h"

#include "gaussianblur.h"
#include "textlayout.h"

#include <QCache>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

BlurredText::BlurredText(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents, true);
}

void BlurredText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void BlurredText::setFont(const QFont &font)
{
    // Comparing fonts ignores which attributes were set explicitly, so the resolve mask is
    // compared as well.
    if (font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_font = font;
    invalidate();
}

void BlurredText::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
}

void BlurredText::setHorizontalAlignment(int alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    invalidate();
}

void BlurredText::setBlurRadius(double radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    invalidate();
}

void BlurredText::setFadeTop(double top)
{
    if (top == m_fadeTop)
        return;
    m_fadeTop = top;
    fadeMoved();
}

void BlurredText::setFadeHeight(double height)
{
    if (height == m_fadeHeight)
        return;
    m_fadeHeight = height;
    fadeMoved();
}

void BlurredText::setOpaqueFrom(double fraction)
{
    if (fraction == m_opaqueFrom)
        return;
    m_opaqueFrom = fraction;
    fadeMoved();
}

void BlurredText::setOpaqueTo(double fraction)
{
    if (fraction == m_opaqueTo)
        return;
    m_opaqueTo = fraction;
    fadeMoved();
}

void BlurredText::fadeMoved()
{
    emit fadeChanged();
    // Moving where the fade cannot reach (the line in the middle of the
    // box) changes nothing drawn: the texture stays as it is.
    if (m_fadeShown || fadeReaches()) {
        // m_fadeShown covers the way out: the texture on screen still has the fade in it and must
        // be made once more without it.
        m_fadeDirty = true;
        update();
    }
}

bool BlurredText::fadeReaches() const
{
    if (m_fadeHeight <= 0)
        return false;
    // The box runs from 0 to m_fadeHeight and the item starts at m_fadeTop. The blur's margin
    // counts too: in a box of 200 with m_opaqueFrom 0.2, an item at 44 with margin 5 starts at 39
    // and reaches the fade, which ends at 40.
    const int margin = spread(m_blurRadius);
    return m_fadeTop - margin < m_opaqueFrom * m_fadeHeight
           || m_fadeTop + height() + margin > m_opaqueTo * m_fadeHeight;
}

double BlurredText::fadeKeep(double y, double height, double opaqueFrom, double opaqueTo)
{
    if (height <= 0)
        return 1;
    const double top = std::clamp(opaqueFrom, 0.0, 1.0) * height;
    const double bottom = std::clamp(opaqueTo, 0.0, 1.0) * height;
    // Linear ramps: with height 200 and an opaque part from 0.2 to 0.8, y = 10 keeps 10 / 40 =
    // 0.25 and y = 180 keeps 20 / 40 = 0.5.
    if (y < top)
        return std::clamp(y / top, 0.0, 1.0);
    if (y > bottom)
        return bottom < height ? std::clamp((height - y) / (height - bottom), 0.0, 1.0) : 1.0;
    return 1;
}

void BlurredText::invalidate()
{
    m_textureDirty = true;
    update();
    emit changed();
}

void BlurredText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width changes the layout; the height is the text's own.
    if (newGeometry.width() != oldGeometry.width()) {
        m_textureDirty = true;
        update();
    } else if (newGeometry.height() != oldGeometry.height() && (m_fadeShown || fadeReaches())) {
        m_fadeDirty = true;
        update();
    }
}

void BlurredText::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // A hidden line gives its texture back; it is made again when shown.
    if (change == ItemVisibleHasChanged) {
        m_textureDirty = true;
        update();
    }
}

int BlurredText::spread(double sigma)
{
    // How far the blur reaches: a sigma of 4 gives 10. At 2.5 sigma a weight is down to about 4%
    // of the peak. The image margin and the kernel radius both come from this value, so the glow
    // fits into the image.
    return sigma > 0 ? int(std::ceil(sigma * 2.5)) : 0;
}

double BlurredText::devicePixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

QImage BlurredText::picture() const
{
    // The blur radius and margin are in logical units, the image in device pixels. A radius of 4
    // at scale 2 gives margin 10, sigma 8 and a kernel radius of 20. The fade is left out, so that
    // the result can be cached.
    const double scale = devicePixelRatio();
    const int margin = spread(m_blurRadius);
    QImage image = renderText(m_text, m_font, m_color, width(), m_alignment, margin, scale);
    gaussianBlur(image, m_blurRadius * scale, int(std::ceil(margin * scale)));
    return image;
}

namespace
{

// The pictures of the lines drawn lately. A line takes the blur of its
// distance from the line being sung, so as the song moves on each line is
// blurred afresh; but the line two above the current one looks as it did
// when it was two below, and choruses repeat. Bounded by the pixels kept
// (about 4 MB), a picture the size of the lyrics card's lines costing a
// few dozen kilobytes. One per thread: pictures are made where the scene
// graph is updated.
constexpr qsizetype keptBytes = 4 * 1024 * 1024;

QCache<QString, QImage> &recentPictures()
{
    static thread_local QCache<QString, QImage> cache(keptBytes);
    return cache;
}

} // namespace

QString BlurredText::pictureKey() const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(m_font.key())
        .arg(m_color.rgba64().toArgb32())
        .arg(width(), 0, 'g', 17)
        .arg(m_alignment)
        .arg(m_blurRadius, 0, 'g', 17)
        .arg(devicePixelRatio(), 0, 'g', 17)
        .arg(m_text);
}

QImage BlurredText::keptPicture() const
{
    const QString key = pictureKey();
    if (const QImage *kept = recentPictures().object(key))
        return *kept;
    const QImage made = picture();
    if (!made.isNull())
        recentPictures().insert(key, new QImage(made), std::max<qsizetype>(1, made.sizeInBytes()));
    return made;
}

QSGNode *BlurredText::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (node && !m_textureDirty && !m_fadeDirty)
        return node;
    delete node;
    if (m_textureDirty)
        m_picture = QImage();
    m_textureDirty = false;
    m_fadeDirty = false;
    m_fadeShown = false;
    if (m_text.isEmpty() || width() <= 0 || !isVisible()) {
        m_picture = QImage();
        return nullptr;
    }
    if (m_picture.isNull())
        m_picture = keptPicture();
    if (m_picture.isNull())
        return nullptr;
    QImage image = m_picture;
    const double scale = devicePixelRatio();
    const int margin = spread(m_blurRadius);
    if (fadeReaches()) {
        m_fadeShown = true;
        // Premultiplied: fading a pixel scales all four of its channels.
        for (int row = 0; row < image.height(); ++row) {
            const double keep = fadeKeep(m_fadeTop + (row + 0.5) / scale - margin, m_fadeHeight,
                                         m_opaqueFrom, m_opaqueTo);
            if (keep >= 1)
                continue;
            const int k = int(std::lround(keep * 256));
            uchar *bytes = image.scanLine(row);
            for (qsizetype i = 0, n = qsizetype(image.width()) * 4; i < n; ++i)
                bytes[i] = uchar((bytes[i] * k) >> 8);
        }
    }
    // A new node for a new picture: the node owns its texture and frees it
    // with itself.
    node = window()->createImageNode();
    node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(QRectF(-margin, -margin, image.width() / scale, image.height() / scale));
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    return node;
}
