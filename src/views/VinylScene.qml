import QtQuick
import Velloran.Views

// The vinyl lock scene: the cover as a spinning record over title and
// artist on the left half, the lyrics on the right half.
Item {
    id: scene

    required property LyricsSceneModel model
    required property look look
    required property string title
    required property string artist
    // The cover's side, and the lyrics' font size.
    required property real art
    required property real lyricsSize

    objectName: "vinylScene"

    Item {
        width: 0.5 * scene.width
        height: scene.height

        Column {
            anchors.centerIn: parent

            VinylRecord {
                id: record

                objectName: "record"
                anchors.horizontalCenter: parent.horizontalCenter
                artwork: scene.model.artwork
                size: 1.1 * scene.art
                spinning: scene.model.playing
            }

            Item {
                width: 1
                height: 0.1 * record.size
            }

            TitleBlock {
                title: scene.title
                artist: scene.artist
                anchors.horizontalCenter: parent.horizontalCenter
                width: record.size
                artistSize: 19
            }
        }
    }

    // The lyrics on the right half.
    LyricsContent {
        objectName: "sideLyrics"
        x: 0.52 * scene.width
        width: 0.42 * scene.width
        height: scene.height
        model: scene.model
        fontSize: scene.lyricsSize
        focusPosition: 0.45
        centered: false
        singAlong: scene.look.singAlong
    }
}
