#pragma once

#include <QImage>

// Blurs the premultiplied image in place with a normalised Gaussian of
// deviation `sigma` sampled at whole pixels out to `radius`, first along the
// rows, then along the columns; pixels beyond the edges count as
// transparent.
void gaussianBlur(QImage &image, double sigma, int radius);
