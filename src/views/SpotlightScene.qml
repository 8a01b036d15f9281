import QtQuick
import Velloran.Views

// The spotlight lock scene: a small cover beside title and artist at the
// top, the lyrics large and centred below.
Item {
    id: scene

    required property LyricsSceneModel model
    required property look look
    required property string title
    required property string artist
    // The cover's scale, and the lyrics' font size.
    required property real coverScale
    required property real lyricsSize

    objectName: "spotlightScene"

    Column {
        id: spotlight

        x: 0.12 * scene.width
        y: 0.08 * scene.height
        width: scene.width - 0.24 * scene.width
        height: scene.height - 0.12 * scene.height
        spacing: 0.04 * scene.height

        Row {
            id: header

            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            GlowingCover {
                id: headerCover

                objectName: "cover"
                anchors.verticalCenter: parent.verticalCenter
                artwork: scene.model.artwork
                glow: undefined
                size: 0.09 * scene.height * scene.coverScale
            }

            TitleBlock {
                title: scene.title
                artist: scene.artist
                anchors.verticalCenter: parent.verticalCenter
                // As wide as the longer text, up to what the row leaves.
                width: Math.max(0, Math.min(naturalWidth, spotlight.width
                                            - headerCover.width - 16))
                artistSize: 17
                alignment: Text.AlignLeft
            }
        }

        LyricsContent {
            objectName: "spotlightLyrics"
            width: spotlight.width
            height: Math.max(0, spotlight.height - header.height - spotlight.spacing)
            model: scene.model
            fontSize: scene.lyricsSize
            focusPosition: 0.4
            centered: true
            singAlong: scene.look.singAlong
        }
    }
}
