import QtQuick
import Velloran.Views

// A record with the cover on its label, turning clockwise at 80 degrees a
// second (one turn in 4.5 s) while `spinning`, standing still at its last
// angle otherwise. Disc, label, sheen and shadow are painted once per cover
// and size; a frame only rotates the finished label. The disc's grooves are
// rings about its centre, the same at every angle, so it stays still: a
// frame repaints the label's square, not the whole record.
Item {
    id: record

    // A QImage; a null image shows the plain label.
    required property var artwork
    required property real size
    property bool spinning: false
    // Degrees, clockwise: 80 per second since 2001-01-01 00:00:00 UTC.
    property real angle: 0
    readonly property real pixelRatio: Math.max(1, Screen.devicePixelRatio)
    readonly property int pixels: Math.max(1, Math.ceil(size * pixelRatio))
    readonly property bool turning: spinning && visible && size > 0 && Window.window !== null
                                    && Window.window.visible

    // Whole milliseconds since the reference date, reduced to one turn
    // before scaling, so the angle keeps its precision.
    function updateAngle() {
        angle = ((Date.now() - 978307200000) % 4500) * 0.08
    }

    width: size
    height: size
    onTurningChanged: updateAngle()
    Component.onCompleted: updateAngle()

    FrameTimeline {
        objectName: "recordTimeline"
        running: record.turning
        onTick: record.updateAngle()
    }

    TextureImage {
        objectName: "recordShadow"
        x: -VinylArt.shadowMargin
        y: -VinylArt.shadowMargin + VinylArt.shadowOffset
        width: record.size + 2 * VinylArt.shadowMargin
        height: width
        image: record.size > 0 ? VinylArt.shadow(record.pixels, record.pixelRatio) : undefined
    }

    TextureImage {
        objectName: "recordDisc"
        anchors.fill: parent
        image: record.size > 0 ? VinylArt.disc(record.pixels, record.pixelRatio) : undefined
    }

    TextureImage {
        readonly property real inset: VinylArt.labelInset(record.pixels) / record.pixelRatio

        objectName: "recordLabel"
        x: inset
        y: inset
        width: record.size - 2 * inset
        height: width
        image: record.size > 0 ? VinylArt.label(record.artwork, record.pixels) : undefined
        rotation: record.angle
        antialiasing: true
    }

    TextureImage {
        objectName: "recordSheen"
        anchors.fill: parent
        image: record.size > 0 ? VinylArt.sheen(record.pixels) : undefined
    }
}
