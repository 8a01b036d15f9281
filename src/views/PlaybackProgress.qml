import QtQuick
import Velloran.Views

// Elapsed and remaining time above a thin bar. The bar moves linearly over
// the second after each change of `elapsedSeconds`, redrawn only when its
// end moves by a whole device pixel.
Item {
    id: progress

    required property int elapsedSeconds
    required property real duration
    property real fontSize: 14
    // False skips the bar's glide (nothing plays).
    property bool running: true

    readonly property real fraction: duration > 0 ? Math.min(1, Math.max(0, elapsedSeconds)
                                                                 / duration) : 0

    implicitHeight: labels.height + 8 + 5

    // The fill glides over the second after each change, in whole device
    // pixels: at a pixel or two a second it draws a frame or two a second.
    PixelGlide {
        id: glide

        target: progress.fraction
        pixels: progress.width * Math.max(1, Screen.devicePixelRatio)
        duration: 1000
        running: progress.running && progress.visible && progress.Window.window !== null
                 && progress.Window.window.visible
    }

    Item {
        id: labels

        width: progress.width
        height: elapsedLabel.implicitHeight

        Text {
            id: elapsedLabel

            objectName: "elapsedLabel"
            text: ViewRules.time(progress.elapsedSeconds)
            color: "white"
            opacity: 0.55
            font.pixelSize: progress.fontSize
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "remainingLabel"
            anchors.right: parent.right
            text: "-" + ViewRules.time(Math.max(progress.duration - progress.elapsedSeconds, 0))
            color: "white"
            opacity: 0.55
            font.pixelSize: progress.fontSize
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        objectName: "progressTrack"
        y: labels.height + 8
        width: progress.width
        height: 5
        radius: 2.5
        color: Qt.rgba(1, 1, 1, 0.22)

        Rectangle {
            objectName: "progressFill"
            width: progress.width * glide.value
            height: parent.height
            radius: 2.5
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
