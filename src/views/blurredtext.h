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
    // An edge fade the line takes part in without a layer: the line stands
    // with its top at `fadeTop` in a box `fadeHeight` high (0: no fade),
    // which is transparent at its top and bottom edges and opaque from
    // `opaqueFrom` to `opaqueTo` of its height, linearly in between. The
    // picture is faded where it crosses those bands and only redrawn when
    // it does.
    Q_PROPERTY(double fadeTop READ fadeTop WRITE setFadeTop NOTIFY fadeChanged)
    Q_PROPERTY(double fadeHeight READ fadeHeight WRITE setFadeHeight NOTIFY fadeChanged)
    Q_PROPERTY(double opaqueFrom READ opaqueFrom WRITE setOpaqueFrom NOTIFY fadeChanged)
    Q_PROPERTY(double opaqueTo READ opaqueTo WRITE setOpaqueTo NOTIFY fadeChanged)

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

    double fadeTop() const { return m_fadeTop; }
    void setFadeTop(double top);
    double fadeHeight() const { return m_fadeHeight; }
    void setFadeHeight(double height);
    double opaqueFrom() const { return m_opaqueFrom; }
    void setOpaqueFrom(double fraction);
    double opaqueTo() const { return m_opaqueTo; }
    void setOpaqueTo(double fraction);

    // How far the blur reaches past the text: ceil(2.5 sigma).
    static int spread(double sigma);

    // The picture the item shows, made afresh (the item keeps only the
    // texture made from it).
    QImage picture() const;

    // How much of a pixel at `y` of a box `height` high the edge fade
    // keeps: 0 at both edges, 1 from `opaqueFrom` to `opaqueTo` of the
    // height, linear in between.
    static double fadeKeep(double y, double height, double opaqueFrom, double opaqueTo);

signals:
    void changed();
    void fadeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void invalidate();
    void fadeMoved();
    // True when the edge fade reaches into the item's picture.
    bool fadeReaches() const;
    double devicePixelRatio() const;
    // picture(), or the same picture made lately for a line with the same
    // text, font, colour, width, alignment, blur and pixel ratio.
    QImage keptPicture() const;
    QString pictureKey() const;

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::white;
    int m_alignment = Qt::AlignLeft;
    double m_blurRadius = 0;
    double m_fadeTop = 0;
    double m_fadeHeight = 0;
    double m_opaqueFrom = 0;
    double m_opaqueTo = 1;
    bool m_textureDirty = true;
    // The picture before the fade, kept while the item is shown so that a
    // glide through the fade redraws no text and runs no blur.
    QImage m_picture;
    // Whether the texture shown has the fade in it.
    bool m_fadeShown = false;
    bool m_fadeDirty = false;
};
