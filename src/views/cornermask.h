#pragma once

#include <QSGMaterial>

class QSGGeometryNode;
class QSGNode;

// The corner mask: one shader (shaders/cornermask.*) for the items that
// erase or veil what was drawn below them under the graphics API (Eraser,
// EdgeFade, Veil). Each vertex carries its offset from a corner's centre,
// pointing out of the shape; the shader erases where that offset lies
// beyond `radius`, antialiased over a pixel.

// One shader for the corner eraser and the veil: their uniforms are the
// same, their blending differs (each has a material type, and so a
// pipeline, of its own).
class CornerMaskMaterial : public QSGMaterial
{
public:
    explicit CornerMaskMaterial(bool veil)
        : veil(veil)
    {
        setFlag(Blending);
    }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType erase;
        static QSGMaterialType veilType;
        return veil ? &veilType : &erase;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *o = static_cast<const CornerMaskMaterial *>(other);
        if (radius != o->radius)
            return radius < o->radius ? -1 : 1;
        if (alpha != o->alpha)
            return alpha < o->alpha ? -1 : 1;
        if (keep != o->keep)
            return keep < o->keep ? -1 : 1;
        return 0;
    }

    const bool veil;
    float radius = 0; // the eraser's corners
    float alpha = 0;  // the veil's black
    float keep = 1;   // the veil's scale of what lies below
};

// A vertex of the corner mask: its place and its offset out of the shape.
struct CornerVertex {
    float x, y;
    float outwardX, outwardY;
};

// `old` when there is one, else a node of `vertexCount` triangle vertices
// with its own corner-mask material (the veil's blending or the eraser's).
QSGGeometryNode *cornerMaskNode(QSGNode *old, int vertexCount, bool veil);
