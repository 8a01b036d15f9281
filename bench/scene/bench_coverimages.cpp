// Time to make the backdrop and the glow from covers of common sizes.
// Run: build/bench/bench_coverimages [repetitions]
#include "coverimages.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// Every pixel gets its own random colour, so the cover has no flat areas. The top byte is set to
// 0xff because Format_RGB32 expects opaque pixels.
QImage noisyCover(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xff000000u | (random->generate() & 0xffffffu);
    }
    return image;
}

// Runs the work, sorts the times and takes the middle one, so a single slow run hardly moves the
// figure. 15 runs give index 7; an even count such as 4 gives index 2, the upper of the two middle
// times. Needs at least one repetition, or there is no element to return.
template <typename F> double medianMs(int repetitions, F &&work)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and is raised to 1, which keeps medianMs from indexing
    // an empty list.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::printf("cover images, median of %d runs\n", repetitions);
    std::printf("%-10s %12s %12s %12s\n", "cover", "backdrop ms", "glow ms", "both ms");
    for (const int side : {600, 3000}) {
        const QImage cover = noisyCover(side);
        const double backdrop =
            medianMs(repetitions, [&] { (void)CoverImages::makeBackdrop(cover); });
        const double glow = medianMs(repetitions, [&] { (void)CoverImages::makeGlow(cover); });
        std::printf("%4dx%-5d %12.2f %12.2f %12.2f\n", side, side, backdrop, glow, backdrop + glow);
    }
    return 0;
}
