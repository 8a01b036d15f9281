#include "vinylart.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Images this large or larger are refused: a bad size must not take all memory.
constexpr int maxPixels = 8192;

bool validSize(int pixels)
{
    return pixels > 0 && pixels <= maxPixels;
}

QImage transparentSquare(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// One pass of a box blur of radius r along rows (or columns) of an 8-bit
// alpha image; three passes come close to a Gaussian.
void boxBlur(std::vector<float> &values, int w, int h, int r, bool rows)
{
    if (r <= 0)
        return;
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    std::vector<float> line(static_cast<size_t>(length));
    std::vector<float> sum(static_cast<size_t>(length) + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float & {
            return rows ? values[size_t(l) * size_t(w) + size_t(i)]
                        : values[size_t(i) * size_t(w) + size_t(l)];
        };
        sum[0] = 0;
        for (int i = 0; i < length; ++i)
            sum[size_t(i) + 1] = sum[size_t(i)] + at(i);
        for (int i = 0; i < length; ++i) {
            const int lo = std::max(0, i - r);
            const int hi = std::min(length, i + r + 1);
            // Outside the picture counts as transparent.
            line[size_t(i)] = (sum[size_t(hi)] - sum[size_t(lo)]) / float(2 * r + 1);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[size_t(i)];
    }
}

} // namespace

VinylArt::VinylArt(QObject *parent)
    : QObject(parent)
{
}

QImage VinylArt::disc(int pixels, double scale)
{
    if (!validSize(pixels) || !(scale > 0) || scale > 16)
        return {};
    const double s = pixels;
    QImage image = transparentSquare(pixels);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.05f, 0.05f, 0.05f));
    p.drawEllipse(QRectF(0, 0, s, s));

    // Grooves: rings one point wide, the first 3.5 % of the side in from
    // the edge, then every 1.8 %.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 16; ++i) {
        const double inset = (0.035 + 0.018 * i) * s;
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.04f), scale));
        p.drawEllipse(QRectF(inset, inset, s - 2 * inset, s - 2 * inset));
    }
    return image;
}

int VinylArt::labelInset(int pixels)
{
    // The label is 40 % of the side across, centred; one pixel more on
    // every side keeps its soft edge inside the square when turned.
    return std::max(0, int(std::floor(0.3 * pixels)) - 1);
}

QImage VinylArt::label(const QImage &artwork, int pixels)
{
    if (!validSize(pixels))
        return {};
    const double s = pixels;
    const int inset = labelInset(pixels);
    QImage image = transparentSquare(pixels - 2 * inset);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn where it lies on the whole disc.
    p.translate(-inset, -inset);

    // The label: the cover filling a circle 40 % of the side across.
    const double label = 0.4 * s;
    const QRectF labelRect((s - label) / 2, (s - label) / 2, label, label);
    QPainterPath circle;
    circle.addEllipse(labelRect);
    p.setPen(Qt::NoPen);
    if (artwork.isNull()) {
        p.setBrush(QColor::fromRgbF(0.44f, 0.5f, 0.55f));
        p.drawPath(circle);
    } else {
        // Aspect kept, the excess cut off.
        const QSizeF source = artwork.size();
        const double side = std::min(source.width(), source.height());
        const QRectF crop((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        p.save();
        p.setClipPath(circle);
        p.drawImage(labelRect, artwork, crop);
        p.restore();
    }

    p.setBrush(Qt::black);
    const double hole = 0.025 * s;
    p.drawEllipse(QRectF((s - hole) / 2, (s - hole) / 2, hole, hole));
    return image;
}

QImage VinylArt::sheen(int pixels)
{
    if (!validSize(pixels))
        return {};
    const double s = pixels;
    QImage image = transparentSquare(pixels);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Clockwise from three o'clock: clear, white 0.09, clear, clear,
    // white 0.07, clear, evenly spaced. Qt's conic gradient runs
    // anticlockwise, so the stops are mirrored.
    QConicalGradient gradient(QPointF(s / 2, s / 2), 0);
    const QColor clear = QColor::fromRgbF(1, 1, 1, 0);
    gradient.setColorAt(0.0, clear);
    gradient.setColorAt(0.2, QColor::fromRgbF(1, 1, 1, 0.07f));
    gradient.setColorAt(0.4, clear);
    gradient.setColorAt(0.6, clear);
    gradient.setColorAt(0.8, QColor::fromRgbF(1, 1, 1, 0.09f));
    gradient.setColorAt(1.0, clear);
    p.setBrush(gradient);
    p.drawEllipse(QRectF(0, 0, s, s));
    return image;
}

QImage VinylArt::shadow(int pixels, double scale)
{
    if (!validSize(pixels) || !(scale > 0) || scale > 16)
        return {};
    const double reduced = double(pixels) / shadowReduction;
    const double margin = shadowMargin * scale / shadowReduction;
    const int side = int(std::ceil(reduced + 2 * margin));
    std::vector<float> alpha(size_t(side) * size_t(side), 0.0f);
    {
        QImage disc(side, side, QImage::Format_Alpha8);
        disc.fill(0);
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(margin, margin, reduced, reduced));
        p.end();
        for (int y = 0; y < side; ++y) {
            const uchar *row = disc.constScanLine(y);
            for (int x = 0; x < side; ++x)
                alpha[size_t(y) * size_t(side) + size_t(x)] = row[x] / 255.0f;
        }
    }
    // A blur radius of 30 points is taken as a Gaussian of sigma 15;
    // three box passes of this radius give that sigma.
    const double sigma = shadowRadius / 2 * scale / shadowReduction;
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, side, side, r, true);
        boxBlur(alpha, side, side, r, false);
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int a =
                int(std::lround(0.55f * alpha[size_t(y) * size_t(side) + size_t(x)] * 255));
            row[x] = qRgba(0, 0, 0, std::clamp(a, 0, 255));
        }
    }
    return image;
}
