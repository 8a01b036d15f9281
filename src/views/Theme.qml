pragma Singleton
import QtQuick

// The numbers the views share: one place to change a curve, a band or a
// colour that several views must agree on.
QtObject {
    // The glide of the lyric lines: opacity and place move together over
    // `glideDuration` milliseconds on this curve.
    readonly property var glideCurve: [0.2754, 0.1964, 0.1895, 1, 1, 1]
    readonly property int glideDuration: 700
    // A slow start, a gentle landing: the minimal scene's line, the levels.
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

    // Lyrics fade out over the top 3 % and the bottom 15 % of their box.
    readonly property real fadeOpaqueFrom: 0.03
    readonly property real fadeOpaqueTo: 0.85

    // The plain backdrop without a cover: dark blue-grey, lighter at the
    // bottom left.
    readonly property color backdropLight: Qt.rgba(0.12, 0.16, 0.19, 1)
    readonly property color backdropDark: Qt.rgba(0.03, 0.04, 0.05, 1)

    // The widgets' cards.
    readonly property real cardRadius: 36

    // Stands for a song without a cover, and for a line without words.
    readonly property string note: "\u266A"
}
