pragma ComponentBehavior: Bound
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
}
