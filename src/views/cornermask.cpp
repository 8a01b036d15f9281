/*
 * Draws triangles that erase or veil what lies below them in the window, through blending alone.
 * cornerMaskNode builds a node with its geometry and material once, and the material creates the
 * shader when the renderer asks for it. For drawing, the shader copies the material's values into
 * the uniform buffer and sets the blending. The material's `veil`, fixed at construction, picks
 * the blending and is also passed to the shader.
 */
#include "cornermask.h"

#include <QColor>
#include <QSGGeometryNode>
#include <QSGMaterialShader>

#include <cstring>

namespace
{

class CornerMaskShader : public QSGMaterialShader
{
public:
    CornerMaskShader()
    {
        setShaderFileName(VertexStage,
                          QStringLiteral(":/qt/qml/Velloran/Views/shaders/cornermask.vert.qsb"));
        setShaderFileName(FragmentStage,
                          QStringLiteral(":/qt/qml/Velloran/Views/shaders/cornermask.frag.qsb"));
        // Without this flag the scene graph does not call updateGraphicsPipelineState, and the
        // default blending would stay.
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        // Offsets follow the shader's uniform block: matrix at 0 to 63, then four floats at 64,
        // 68, 72 and 76, 80 bytes in all.
        if (state.isMatrixDirty())
            std::memcpy(buffer->data(), state.combinedMatrix().constData(), 64);
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, 4);
        }
        const auto *material = static_cast<CornerMaskMaterial *>(newMaterial);
        const float veil = material->veil ? 1.0f : 0.0f;
        std::memcpy(buffer->data() + 68, &material->radius, 4);
        std::memcpy(buffer->data() + 72, &material->alpha, 4);
        std::memcpy(buffer->data() + 76, &veil, 4);
        return true;
    }

    bool updateGraphicsPipelineState(RenderState &, GraphicsPipelineState *state,
                                     QSGMaterial *newMaterial, QSGMaterial *) override
    {
        const auto *material = static_cast<CornerMaskMaterial *>(newMaterial);
        state->blendEnable = true;
        if (!material->veil) {
            // Destination out: what lies below keeps (1 - coverage) of itself.
            state->srcColor = GraphicsPipelineState::Zero;
            state->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
        } else {
            // The black added as it is, what lies below scaled by `keep`.
            state->srcColor = GraphicsPipelineState::One;
            state->dstColor = GraphicsPipelineState::ConstantColor;
            // All four components are `keep`, so alpha shrinks with the colours: at 0.25, a
            // channel of 0.8 below leaves 0.2.
            state->blendConstant =
                QColor::fromRgbF(material->keep, material->keep, material->keep, material->keep);
        }
        return true;
    }
};

const QSGGeometry::AttributeSet &cornerAttributes()
{
    // Static, because the set points to this array and each QSGGeometry keeps a reference to the
    // set. The order matches CornerVertex: position at byte 0, offset at byte 8.
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
    };
    static const QSGGeometry::AttributeSet set = {2, sizeof(CornerVertex), attributes};
    return set;
}

} // namespace

QSGMaterialShader *CornerMaskMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new CornerMaskShader;
}

QSGGeometryNode *cornerMaskNode(QSGNode *old, int vertexCount, bool veil)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    // A reused node keeps its size and material; `vertexCount` and `veil` count only at creation.
    if (node)
        return node;
    node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(cornerAttributes(), vertexCount);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new CornerMaskMaterial(veil));
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}
