import QtQuick
import Velloran.Views

// One song of the recently-played list: its cover (or a faint square with a
// note), title over artist on one line each, and the time label at the
// right edge.
Item {
    id: row

    required property int index
    required property string title
    required property string artist
    required property string timeLabel
    required property real rowOpacity
    required property var cover

    objectName: "row" + index
    height: 48
    opacity: rowOpacity

    TextureImage {
        id: art

        objectName: "cover"
        width: 48
        height: 48
        image: row.cover
        roundedCorners: 8 / 48
    }

    Rectangle {
        objectName: "coverPlaceholder"
        width: 48
        height: 48
        visible: !art.hasImage
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.08)

        Text {
            anchors.centerIn: parent
            text: Theme.note
            color: "white"
            opacity: 0.4
            font.pixelSize: 18
        }
    }

    Column {
        anchors.left: art.right
        anchors.leftMargin: 12
        // The row's spacing of 12 on both sides of a space of at least 8.
        anchors.right: time.left
        anchors.rightMargin: 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "title"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "artist"
            width: parent.width
            text: row.artist
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            opacity: 0.6
            font.pixelSize: 12
        }
    }

    Text {
        id: time

        objectName: "time"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.timeLabel
        color: "white"
        opacity: 0.45
        font.pixelSize: 11
        font.weight: Font.Medium
    }
}
