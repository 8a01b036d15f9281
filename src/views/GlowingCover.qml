import QtQuick
import Velloran.Views

// The cover as a rounded square with a halo of two stretched copies of the
// glow image behind it, or a faint square with a music note without one.
Item {
    id: cover

    // QImages; a null image when absent.
    required property var artwork
    required property var glow
    required property real size

    width: size
    height: size

    // The two copies of the glow, 2.6 and 2.1 times the side, baked into
    // one texture.
    TextureImage {
        objectName: "halo"
        anchors.centerIn: parent
        width: 2.6 * cover.size
        height: width
        image: cover.glow
        innerCopy: 2.1 / 2.6
    }

    TextureImage {
        id: art

        objectName: "coverArt"
        anchors.fill: parent
        image: cover.artwork
        roundedCorners: 0.06
    }

    Rectangle {
        objectName: "coverPlaceholder"
        anchors.fill: parent
        visible: !art.hasImage
        radius: 0.06 * cover.size
        color: Qt.rgba(1, 1, 1, 0.08)

        Text {
            anchors.centerIn: parent
            text: Theme.note
            color: "white"
            opacity: 0.4
            font.pixelSize: Math.max(1, 0.25 * cover.size)
        }
    }
}
