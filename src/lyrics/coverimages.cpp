/*
 * Derives two pictures from a cover: a blurred backdrop, and a blurred glow on a canvas with
 * transparent margins. Both are scaled first, converted to premultiplied ARGB, blurred by
 * successive box passes in place of a true Gaussian, and then colour-adjusted. The blur and colour
 * steps edit the image in place and assert that format, so the conversion has to precede them. A
 * null image at any stage ends in a null result.
 */
#include "coverimages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace CoverImages
{

namespace
{

// Radii of three successive box blurs whose combined variance is closest to
// sigma² (box widths 2r+1 differ by at most 2; W. Jarosz, "Fast image
// convolutions", and the usual integer rounding of it).
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int passes = 3;
    // For sigma 10 the ideal width is about 20.02, so the widths are 19 and 21; the ideal count of
    // 1.5 rounds to 2, giving radii 9, 9 and 10.
    const double idealWidth = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(idealWidth));
    // Only an odd width has a centre pixel; an even one would shift the image.
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double idealCount =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int count = static_cast<int>(std::lround(idealCount));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i)
        radii[i] = ((i < count ? lower : upper) - 1) / 2;
    return radii;
}

// One box blur of radius r over `length` pixels of 4 bytes, read from `in`
// with a distance of `inStride` bytes between pixels and written to `out`
// with `outStride`. Premultiplied channels are averaged independently; the
// rounding is the same for every channel, so colour never exceeds alpha.
void boxLine(const uchar *in, qsizetype inStride, uchar *out, qsizetype outStride, int length,
             int r, Edges edges)
{
    const int window = 2 * r + 1;
    const bool clamp = edges == Edges::Clamp;
    const auto pixel = [&](int i) -> const uchar * {
        static const uchar transparent[4] = {0, 0, 0, 0};
        if (i < 0 || i >= length) {
            if (!clamp)
                return transparent;
            i = std::clamp(i, 0, length - 1);
        }
        return in + i * inStride;
    };
    // A running sum keeps the cost per pixel the same for any radius. It starts with the window
    // around pixel 0, including positions outside the line.
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i) {
        const uchar *p = pixel(i);
        for (int c = 0; c < 4; ++c)
            sum[c] += p[c];
    }
    for (int x = 0; x < length; ++x) {
        uchar *o = out + x * outStride;
        // Adding half the window rounds to nearest. For pixels 0, 0, 90 and radius 1, the last
        // becomes 60 with Clamp (180 / 3) and 30 with Transparent (90 / 3).
        for (int c = 0; c < 4; ++c)
            o[c] = static_cast<uchar>((sum[c] + window / 2) / window);
        const uchar *add = pixel(x + r + 1);
        const uchar *drop = pixel(x - r);
        // The difference may be negative; unsigned arithmetic wraps around and still ends at the
        // right sum.
        for (int c = 0; c < 4; ++c)
            sum[c] += add[c] - drop[c];
    }
}

} // namespace

QImage scaledToLongerSide(const QImage &image, int side)
{
    if (image.isNull() || side <= 0)
        return {};
    const int w = image.width();
    const int h = image.height();
    const double factor = static_cast<double>(side) / std::max(w, h);
    // A very flat image keeps at least one pixel: 1000 x 2 scaled to 100 would round to a height
    // of 0.
    int width = std::max(1, static_cast<int>(std::lround(w * factor)));
    int height = std::max(1, static_cast<int>(std::lround(h * factor)));
    (w >= h ? width : height) = side;
    QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1);
    return scaled;
}

void gaussianBlur(QImage &image, double sigma, Edges edges)
{
    // Written as a negation so that NaN is turned away too.
    if (image.isNull() || !(sigma > 0))
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const qsizetype bpl = image.bytesPerLine();
    uchar *bits = image.bits(); // detaches: the caller's copies keep their pixels
    std::vector<uchar> scratch(static_cast<std::size_t>(std::max(w, h)) * 4);
    std::vector<uchar> column(static_cast<std::size_t>(h) * 4);

    for (const int r : boxRadii(sigma)) {
        // A small sigma can give radius 0 (0.3 gives three of them), a window of one pixel that
        // would change nothing.
        if (r <= 0)
            continue;
        for (int y = 0; y < h; ++y) {
            uchar *row = bits + y * bpl;
            // boxLine still reads up to r pixels behind the one it writes, so it needs a copy of
            // the line as input.
            std::memcpy(scratch.data(), row, static_cast<std::size_t>(w) * 4);
            boxLine(scratch.data(), 4, row, 4, w, r, edges);
        }
        // Columns run over the rows' result: two one-dimensional passes equal one square box,
        // apart from rounding.
        for (int x = 0; x < w; ++x) {
            uchar *top = bits + x * 4;
            for (int y = 0; y < h; ++y)
                std::memcpy(column.data() + y * 4, top + y * bpl, 4);
            boxLine(column.data(), 4, top, bpl, h, r, edges);
        }
    }
}

void colorControls(QImage &image, double saturation, double brightness)
{
    if (image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    constexpr double wr = 0.2125, wg = 0.7154, wb = 0.0721;
    const float sat = static_cast<float>(saturation);
    const float add = static_cast<float>(brightness);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Fully transparent pixels hold no colour, and dividing by their alpha would fail.
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            // Straight colour in [0, 1].
            const float inv = 1.0f / static_cast<float>(a);
            const float r = qRed(p) * inv, g = qGreen(p) * inv, b = qBlue(p) * inv;
            // The weights add up to 1, so a grey pixel equals its luma and saturation leaves it
            // unchanged.
            const float luma = float(wr) * r + float(wg) * g + float(wb) * b;
            const auto channel = [&](float c) {
                // Clamping before multiplying by alpha keeps each channel within alpha, as the
                // premultiplied format requires. With saturation 2, luma 0.5 and channel 0.8, the
                // sum 1.1 becomes 1, and alpha 128 gives 128.
                const float v = std::clamp(luma + sat * (c - luma) + add, 0.0f, 1.0f);
                return static_cast<int>(v * static_cast<float>(a) + 0.5f);
            };
            line[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

QImage makeBackdrop(const QImage &cover)
{
    QImage image = scaledToLongerSide(cover, backdropSide);
    if (image.isNull())
        return {};
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Clamp repeats the border pixels, so an opaque cover stays opaque up to its edges.
    gaussianBlur(image, backdropSigma, Edges::Clamp);
    colorControls(image, backdropSaturation);
    return image;
}

QImage makeGlow(const QImage &cover)
{
    QImage scaled = scaledToLongerSide(cover, glowSide);
    if (scaled.isNull())
        return {};
    scaled.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (scaled.isNull())
        return {};
    const int w = scaled.width();
    const int h = scaled.height();
    // Twice the size leaves room for the blur to spread: a 100 x 60 cover lies at (50, 30) on a
    // 200 x 120 canvas.
    QImage canvas(2 * w, 2 * h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    // Copied row by row because the two images differ in bytes per line; both have 4 bytes per
    // pixel.
    for (int y = 0; y < h; ++y)
        std::memcpy(canvas.scanLine(y + h / 2) + (w / 2) * 4, scaled.constScanLine(y),
                    static_cast<std::size_t>(w) * 4);
    gaussianBlur(canvas, glowSigma, Edges::Transparent);
    colorControls(canvas, glowSaturation, glowBrightness);
    return canvas;
}

Images makeImages(const QImage &cover)
{
    QImage input = cover;
    // A large cover is reduced once here, so both pictures start from the smaller copy instead of
    // each scaling the full one.
    if (!input.isNull() && std::max(input.width(), input.height()) > 2 * backdropSide)
        input = scaledToLongerSide(input, 2 * backdropSide);
    return {makeBackdrop(input), makeGlow(input)};
}

} // namespace CoverImages
