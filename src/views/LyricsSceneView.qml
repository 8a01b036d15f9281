import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velloran.Views

// The lock scene: the song on display drawn full screen over its drifting
// cover, in the scene the settings choose ("classic", "spotlight", "vinyl",
// "minimal", or "shuffle", which gives every song one of the four), on the
// lock-screen look. Fills its parent; every size derives from its width W
// and height H.
Item {
    id: root

    required property LyricsSceneModel model
    required property SettingsStore settings

    readonly property look look: settings.settings.lockScreen
    readonly property bool hasSong: model.hasSong
    readonly property string title: hasSong ? model.nowPlaying.title : ""
    readonly property string artist: hasSong ? model.nowPlaying.artist : ""
    // The scene drawn for the song on display: "shuffle" already resolved.
    readonly property string scene: LockScenes.resolvedScene(settings.settings.lockScene, title,
                                                             artist)
    readonly property real coverScale: look.coverSize
    readonly property real lyricsScale: look.lyricsSize
    // The cover's side, the measure of the scenes.
    readonly property real art: Math.min(0.45 * width, 0.72 * height,
                                         coverScale * Math.min(0.5 * height, 0.31 * width))
    readonly property real sideLyricsSize: Math.max(0.046 * height, 28) * lyricsScale
    readonly property real spotlightLyricsSize: Math.max(0.062 * height, 34) * lyricsScale
    readonly property real minimalLineSize: Math.max(0.05 * height, 30) * lyricsScale

    anchors.fill: parent

    // Title over artist, each on one line.
    component TitleBlock: Column {
        id: block

        property string title
        property string artist
        property real artistSize: 19
        property int alignment: Text.AlignHCenter
        // The width of the longer text, unelided.
        readonly property real naturalWidth: Math.max(titleText.implicitWidth,
                                                      artistText.implicitWidth)

        spacing: 4

        Text {
            id: titleText

            objectName: "title"
            width: block.width
            text: block.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: block.alignment
            color: "white"
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        Text {
            id: artistText

            objectName: "artist"
            width: block.width
            text: block.artist
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: block.alignment
            color: "white"
            opacity: 0.6
            font.pixelSize: block.artistSize
        }
    }

    // Under the backdrop's soft edges; the opaque gradient needs nothing
    // below it, and on software OpenGL every full-screen pass costs.
    Rectangle {
        anchors.fill: parent
        visible: drift.hasImage
        color: "black"
    }

    DriftingBackground {
        id: drift

        objectName: "background"
        anchors.fill: parent
        image: root.model.backdrop
        look: root.look
        running: root.model.playing
    }

    // Without a backdrop: dark blue-grey, lighter at the bottom left.
    Shape {
        objectName: "plainBackground"
        anchors.fill: parent
        visible: !drift.hasImage

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0
                y1: root.height
                x2: root.width
                y2: 0

                GradientStop {
                    position: 0
                    color: Qt.rgba(0.12, 0.16, 0.19, 1)
                }

                GradientStop {
                    position: 1
                    color: Qt.rgba(0.03, 0.04, 0.05, 1)
                }
            }

            PathLine {
                x: root.width
                y: 0
            }

            PathLine {
                x: root.width
                y: root.height
            }

            PathLine {
                x: 0
                y: root.height
            }

            PathLine {
                x: 0
                y: 0
            }
        }
    }

    Column {
        objectName: "nothingPlaying"
        anchors.centerIn: parent
        spacing: 12
        visible: !root.hasSong

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\u266A"
            color: "white"
            opacity: 0.45
            font.pixelSize: 56
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nothing playing")
            color: "white"
            opacity: 0.45
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
    }

    // One scene at a time: a change of scene builds the new one afresh.
    Loader {
        objectName: "sceneLoader"
        anchors.fill: parent
        active: root.hasSong
        sourceComponent: root.scene === "spotlight" ? spotlightScene
                       : root.scene === "vinyl" ? vinylScene
                       : root.scene === "minimal" ? minimalScene : classicScene
    }

    Component {
        id: classicScene

        Item {
            objectName: "classicScene"

            Item {
                objectName: "trackColumn"
                width: 0.5 * root.width
                height: root.height

                Column {
                    anchors.centerIn: parent

                    GlowingCover {
                        objectName: "cover"
                        anchors.horizontalCenter: parent.horizontalCenter
                        artwork: root.model.artwork
                        glow: root.look.coverGlow ? root.model.glow : undefined
                        size: root.art
                    }

                    Item {
                        width: 1
                        height: 0.11 * root.art
                    }

                    PlaybackProgress {
                        objectName: "progress"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 0.9 * root.art
                        elapsedSeconds: root.model.elapsedSeconds
                        duration: root.hasSong ? root.model.nowPlaying.duration : 0
                        fontSize: 14
                        running: root.model.playing
                    }

                    Item {
                        width: 1
                        height: 18
                    }

                    TitleBlock {
                        title: root.title
                        artist: root.artist
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 0.9 * root.art
                        artistSize: 19
                    }
                }
            }

            // The lyrics on the right half.
            LyricsContent {
                objectName: "sideLyrics"
                x: 0.52 * root.width
                width: 0.42 * root.width
                height: root.height
                model: root.model
                fontSize: root.sideLyricsSize
                focusPosition: 0.45
                centered: false
                singAlong: root.look.singAlong
            }
        }
    }

    Component {
        id: spotlightScene

        Item {
            objectName: "spotlightScene"

            Column {
                id: spotlight

                x: 0.12 * root.width
                y: 0.08 * root.height
                width: root.width - 0.24 * root.width
                height: root.height - 0.12 * root.height
                spacing: 0.04 * root.height

                Row {
                    id: header

                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    GlowingCover {
                        id: headerCover

                        objectName: "cover"
                        anchors.verticalCenter: parent.verticalCenter
                        artwork: root.model.artwork
                        glow: undefined
                        size: 0.09 * root.height * root.coverScale
                    }

                    TitleBlock {
                        title: root.title
                        artist: root.artist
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
                    model: root.model
                    fontSize: root.spotlightLyricsSize
                    focusPosition: 0.4
                    centered: true
                    singAlong: root.look.singAlong
                }
            }
        }
    }

    Component {
        id: vinylScene

        Item {
            objectName: "vinylScene"

            Item {
                width: 0.5 * root.width
                height: root.height

                Column {
                    anchors.centerIn: parent

                    VinylRecord {
                        id: record

                        objectName: "record"
                        anchors.horizontalCenter: parent.horizontalCenter
                        artwork: root.model.artwork
                        size: 1.1 * root.art
                        spinning: root.model.playing
                    }

                    Item {
                        width: 1
                        height: 0.1 * record.size
                    }

                    TitleBlock {
                        title: root.title
                        artist: root.artist
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: record.size
                        artistSize: 19
                    }
                }
            }

            // The lyrics on the right half.
            LyricsContent {
                objectName: "sideLyrics"
                x: 0.52 * root.width
                width: 0.42 * root.width
                height: root.height
                model: root.model
                fontSize: root.sideLyricsSize
                focusPosition: 0.45
                centered: false
                singAlong: root.look.singAlong
            }
        }
    }

    Component {
        id: minimalScene

        Item {
            id: minimal

            // The text of the synced line being sung; empty otherwise.
            readonly property string currentLine: root.model.currentLineText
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
                anchors.leftMargin: 0.1 * root.width
                anchors.rightMargin: 0.1 * root.width
                anchors.bottomMargin: 0.06 * root.height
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
                        font.pixelSize: 0.2 * root.height
                        font.weight: Font.Thin
                    }

                    Text {
                        objectName: "clockDate"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: LockScenes.dateText(minimal.now)
                        color: "white"
                        opacity: 0.7
                        font.pixelSize: 0.026 * root.height
                        font.weight: Font.Medium
                    }
                }

                Item {
                    Layout.preferredHeight: 0.05 * root.height
                }

                // The line being sung; a new line rises 14 points into place
                // while fading in, the old one sinks 14 points and fades out.
                Item {
                    id: lineBox

                    property Item incoming: lineA
                    readonly property string text: minimal.currentLine

                    function show(text) {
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
                    Layout.preferredHeight: 0.22 * root.height
                    onTextChanged: show(text)
                    Component.onCompleted: {
                        lineA.text = text
                        lineA.opacity = 1
                        lineA.y = 0
                    }

                    MinimalLine {
                        id: lineA

                        objectName: "currentLineA"
                        font.pixelSize: root.minimalLineSize
                    }

                    MinimalLine {
                        id: lineB

                        objectName: "currentLineB"
                        font.pixelSize: root.minimalLineSize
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
                        artwork: root.model.artwork
                        glow: undefined
                        size: 40 * root.coverScale
                    }

                    Text {
                        objectName: "footerText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, 0.8 * root.width
                                                    - footerCover.width - footer.spacing))
                        text: root.title + " \u00B7 " + root.artist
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
    }

    // One text of the minimal scene's line box; `enter` and `leave` run its
    // half of the change of line.
    component MinimalLine: Text {
        id: line

        readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

        function enter() {
            motion.stop()
            motion.fromY = 14
            motion.toY = 0
            motion.toOpacity = 1
            opacity = 0
            motion.start()
        }

        function leave() {
            motion.stop()
            motion.fromY = y
            motion.toY = 14
            motion.toOpacity = 0
            motion.start()
        }

        width: parent.width
        height: parent.height
        opacity: 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.bold: true

        ParallelAnimation {
            id: motion

            property real fromY: 0
            property real toY: 0
            property real toOpacity: 1

            NumberAnimation {
                target: line
                property: "y"
                from: motion.fromY
                to: motion.toY
                duration: 500
                easing.type: Easing.Bezier
                easing.bezierCurve: line.easeOut
            }

            NumberAnimation {
                target: line
                property: "opacity"
                to: motion.toOpacity
                duration: 500
                easing.type: Easing.Bezier
                easing.bezierCurve: line.easeOut
            }
        }
    }
}
