import QtQuick
import QtQuick.Layouts
import Velloran.Views

// The minimal lock scene: a large clock with the date, the line being sung
// below it, and a small cover with title and artist at the bottom.
Item {
    id: minimal

    required property LyricsSceneModel model
    required property string title
    required property string artist
    // The cover's scale, and the line's font size (texts take whole pixels,
    // rounded).
    required property real coverScale
    required property real lyricsSize

    // The text of the synced line being sung; empty otherwise.
    readonly property string currentLine: minimal.model.currentLineText
    property date now: new Date()

    objectName: "minimalScene"

    Timer {
        interval: 1000
        repeat: true
        running: minimal.Window.window !== null && minimal.Window.window.visible
        triggeredOnStart: true
        onTriggered: minimal.now = new Date()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 0.1 * minimal.width
        anchors.rightMargin: 0.1 * minimal.width
        anchors.bottomMargin: 0.06 * minimal.height
        spacing: 0

        Item {
            Layout.fillHeight: true
        }

        Column {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Text {
                objectName: "clockTime"
                anchors.horizontalCenter: parent.horizontalCenter
                text: LockScenes.timeText(minimal.now)
                color: "white"
                font.pixelSize: Math.round(0.2 * minimal.height)
                font.weight: Font.Thin
            }

            Text {
                objectName: "clockDate"
                anchors.horizontalCenter: parent.horizontalCenter
                text: LockScenes.dateText(minimal.now)
                color: "white"
                opacity: 0.7
                font.pixelSize: Math.round(0.026 * minimal.height)
                font.weight: Font.Medium
            }
        }

        Item {
            Layout.preferredHeight: 0.05 * minimal.height
        }

        // The line being sung, handed between two texts as it changes.
        Item {
            id: lineBox

            property MinimalLine incoming: lineA
            readonly property string text: minimal.currentLine

            function show(text: string) {
                if (text === incoming.text)
                    return
                const outgoing = incoming
                incoming = outgoing === lineA ? lineB : lineA
                incoming.text = text
                outgoing.leave()
                incoming.enter()
            }

            objectName: "currentLine"
            Layout.fillWidth: true
            Layout.preferredHeight: 0.22 * minimal.height
            onTextChanged: show(text)
            Component.onCompleted: {
                lineA.text = text
                lineA.opacity = 1
                lineA.y = 0
            }

            MinimalLine {
                id: lineA

                objectName: "currentLineA"
                font.pixelSize: Math.round(minimal.lyricsSize)
            }

            MinimalLine {
                id: lineB

                objectName: "currentLineB"
                font.pixelSize: Math.round(minimal.lyricsSize)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Row {
            id: footer

            objectName: "footer"
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            GlowingCover {
                id: footerCover

                objectName: "cover"
                anchors.verticalCenter: parent.verticalCenter
                artwork: minimal.model.artwork
                glow: undefined
                size: 40 * minimal.coverScale
            }

            Text {
                objectName: "footerText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, 0.8 * minimal.width
                                            - footerCover.width - footer.spacing))
                text: minimal.title + " \u00B7 " + minimal.artist
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                opacity: 0.75
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }
    }
}
