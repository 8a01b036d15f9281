import QtQuick
import Velloran.Views

// The lyrics of the song on display: the gliding synced lines, the plain
// text in a scroll area, or "No lyrics found".
Item {
    id: content

    required property LyricsSceneModel model
    required property real fontSize
    required property real focusPosition
    property bool centered: false
    property bool singAlong: true
    readonly property alias column: column

    LyricsColumn {
        id: column

        scene: content.model
    }

    // Built afresh for every song: the lyrics of a new song go to "none"
    // before they arrive, which unloads the old list.
    Loader {
        objectName: "syncedLoader"
        anchors.fill: parent
        active: column.kind === LyricsColumn.Synced
        sourceComponent: SyncedLyricsView {
            objectName: "syncedLyrics"
            column: column
            fontSize: content.fontSize
            focusPosition: content.focusPosition
            centered: content.centered
            singAlong: content.singAlong
            running: content.model !== null && content.model.playing
            Component.onCompleted: songIdentity = column.songIdentity
        }
    }

    Flickable {
        objectName: "plainLyrics"
        anchors.fill: parent
        visible: column.kind === LyricsColumn.Plain
        clip: true
        contentWidth: width
        contentHeight: plainText.height + 80
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: plainText

            y: 40
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: column.kind === LyricsColumn.Plain ? column.plainText : ""
            color: "white"
            opacity: 0.85
            font.pixelSize: content.fontSize * 0.8
            font.bold: true
            horizontalAlignment: content.centered ? Text.AlignHCenter
                                                  : column.rightToLeft ? Text.AlignRight
                                                                       : Text.AlignLeft
        }
    }

    Text {
        objectName: "noLyrics"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        visible: column.kind === LyricsColumn.None
        text: qsTr("No lyrics found")
        color: "white"
        opacity: 0.4
        font.pixelSize: content.fontSize * 0.7
        font.bold: true
        wrapMode: Text.Wrap
        horizontalAlignment: content.centered ? Text.AlignHCenter : Text.AlignLeft
    }
}
