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
        // A Loader of Qt 6.4 refuses components bound to their file (pragma
        // ComponentBehavior: Bound), so the ids of this file reach into the
        // component below unbound.
        // qmllint disable unqualified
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
        // qmllint enable unqualified
    }

    // Plain lyrics have no times: they scroll with the song's progress, the
    // top of the text at its start and the end of it at the song's end,
    // gliding once a second, faded at the edges like the synced lines.
    Item {
        id: plainBox

        readonly property real duration: content.model && content.model.hasSong
                                         ? content.model.nowPlaying.duration : 0
        readonly property real progress: duration > 0 && content.model
                                         ? Math.max(0, Math.min(1, content.model.elapsedSeconds
                                                                   / duration))
                                         : 0

        anchors.fill: parent
        visible: lyricsColumn.kind === LyricsColumn.Plain
        // The fade needs a layer of its own; renderers that draw with
        // QPainter would repaint it whole on every frame of the window, so
        // there the text scrolls unfaded.
        layer.enabled: visible && !RenderPath.software

        Flickable {
            id: plain

            objectName: "plainLyrics"
            anchors.fill: parent
            clip: true
            interactive: false
            contentWidth: width
            contentHeight: plainText.height + 80
            contentY: Math.max(0, contentHeight - height) * plainBox.progress
            boundsBehavior: Flickable.StopAtBounds

            Behavior on contentY {
                enabled: plainBox.visible

                NumberAnimation {
                    duration: 600
                    easing.type: Easing.InOutQuad
                }
            }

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

        EdgeFade {
            objectName: "plainFade"
            visible: plainBox.layer.enabled
            anchors.fill: parent
            opaqueFrom: Theme.fadeOpaqueFrom
            opaqueTo: Theme.fadeOpaqueTo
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
