#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Shows a QImage (a cover, the glow, the backdrop) as one texture.
//
// The texture is made when the image object changes (QImage::cacheKey()),
// never per frame, so moving, rotating or fading the item only moves a
// static texture. With `radialMask` the image is first stretched to a square
// and given a round soft edge (opaque to a quarter of the side from the
// centre, fading linearly to transparent at half the side); the mask is
// baked into the texture once per image, so a rotating disc redraws nothing.
class TextureImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A QImage held in a variant (QML has no image type); anything else
    // shows nothing.
    Q_PROPERTY(
        QVariant image READ imageValue WRITE setImageValue RESET resetImage NOTIFY imageChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(bool radialMask READ radialMask WRITE setRadialMask NOTIFY radialMaskChanged)
    // Above 0: the image stretched to a square, with a second copy at this
    // fraction of the side drawn centred over it, baked into one texture
    // (the cover's halo: one pass per frame instead of two).
    Q_PROPERTY(double innerCopy READ innerCopy WRITE setInnerCopy NOTIFY innerCopyChanged)
    // Above 0: the image is cut to its centred square and its corners are
    // rounded with this fraction of the side as radius, baked in once.
    Q_PROPERTY(double roundedCorners READ roundedCorners WRITE setRoundedCorners NOTIFY
                   roundedCornersChanged)
    // True while an image is shown.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    enum FillMode {
        Stretch,            // the whole image, scaled to the item's size
        PreserveAspectCrop, // fills the item, aspect kept, the excess cut off
    };
    Q_ENUM(FillMode)

    explicit TextureImage(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QVariant imageValue() const { return QVariant::fromValue(m_image); }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }
    void resetImage() { setImage(QImage()); }
    bool hasImage() const { return !m_image.isNull(); }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    bool radialMask() const { return m_radialMask; }
    void setRadialMask(bool on);
    double innerCopy() const { return m_innerCopy; }
    void setInnerCopy(double fraction);
    double roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(double fraction);

    // The image stretched to a square of its longer side with the soft round
    // edge described above; ARGB32 premultiplied. Null for a null image.
    static QImage withRadialMask(const QImage &image);
    // The centred square of the image with rounded, antialiased corners.
    static QImage withRoundedCorners(const QImage &image, double fraction);
    // The image stretched to a square of its longer side, and again to
    // `fraction` of that side, centred, over it.
    static QImage withInnerCopy(const QImage &image, double fraction);

signals:
    void imageChanged();
    void fillModeChanged();
    void radialMaskChanged();
    void roundedCornersChanged();
    void innerCopyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QImage m_image;
    FillMode m_fillMode = Stretch;
    bool m_radialMask = false;
    double m_roundedCorners = 0;
    double m_innerCopy = 0;
    // The rows of `picture` where every pixel is opaque (the longest run);
    // all of it for a picture without alpha, none for a null one.
    static QRect opaqueRows(const QImage &picture);
    // Gives `node` a child showing an opaque copy of those rows of
    // `picture` (drawn at `ratio` pixels a unit), or none.
    void setOpaqueBand(QSGNode *node, const QImage &picture, double ratio);

    bool m_textureDirty = true;
    // The picture made from the image (with its mask or copy), and while a
    // scaled copy of it is shown, the pixels and the part of it that copy
    // holds (an invalid size: the picture itself is shown).
    QImage m_source;
    QSize m_shownPixels;
    QRectF m_shownSource;
};
