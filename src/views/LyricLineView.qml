import QtQuick
import Velloran.Views

// A synced lyric line with the face of the renderer, chosen once when the
// line is made: drawn on the processor under renderers that draw with
// QPainter, by the scene graph's shaders elsewhere.
LyricLine {
    id: view

    readonly property LineFace face: faceLoader.item as LineFace

    implicitHeight: face ? face.implicitHeight : 0
    blurredOnProcessor: face !== null && face.blurredOnProcessor
    styledSweep: face !== null && face.styledSweep

    Loader {
        id: faceLoader

        sourceComponent: RenderPath.software ? softwareFace : sceneGraphFace
    }

    // A Loader of Qt 6.4 refuses components bound to their file (pragma
    // ComponentBehavior: Bound), so the ids of this file reach into the
    // components below unbound.
    // qmllint disable unqualified
    Component {
        id: softwareFace

        SoftwareLineFace {
            line: view
        }
    }

    Component {
        id: sceneGraphFace

        SceneGraphLineFace {
            line: view
        }
    }
    // qmllint enable unqualified
}
