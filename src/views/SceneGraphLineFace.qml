pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Velloran.Views

// The line under renderers with shaders: a Text, as styled text while it is
// swept, blurred by a shader in a layer of its own when it is not current.
LineFace {
    id: face

    styledSweep: true
    width: line.width
    implicitHeight: label.implicitHeight

    Text {
        id: label

        visible: face.line.textVisible && face.line.inView
        width: face.width
        wrapMode: Text.Wrap
        color: "white"
        // Whole pixels, the fraction cut off.
        font.pixelSize: Math.trunc(face.line.fontSize)
        font.bold: true
        horizontalAlignment: face.line.alignment
        textFormat: face.line.sweeping ? Text.StyledText : Text.PlainText
        text: face.line.sweeping ? face.line.sweptText : face.line.text
    }

    layer.enabled: line.blurRadius > 0 && line.inView
    layer.effect: GaussianBlur {
        radius: Math.ceil(face.line.blurRadius * 2.5)
        samples: 2 * Math.ceil(face.line.blurRadius * 2.5) + 1
        deviation: face.line.blurRadius
        transparentBorder: true
        cached: true
    }
}
