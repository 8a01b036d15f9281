/*
 * Splits the blur into two one-dimensional passes, so a pixel costs two kernel widths instead of
 * their product. The row pass reads the image into a float buffer, and the column pass sums that
 * buffer one column at a time and only then overwrites the image. Rounding happens once, at that
 * final write.
 */
#include "gaussianblur.h"

#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <vector>

void gaussianBlur(QImage &image, double sigma, int radius)
{
    // These cases leave the image untouched, its format included; a zero sigma would divide by
    // zero below.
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
    // With sigma 1 and radius 1 the raw weights 0.607, 1, 0.607 become about 0.274, 0.452, 0.274,
    // so a uniform area keeps its value away from the edges.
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
            // At x = 1 with w = 10 and radius 3, k runs from -1 to 3, which keeps the writes
            // inside this row.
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
        // The buffer is reused, so sums left from the previous column would otherwise leak into
        // this one.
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
