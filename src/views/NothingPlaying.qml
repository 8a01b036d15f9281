import QtQuick
import Velloran.Views

// A note over "Nothing playing", centred, in the sizes the view gives.
Column {
    id: nothing

    property real noteSize: 36
    property real textSize: 16

    objectName: "nothingPlaying"
    anchors.centerIn: parent

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: Theme.note
        color: "white"
        opacity: 0.45
        font.pixelSize: nothing.noteSize
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Nothing playing")
        color: "white"
        opacity: 0.45
        font.pixelSize: nothing.textSize
        font.weight: Font.DemiBold
    }
}
