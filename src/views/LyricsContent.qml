import QtQuick
import Velloran.Views

// The lyrics of the song on display: the gliding synced lines, the plain
// text in a scroll area, a quiet "Searching for lyrics…" while they are
// looked up, or "No lyrics found" once the answer says so.
Item {
    id: content

    required property LyricsSceneModel model
    required property real fontSize
    required property real focusPosition
    property bool centered: false
    property bool singAlong: true
    readonly property alias column: lyricsColumn

    LyricsColumn {
        id: lyricsColumn

        scene: content.model
    }

    // Built afresh for every song: the lyrics of a new song go to "none"
    // before they arrive, which unloads the old list at once. The new list
    // is built over the next frames, so the new title shows without waiting
    // for it (it stays hidden until its heights are known anyway).
    Loader {
        objectName: "syncedLoader"
        anchors.fill: parent
        asynchronous: true
        active: lyricsColumn.kind === LyricsColumn.Synced
        sourceComponent: SyncedLyricsView {
            objectName: "syncedLyrics"
            column: lyricsColumn
            fontSize: content.fontSize
            focusPosition: content.focusPosition
            centered: content.centered
            singAlong: content.singAlong
            running: content.model !== null && content.model.playing
            Component.onCompleted: songIdentity = lyricsColumn.songIdentity
        }
    }

    Flickable {
        objectName: "plainLyrics"
        anchors.fill: parent
        visible: lyricsColumn.kind === LyricsColumn.Plain
        clip: true
        contentWidth: width
        contentHeight: plainText.height + 80
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: plainText

            objectName: "plainText"
            y: 40
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: lyricsColumn.kind === LyricsColumn.Plain ? lyricsColumn.plainText : ""
            color: "white"
            opacity: 0.85
            font.pixelSize: content.fontSize * 0.8
            font.bold: true
            horizontalAlignment: content.centered ? Text.AlignHCenter
                                                  : lyricsColumn.rightToLeft ? Text.AlignRight
                                                                       : Text.AlignLeft
        }
    }

    Text {
        objectName: "noLyrics"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        visible: lyricsColumn.kind === LyricsColumn.None
        text: lyricsColumn.searching ? qsTr("Searching for lyrics…") : qsTr("No lyrics found")
        color: "white"
        opacity: lyricsColumn.searching ? 0.25 : 0.4
        font.pixelSize: content.fontSize * 0.7
        font.bold: true
        wrapMode: Text.Wrap
        horizontalAlignment: content.centered ? Text.AlignHCenter : Text.AlignLeft
    }
}
