#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The drifting discs flattened on the processor into one small image and
// shown stretched over the item with smooth filtering; for renderers that
// draw with QPainter, where three rotated discs the size of the box and a
// veil over it would be four passes over every pixel of the box per frame.
//
// The discs are the items listed in `discs` (rotating, masked images of
// `image`): each is drawn where it stands (relative to this item's parent),
// turned by its rotation about its centre and faded by its own opacity,
// with the image given a soft round edge once per image. The box is drawn
// at 1/`downscale` of its size per axis, enough for a picture that is
// blurred already. The veil is folded in: every channel of the flattened
// discs is scaled by `veilKeep`, then black of opacity `veilAlpha` is added.
class FlattenedDiscs : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    // The disc items (anything else in the list is passed over).
    Q_PROPERTY(QVariantList discs READ discValues WRITE setDiscValues NOTIFY discsChanged)
    Q_PROPERTY(double downscale READ downscale WRITE setDownscale NOTIFY changed)
    Q_PROPERTY(double veilAlpha READ veilAlpha WRITE setVeilAlpha NOTIFY changed)
    Q_PROPERTY(double veilKeep READ veilKeep WRITE setVeilKeep NOTIFY changed)

public:
    explicit FlattenedDiscs(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QVariant imageValue() const { return QVariant::fromValue(m_image); }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }
    QList<QQuickItem *> discs() const;
    void setDiscs(const QList<QQuickItem *> &discs);
    QVariantList discValues() const;
    void setDiscValues(const QVariantList &discs);
    double downscale() const { return m_downscale; }
    void setDownscale(double factor);
    double veilAlpha() const { return m_veilAlpha; }
    void setVeilAlpha(double alpha);
    double veilKeep() const { return m_veilKeep; }
    void setVeilKeep(double keep);

    // Where one disc stands: its box (relative to the flattened box) before
    // it is turned, its rotation about its centre in degrees, its opacity.
    struct Pose {
        QRectF rect;
        double rotation = 0;
        double opacity = 1;
    };

    // The discs of `masked` (a square image with its soft edge) in `poses`
    // drawn into a `size` image standing for a `box` of the item, then the
    // veil. ARGB32 premultiplied.
    static QImage flatten(const QImage &masked, const QList<Pose> &poses, QSizeF box, QSize size,
                          double veilAlpha, double veilKeep);

    // The picture the item shows now (for tests and benchmarks).
    QImage picture();

signals:
    void imageChanged();
    void discsChanged();
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void discMoved();
    QList<Pose> poses() const;
    QSize pictureSize() const;

    QImage m_image;
    QList<QPointer<QQuickItem>> m_discs;
    QList<QMetaObject::Connection> m_connections;
    double m_downscale = 6;
    double m_veilAlpha = 0;
    double m_veilKeep = 1;
    // The image with its soft edge, scaled to the largest disc's side in
    // the small picture; remade when the image or that side changes.
    QImage m_masked;
    qint64 m_maskedKey = 0;
    QImage m_picture;
    bool m_pictureDirty = true;
};
