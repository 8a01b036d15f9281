import QtQuick
import Velloran.Views

// What a synced lyric line is, whichever face draws it: its text, its
// distance from the line being sung (which dims and blurs it), its sweep
// (lit word by word at up to 30 frames a second, the only line that redraws
// on a timeline) and its glide. `LyricLineView` gives it the face of the
// renderer.
Item {
    id: line

    required property string text
    required property real fontSize
    required property bool rightToLeft
    // Signed distance in lines from the current line; undefined when no line
    // is current.
    property var distance
    property bool centered: false
    // The song time over which the line is lit; NaN when it is not swept.
    property real sweepLower: NaN
    property real sweepUpper: NaN
    // The line's index in the clock's lines: a line with word stamps lights
    // each word on its own stamp. -1: lit by the estimate over the range.
    property int sweepIndex: -1
    // The sweep's clock: position() gives the song position in seconds;
    // none reads 0.
    property LyricsColumn clock: null
    // False holds the sweep where it is (nothing plays).
    property bool running: true
    // Seconds before a change of distance starts to move the line.
    property real motionDelay: 0
    property bool animated: true
    // False keeps the line's place but draws nothing (another item draws it).
    property bool textVisible: true
    // False: the line is outside what is shown; it keeps its place and
    // height, draws nothing and keeps no layer.
    property bool inView: true
    // Where the line stands in the box that fades at its edges, and that
    // box's height (0: no fade). Only lines drawn on the processor fade
    // themselves; elsewhere the list fades them all in one layer.
    property real fadeTop: 0
    property real fadeHeight: 0

    readonly property bool isCurrent: distance === 0
    readonly property int level: typeof distance === "number"
                                 ? Math.min(Math.abs(distance), 4) - 1 : 0
    readonly property real lineOpacity: isCurrent ? 1 : Math.max(0.34 - 0.06 * Math.max(level, 0),
                                                                 0.14)
    readonly property real blurRadius: isCurrent ? 0 : 0.8 * Math.max(level, 0)
    readonly property bool sweeping: !isNaN(sweepLower) && !isNaN(sweepUpper)
                                     && text !== "\u266A"
    // Set by the face: the line is drawn (and blurred) on the processor as
    // an image; the sweep is shown as styled text (`sweptText`).
    property bool blurredOnProcessor: false
    property bool styledSweep: false
    readonly property int alignment: centered ? Text.AlignHCenter
                                              : rightToLeft ? Text.AlignRight : Text.AlignLeft
    property string sweptText: ""
    property real sweepProgress: 0
    // The pieces' opacities from the word stamps; empty for an estimated sweep.
    property var sweepOpacities: []
    // Set by the list: the line is drawn by the swept copy, and how far the
    // list's glide has moved it.
    property bool swept: false
    property real shiftY: 0

    function refreshSweep() {
        const span = sweepUpper - sweepLower
        const now = clock ? clock.position() : 0
        const progress = span > 0 ? (now - sweepLower) / span : (now >= sweepLower ? 1 : 0)
        sweepProgress = progress
        const timed = clock !== null && sweepIndex >= 0 && clock.hasWordTimes(sweepIndex)
        sweepOpacities = timed ? clock.wordOpacities(sweepIndex, now) : []
        if (styledSweep)
            sweptText = timed ? LyricsSweep.styledTextWith(text, sweepOpacities)
                              : LyricsSweep.styledText(text, progress)
    }

    opacity: lineOpacity
    onSweepingChanged: if (sweeping)
                           refreshSweep()
    onTextChanged: if (sweeping)
                       refreshSweep()
    // The face comes after the line: what it draws is lit once it is there,
    // even when no frame comes (nothing plays).
    onStyledSweepChanged: if (sweeping)
                              refreshSweep()

    Behavior on opacity {
        enabled: line.animated

        SequentialAnimation {
            PauseAnimation {
                duration: line.motionDelay * 1000
            }
            NumberAnimation {
                duration: Theme.glideDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.glideCurve
            }
        }
    }

    // While paused no frame comes: a change of timing relights the words.
    Connections {
        target: line.clock

        function onOffsetChanged() {
            if (line.sweeping)
                line.refreshSweep()
        }
    }

    FrameTimeline {
        running: line.sweeping && line.running && line.visible && line.Window.window !== null
                 && line.Window.window.visible
        onTick: line.refreshSweep()
    }
}
