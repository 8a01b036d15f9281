import QtQuick
import Velloran.Views

// A small drawing of one lock scene's layout: where its cover, record,
// clock and lyrics sit on the screen.
Rectangle {
    id: picture

    required property string scene
    required property bool current
    readonly property color ink: Qt.rgba(1, 1, 1, 0.85)
    readonly property color faint: Qt.rgba(1, 1, 1, 0.35)

    radius: 6
    border.width: picture.current ? 2 : 1
    border.color: picture.current ? palette.highlight : Qt.rgba(1, 1, 1, 0.16)
    gradient: Gradient {
        GradientStop {
            position: 0
            color: Theme.backdropDark
        }
        GradientStop {
            position: 1
            color: Theme.backdropLight
        }
    }

    // Classic: cover on the left, lyrics on the right.
    Item {
        anchors.fill: parent
        visible: picture.scene === "classic"

        Rectangle {
            x: parent.width * 0.25 - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height * 0.45
            height: width
            radius: 3
            color: "#c0603a"
        }
        PictureLines {
            ink: picture.ink
            faint: picture.faint
            x: parent.width * 0.55
            anchors.verticalCenter: parent.verticalCenter
            lineWidth: parent.width * 0.34
        }
    }

    // Spotlight: a small cover and title above large centred lyrics.
    Item {
        anchors.fill: parent
        visible: picture.scene === "spotlight"

        Rectangle {
            x: parent.width * 0.14
            y: parent.height * 0.14
            width: parent.height * 0.16
            height: width
            radius: 2
            color: "#c0603a"
        }
        Rectangle {
            x: parent.width * 0.14 + parent.height * 0.22
            y: parent.height * 0.17
            width: parent.width * 0.25
            height: 3
            radius: 1.5
            color: picture.faint
        }
        PictureLines {
            ink: picture.ink
            faint: picture.faint
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.42
            centred: true
            lineWidth: parent.width * 0.6
        }
    }

    // Vinyl: a record on the left, lyrics on the right.
    Item {
        anchors.fill: parent
        visible: picture.scene === "vinyl"

        Rectangle {
            x: parent.width * 0.25 - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height * 0.55
            height: width
            radius: width / 2
            color: "#111"
            border.color: Qt.rgba(1, 1, 1, 0.2)

            Rectangle {
                anchors.centerIn: parent
                width: parent.width * 0.4
                height: width
                radius: width / 2
                color: "#c0603a"
            }
        }
        PictureLines {
            ink: picture.ink
            faint: picture.faint
            x: parent.width * 0.55
            anchors.verticalCenter: parent.verticalCenter
            lineWidth: parent.width * 0.34
        }
    }

    // Minimal: a large clock, one line, a small footer.
    Item {
        anchors.fill: parent
        visible: picture.scene === "minimal"

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.14
            text: "9:41"
            color: picture.ink
            font.pixelSize: parent.height * 0.3
            font.weight: Font.Thin
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.62
            width: parent.width * 0.5
            height: 3
            radius: 1.5
            color: picture.ink
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.82
            width: parent.width * 0.3
            height: 2
            radius: 1
            color: picture.faint
        }
    }

    // Shuffle: one of the four, a new one for each song.
    Text {
        anchors.centerIn: parent
        visible: picture.scene === "shuffle"
        text: "\u2928"
        color: picture.ink
        font.pixelSize: parent.height * 0.5
    }
}
