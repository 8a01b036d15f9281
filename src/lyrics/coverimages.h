#pragma once

#include <QImage>

// The two soft images the lyric views draw behind the cover: a blurred,
// more saturated backdrop that fills its rectangle to the edges, and a glow
// that bleeds the cover's colours into a transparent surround twice its size.
//
// Pure functions of the cover; results are ARGB32 premultiplied with a device
// pixel ratio of 1, or a null image when the cover is null or memory runs out.
namespace CoverImages
{

constexpr int backdropSide = 240; // longer side of the backdrop, pixels
constexpr double backdropSigma = 14;
constexpr double backdropSaturation = 1.5;

constexpr int glowSide = 160; // longer side of the cover inside the glow
constexpr double glowSigma = 20;
constexpr double glowSaturation = 2.0;
constexpr double glowBrightness = 0.18;

// Cover scaled so its longer side is 240 (smaller covers are enlarged),
// Gaussian blur of sigma 14 with the edge pixels extended outward (so the
// edges stay opaque), then saturation 1.5.
QImage makeBackdrop(const QImage &cover);

// Cover scaled so its longer side is 160, centred on a transparent canvas
// twice as wide and twice as high, Gaussian blur of sigma 20 into the
// transparency, then saturation 2.0 and brightness +0.18.
QImage makeGlow(const QImage &cover);

struct Images {
    QImage backdrop;
    QImage glow;
};
// Both images of a cover. A cover larger than twice the backdrop is first
// shrunk once to that size, so neither image scales down the full cover.
// Pure: runs on a worker thread.
Images makeImages(const QImage &cover);

// Building blocks, exposed for tests and benchmarks.

// Scales so that max(width, height) == side, each side at least 1 pixel.
QImage scaledToLongerSide(const QImage &image, int side);

enum class Edges {
    Clamp,       // pixels beyond the image repeat the nearest edge pixel
    Transparent, // pixels beyond the image are transparent black
};

// Gaussian blur approximated by three box blurs (error well below one grey
// level for the sigmas used here). `image` must be ARGB32 premultiplied.
void gaussianBlur(QImage &image, double sigma, Edges edges);

// The colour controls filter without contrast: on straight (not premultiplied)
// colour, rgb = luma + saturation * (rgb - luma) with Rec. 709 luma weights
// 0.2125, 0.7154, 0.0721, then rgb += brightness, clamped to [0, 1]. Alpha is
// untouched, so transparent pixels stay transparent. `image` must be ARGB32
// premultiplied.
void colorControls(QImage &image, double saturation, double brightness = 0);

} // namespace CoverImages
