import QtQuick
import Velloran.Views

// Elapsed and remaining time above a thin bar. The bar moves linearly over
// the second after each change of `elapsedSeconds`, redrawn only when its
// end moves by a whole pixel.
Item {
    id: progress

    required property int elapsedSeconds
    required property real duration
    property real fontSize: 14
    // False skips the bar's glide (nothing plays).
    property bool running: true

    readonly property real fraction: duration > 0 ? Math.min(1, Math.max(0, elapsedSeconds)
                                                                 / duration) : 0
    property real shownFraction: fraction
    property real glideFrom: fraction
    property real glideStart: 0

    // Whole seconds as "m:ss", minutes not wrapped into hours; negative or
    // non-finite values read as 0.
    function time(seconds) {
        const whole = isFinite(seconds) && seconds > 0 ? Math.min(Math.trunc(seconds), 2147483647) : 0
        const s = whole % 60
        return Math.floor(whole / 60) + ":" + (s < 10 ? "0" : "") + s
    }

    function glide() {
        const t = Math.min(1, (Date.now() - glideStart) / 1000)
        const f = glideFrom + (fraction - glideFrom) * t
        // Whole pixels only: a step below a pixel is not worth a frame.
        shownFraction = width > 0 ? Math.round(f * width) / width : f
        if (t >= 1)
            glideTimer.running = false
    }

    implicitHeight: labels.height + 8 + 5
    onFractionChanged: {
        if (!running || !visible) {
            glideTimer.running = false
            shownFraction = fraction
            return
        }
        glideFrom = shownFraction
        glideStart = Date.now()
        glideTimer.running = true
    }

    FrameTimeline {
        id: glideTimer

        onTick: progress.glide()
    }

    Item {
        id: labels

        width: progress.width
        height: elapsedLabel.implicitHeight

        Text {
            id: elapsedLabel

            objectName: "elapsedLabel"
            text: progress.time(progress.elapsedSeconds)
            color: "white"
            opacity: 0.55
            font.pixelSize: progress.fontSize
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "remainingLabel"
            anchors.right: parent.right
            text: "-" + progress.time(Math.max(progress.duration - progress.elapsedSeconds, 0))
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
            width: progress.width * progress.shownFraction
            height: parent.height
            radius: 2.5
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
