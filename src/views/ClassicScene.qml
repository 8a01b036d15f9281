import QtQuick
import Velloran.Views

// The classic lock scene: the cover with its glow, the progress, title and
// artist centred on the left half, the lyrics on the right half.
Item {
    id: scene

    required property LyricsSceneModel model
    required property look look
    required property string title
    required property string artist
    // The cover's side, and the lyrics' font size.
    required property real art
    required property real lyricsSize

    objectName: "classicScene"

    Item {
        objectName: "trackColumn"
        width: 0.5 * scene.width
        height: scene.height

        Column {
            anchors.centerIn: parent

            GlowingCover {
                objectName: "cover"
                anchors.horizontalCenter: parent.horizontalCenter
                artwork: scene.model.artwork
                glow: scene.look.coverGlow ? scene.model.glow : undefined
                size: scene.art
            }

            Item {
                width: 1
                height: 0.11 * scene.art
            }

            PlaybackProgress {
                objectName: "progress"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 0.9 * scene.art
                elapsedSeconds: scene.model.elapsedSeconds
                duration: scene.model.hasSong ? scene.model.nowPlaying.duration : 0
                fontSize: 14
                running: scene.model.playing
            }

            Item {
                width: 1
                height: 18
            }

            TitleBlock {
                title: scene.title
                artist: scene.artist
                anchors.horizontalCenter: parent.horizontalCenter
                width: 0.9 * scene.art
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
