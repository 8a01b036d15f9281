#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class QTextLayout;

// Plain text laid out the way a wrapping Text item of the same width, font
// and alignment lays it out, for the items that draw lyric lines on the
// processor (BlurredText, SweptText).

// Lays the text out in `width` with the font, wrapped at word boundaries
// (anywhere when a word is wider than the line), aligned, in the direction
// of its script, as a wrapping Text item does; returns the height of its
// lines.
double layOutText(QTextLayout &layout, const QString &text, const QFont &font, double width,
                  int alignment);

// The text laid out in `width` with the font as layOutText does, drawn at
// `scale` device pixels per pixel into a transparent image with a margin
// of `margin` pixels on every side. ARGB32 premultiplied.
QImage renderText(const QString &text, const QFont &font, const QColor &color, double width,
                  int alignment, int margin, double scale);
