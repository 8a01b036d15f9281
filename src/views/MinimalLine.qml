import QtQuick
import Velloran.Views

// One text of the minimal scene's line box, filling it; `enter` and `leave`
// run its half of the change of line: the new line rises 14 points into
// place while fading in, the old one sinks 14 points and fades out.
Text {
    id: line

    function enter() {
        motion.stop()
        motion.fromY = 14
        motion.toY = 0
        motion.toOpacity = 1
        opacity = 0
        motion.start()
    }

    function leave() {
        motion.stop()
        motion.fromY = y
        motion.toY = 14
        motion.toOpacity = 0
        motion.start()
    }

    width: parent.width
    height: parent.height
    opacity: 0
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    maximumLineCount: 3
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: "white"
    font.bold: true

    ParallelAnimation {
        id: motion

        property real fromY: 0
        property real toY: 0
        property real toOpacity: 1

        NumberAnimation {
            target: line
            property: "y"
            from: motion.fromY
            to: motion.toY
            duration: 500
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }

        NumberAnimation {
            target: line
            property: "opacity"
            to: motion.toOpacity
            duration: 500
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
    }
}
