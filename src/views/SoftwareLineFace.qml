import QtQuick
import Velloran.Views

// The line under renderers that draw with QPainter, which run no blur
// shader and redraw a layer whole on every frame: the line is drawn (and
// blurred) once on the processor and shown as an image that fades itself at
// the edges; while swept, it draws its own glyphs (`SweptText`).
LineFace {
    id: face

    blurredOnProcessor: !line.sweeping
    width: line.width
    implicitHeight: label.implicitHeight

    // Lays the text out for the height and font; draws nothing.
    Text {
        id: label

        visible: false
        width: face.width
        wrapMode: Text.Wrap
        color: "white"
        // Whole pixels, the fraction cut off.
        font.pixelSize: Math.trunc(face.line.fontSize)
        font.bold: true
        horizontalAlignment: face.line.alignment
        textFormat: Text.PlainText
        text: face.line.text
    }

    SweptText {
        objectName: "sweptText"
        visible: face.line.sweeping && face.line.textVisible && face.line.inView
        width: face.width
        height: label.height
        text: face.line.text
        font: label.font
        horizontalAlignment: face.line.alignment
        progress: face.line.sweepProgress
        opacities: face.line.sweepOpacities
    }

    BlurredText {
        objectName: "blurredText"
        visible: face.blurredOnProcessor && face.line.textVisible && face.line.inView
        width: face.width
        height: label.height
        text: face.line.text
        font: label.font
        color: label.color
        horizontalAlignment: face.line.alignment
        blurRadius: face.line.blurRadius
        fadeTop: face.line.fadeTop
        fadeHeight: face.line.fadeHeight
        opaqueFrom: Theme.fadeOpaqueFrom
        opaqueTo: Theme.fadeOpaqueTo
    }
}
