#pragma once

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A line of plain text, laid out the way a wrapping Text item of the same
// width, font and alignment lays it out, blurred with a Gaussian on the
// processor and shown as one image. It spreads `blurRadius` * 2.5 pixels
// (rounded up) past every edge of the item, as a blur with a transparent
// border does.
//
// For renderers that cannot run a blur shader: the picture is made once and
// kept (as a texture) until the text, width, font, alignment, colour or
// radius change, so moving or fading the item redraws nothing but the
// image; a hidden item keeps nothing.
class BlurredText : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY
                   changed)
    // The standard deviation of the blur in pixels; 0 draws the text sharp.
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)

public:
    explicit BlurredText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int horizontalAlignment() const { return m_alignment; }
    void setHorizontalAlignment(int alignment);
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);

    // How far the blur reaches past the text: ceil(2.5 sigma).
    static int spread(double sigma);

    // The text laid out in `width` with the font, wrapped at word
    // boundaries (anywhere when a word is wider than the line), aligned,
    // in the direction of its script; drawn at `scale` device pixels per
    // pixel into a transparent image with a margin of `margin` pixels on
    // every side. ARGB32 premultiplied.
    static QImage renderText(const QString &text, const QFont &font, const QColor &color,
                             double width, int alignment, int margin, double scale);

    // Blurs the premultiplied image in place with a normalised Gaussian of
    // deviation `sigma` sampled at whole pixels out to `radius`, first along
    // the rows, then along the columns; pixels beyond the edges count as
    // transparent.
    static void gaussianBlur(QImage &image, double sigma, int radius);

    // The picture the item shows, made afresh (the item keeps only the
    // texture made from it).
    QImage picture() const;

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void invalidate();
    double devicePixelRatio() const;

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::white;
    int m_alignment = Qt::AlignLeft;
    double m_blurRadius = 0;
    bool m_textureDirty = true;
};
