/*
 * Wraps text into lines and, on request, paints them into a transparent image. layOutText stacks
 * the lines from y = 0 and returns their total height, which renderText needs to size the image
 * before drawing that layout.
 */
#include "textlayout.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

double layOutText(QTextLayout &layout, const QString &text, const QFont &font, double width,
                  int alignment)
{
    QString shown = text;
    // QTextLayout breaks lines at the separator character, not at a newline. Swapping one
    // character for one keeps positions equal to those in the text, which SweptText::layOut relies
    // on when it asks for glyph runs by index.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    // Absolute: "left" means the left edge for right-to-left text too, as
    // the alignment of a Text item does.
    QTextOption option(Qt::Alignment(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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

QImage renderText(const QString &text, const QFont &font, const QColor &color, double width,
                  int alignment, int margin, double scale)
{
    if (width <= 0 || scale <= 0)
        return {};
    QTextLayout layout;
    const double height = layOutText(layout, text, font, width, alignment);

    // Rounded up so a partial pixel is not cut off: height 20.4 with margin 4 at scale 1.5 is
    // 42.6, hence 43 rows.
    const QSize size(int(std::ceil((width + 2 * margin) * scale)),
                     int(std::ceil((height + 2 * margin) * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setPen(color);
    layout.draw(&p, QPointF(margin, margin));
    return image;
}
