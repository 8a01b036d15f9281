/*
 * Shows a text as a blurred texture that can fade out towards the top and bottom of a surrounding
 * box. Setters only set a dirty flag and ask for an update; the drawing happens in
 * updatePaintNode(), which Qt Quick calls while the main thread is blocked. m_textureDirty has the
 * text laid out, painted and blurred again. m_fadeDirty alone reuses the cached m_picture and
 * applies just the fade, so moving the text through the box stays cheap.
 */
#include "blurredtext.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSysInfo>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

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

double BlurredText::layOut(QTextLayout &layout, const QString &text, const QFont &font,
                           double width, int alignment)
{
    QString shown = text;
    // QTextLayout does not break lines at a newline, but it does at a line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    // Absolute: "left" means the left edge for right-to-left text too, as
    // the alignment of a Text item does.
    QTextOption option(Qt::Alignment(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Design metrics do not depend on the resolution, so lines do not wrap differently at another
    // scale.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QImage BlurredText::renderText(const QString &text, const QFont &font, const QColor &color,
                               double width, int alignment, int margin, double scale)
{
    if (width <= 0 || scale <= 0)
        return {};
    QTextLayout layout;
    const double height = layOut(layout, text, font, width, alignment);

    // The margin goes on both sides, and rounding up keeps the last partial pixel: width 100,
    // margin 10 and scale 1.5 give 180 pixels.
    const QSize size(int(std::ceil((width + 2 * margin) * scale)),
                     int(std::ceil((height + 2 * margin) * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds uninitialised memory.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setPen(color);
    layout.draw(&p, QPointF(margin, margin));
    return image;
}

// A Gaussian can be split into a pass along the rows and one down the columns. With radius 10 that
// takes 2 * 21 weights per pixel instead of 21 * 21. Floats between the passes avoid rounding
// twice.
void BlurredText::gaussianBlur(QImage &image, double sigma, int radius)
{
    if (sigma <= 0 || radius <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();

    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        kernel[k + radius] = float(std::exp(-(k * k) / (2 * sigma * sigma)));
        sum += kernel[k + radius];
    }
    // The weights must add up to 1, or the cut-off tails would make the text fainter.
    for (float &weight : kernel)
        weight /= sum;

    // Four channels per pixel, in the order of the bytes of a 32-bit pixel.
    std::vector<float> rows(size_t(w) * h * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
        const uchar *src = image.constScanLine(y);
        float *out = rows.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uchar *p = src + x * 4;
            if (!(p[0] | p[1] | p[2] | p[3]))
                continue;
            // Scatter: a transparent pixel adds nothing, and most are.
            const int from = std::max(-radius, -x);
            // Clips the kernel at the image edge: with w = 100, x = 98 and radius 10, `to` is 1.
            // What falls outside is dropped.
            const int to = std::min(radius, w - 1 - x);
            for (int k = from; k <= to; ++k) {
                const float weight = kernel[k + radius];
                float *o = out + (x + k) * 4;
                o[0] += p[0] * weight;
                o[1] += p[1] * weight;
                o[2] += p[2] * weight;
                o[3] += p[3] * weight;
            }
        }
    }
    // Down the columns, again skipping what is transparent.
    // The byte of a 32-bit pixel that holds its alpha.
    const int a = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    std::vector<float> column(size_t(h) * 4);
    for (int x = 0; x < w; ++x) {
        // The passes add into their target, so the shared column buffer has to start at zero each
        // time.
        std::fill(column.begin(), column.end(), 0.0f);
        for (int y = 0; y < h; ++y) {
            const float *p = rows.data() + (size_t(y) * w + x) * 4;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)
                continue;
            const int from = std::max(-radius, -y);
            const int to = std::min(radius, h - 1 - y);
            for (int k = from; k <= to; ++k) {
                const float weight = kernel[k + radius];
                float *o = column.data() + (y + k) * 4;
                o[0] += p[0] * weight;
                o[1] += p[1] * weight;
                o[2] += p[2] * weight;
                o[3] += p[3] * weight;
            }
        }
        for (int y = 0; y < h; ++y) {
            uchar *dst = image.scanLine(y) + x * 4;
            const float *c = column.data() + y * 4;
            const int alpha = std::clamp(int(std::lround(c[a])), 0, 255);
            // Stays premultiplied: no colour channel above the alpha.
            for (int i = 0; i < 4; ++i)
                dst[i] = uchar(std::clamp(int(std::lround(c[i])), 0, alpha));
        }
    }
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

QSGNode *BlurredText::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (node && !m_textureDirty && !m_fadeDirty)
        return node;
    // The item has to delete the old node itself when it returns another one or null.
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
        m_picture = picture();
    if (m_picture.isNull())
        return nullptr;
    // Shares its pixels with m_picture until scanLine() below detaches it, so the cached picture
    // stays unfaded for the next move.
    QImage image = m_picture;
    const double scale = devicePixelRatio();
    const int margin = spread(m_blurRadius);
    if (fadeReaches()) {
        m_fadeShown = true;
        // Premultiplied: fading a pixel scales all four of its channels.
        for (int row = 0; row < image.height(); ++row) {
            // Converts the middle of a pixel row to box coordinates. At scale 2 with margin 10,
            // row 20 lies 20.5 / 2 - 10 = 0.25 below the item's top.
            const double keep = fadeKeep(m_fadeTop + (row + 0.5) / scale - margin, m_fadeHeight,
                                         m_opaqueFrom, m_opaqueTo);
            if (keep >= 1)
                continue;
            // Fixed point with 256 as one: keep = 0.5 gives 128, and a byte of 200 becomes 100.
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
    // Back in logical units, the image overlaps the item by the margin on each side. Its size
    // comes from the pixels, which were rounded up, so the texture is not rescaled.
    node->setRect(QRectF(-margin, -margin, image.width() / scale, image.height() / scale));
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    return node;
}
