import QtQuick
import Velloran.Views

// The lyrics widget: on its card, the cover, the progress bar, title and
// artist above the lyrics of the song on display, or "Nothing playing".
// Sized by its window; everything derives from the width and height.
Item {
    id: root

    required property LyricsSceneModel model
    required property SettingsStore settings
    property real cornerRadius: Theme.cardRadius

    readonly property look look: settings.settings.widgets
    readonly property real innerWidth: width - 44
    readonly property real coverSide: ViewRules.widgetCoverSide(height, innerWidth,
                                                                    look.coverSize)
    readonly property real lyricsFontSize: look.lyricsSize * 23
    readonly property bool hasSong: model.hasSong

    WidgetCard {
        anchors.fill: parent
        model: root.model
        settings: root.settings
        cornerRadius: root.cornerRadius

        Item {
            id: playing

            objectName: "playingLayout"
            anchors.fill: parent
            anchors.topMargin: 22
            anchors.bottomMargin: 12
            anchors.leftMargin: 22
            anchors.rightMargin: 22
            visible: root.hasSong

            Column {
                id: head

                anchors.horizontalCenter: parent.horizontalCenter

                GlowingCover {
                    objectName: "cover"
                    anchors.horizontalCenter: parent.horizontalCenter
                    artwork: root.model.artwork
                    glow: root.look.coverGlow ? root.model.glow : undefined
                    size: root.coverSide
                }

                Item {
                    width: 1
                    height: 14
                }

                PlaybackProgress {
                    objectName: "progress"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.innerWidth
                    elapsedSeconds: root.model.elapsedSeconds
                    duration: root.hasSong ? root.model.nowPlaying.duration : 0
                    fontSize: 10
                    running: root.model.playing
                }

                Item {
                    width: 1
                    height: 10
                }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.innerWidth
                    spacing: 2

                    Text {
                        objectName: "title"
                        width: parent.width
                        text: root.hasSong ? root.model.nowPlaying.title : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignHCenter
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }

                    Text {
                        objectName: "artist"
                        width: parent.width
                        text: root.hasSong ? root.model.nowPlaying.artist : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignHCenter
                        color: "white"
                        opacity: 0.6
                        font.pixelSize: 12
                    }
                }
            }

            LyricsContent {
                objectName: "lyrics"
                // What the head leaves; nothing at all in a tiny window.
                y: head.height + 8
                width: parent.width
                height: Math.max(0, parent.height - y)
                model: root.model
                fontSize: root.lyricsFontSize
                focusPosition: 0.3
                centered: false
                singAlong: root.look.singAlong
                visible: root.hasSong && height > 0
            }
        }

        NothingPlaying {
            spacing: 10
            visible: !root.hasSong
            noteSize: 36
            textSize: 16
        }
    }
}
