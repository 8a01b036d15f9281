#pragma once

#include "discposes.h"

#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The drifting discs flattened on the processor into one small image and
// shown stretched over the item with smooth filtering; for renderers that
// draw with QPainter, where three rotated discs the size of the box and a
// veil over it would be four passes over every pixel of the box per frame.
//
// The discs are `image` with a soft round edge (given once per image), each
// drawn where discPose puts it at `time` in this item's box, turned about
// its centre and faded by its opacity. The box is drawn
// at 1/`downscale` of its size per axis, enough for a picture that is
// blurred already. The veil is folded in: every channel of the flattened
// discs is scaled by `veilKeep`, then black of opacity `veilAlpha` is added.
class FlattenedDiscs : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    // The backdrop's time (see discPose).
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(double downscale READ downscale WRITE setDownscale NOTIFY changed)
    Q_PROPERTY(double veilAlpha READ veilAlpha WRITE setVeilAlpha NOTIFY changed)
    Q_PROPERTY(double veilKeep READ veilKeep WRITE setVeilKeep NOTIFY changed)

public:
    explicit FlattenedDiscs(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QVariant imageValue() const { return QVariant::fromValue(m_image); }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }
    double time() const { return m_time; }
    void setTime(double t);
    double downscale() const { return m_downscale; }
    void setDownscale(double factor);
    double veilAlpha() const { return m_veilAlpha; }
    void setVeilAlpha(double alpha);
    double veilKeep() const { return m_veilKeep; }
    void setVeilKeep(double keep);

    // The discs of `masked` (a square image with its soft edge) in `poses`
    // drawn into a `size` image standing for a `box` of the item, then the
    // veil. ARGB32 premultiplied.
    static QImage flatten(const QImage &masked, const QList<DiscPose> &poses, QSizeF box,
                          QSize size, double veilAlpha, double veilKeep);

    // The picture the item shows now (for tests and benchmarks).
    QImage picture();

signals:
    void imageChanged();
    void timeChanged();
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void discMoved();
    QSize pictureSize() const;

    QImage m_image;
    double m_time = 0;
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
