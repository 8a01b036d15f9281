import QtQuick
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
    readonly property real art: ViewRules.lockCoverSide(width, height, coverScale)
    readonly property real sideLyricsSize: Math.max(0.046 * height, 28) * lyricsScale
    readonly property real spotlightLyricsSize: Math.max(0.062 * height, 34) * lyricsScale
    readonly property real minimalLineSize: Math.max(0.05 * height, 30) * lyricsScale

    anchors.fill: parent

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
    DiagonalGradient {
        objectName: "plainBackground"
        anchors.fill: parent
        visible: !drift.hasImage
        startColor: Theme.backdropLight
        endColor: Theme.backdropDark
    }

    NothingPlaying {
        spacing: 12
        visible: !root.hasSong
        noteSize: 56
        textSize: 24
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

    // A Loader of Qt 6.4 refuses components bound to their file (pragma
    // ComponentBehavior: Bound), so the ids of this file reach into the
    // components below unbound.
    // qmllint disable unqualified
    Component {
        id: classicScene

        ClassicScene {
            model: root.model
            look: root.look
            title: root.title
            artist: root.artist
            art: root.art
            lyricsSize: root.sideLyricsSize
        }
    }

    Component {
        id: spotlightScene

        SpotlightScene {
            model: root.model
            look: root.look
            title: root.title
            artist: root.artist
            coverScale: root.coverScale
            lyricsSize: root.spotlightLyricsSize
        }
    }

    Component {
        id: vinylScene

        VinylScene {
            model: root.model
            look: root.look
            title: root.title
            artist: root.artist
            art: root.art
            lyricsSize: root.sideLyricsSize
        }
    }

    Component {
        id: minimalScene

        MinimalScene {
            model: root.model
            title: root.title
            artist: root.artist
            coverScale: root.coverScale
            lyricsSize: root.minimalLineSize
        }
    }
    // qmllint enable unqualified
}
