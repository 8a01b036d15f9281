pragma ComponentBehavior: Bound
import QtQuick
import Velloran.Views

// The synced lines as a stack that glides so the middle of the current line
// is held at `focusPosition` of the height (the first line's top never
// lower than 3 % of it), faded out at the top and bottom edges.
//
// The lines are drawn through one layer, faded at its edges, which is
// redrawn only when they move. The line being swept is drawn above the
// layer by a copy that follows its place, so the 30 frames a second of the
// sweep redraw that line alone; it sits where nothing is faded (between
// 3 % and 85 %).
Item {
    id: list

    required property LyricsColumn column
    required property real fontSize
    required property real focusPosition
    property bool centered: false
    property bool singAlong: true
    // False holds the word sweep (nothing plays).
    property bool running: true
    // The song the lines belong to; height reports carry it.
    property string songIdentity: ""

    readonly property bool fadedPerLine: RenderPath.software
    readonly property int focusIndex: Math.max(column.currentIndex, 0)
    // Grows as the lines are made (over several frames): followed by the
    // bindings that look a line up.
    property int linesMade: 0
    readonly property real shift: {
        column.heightsRevision // followed: the heights live in the scene model
        const above = column.heightsAbove(focusIndex, fontSize)
        const half = column.lineHeight(focusIndex) * 0.5
        return Math.min(height * focusPosition - (above + half), 0.03 * height)
    }

    clip: true
    opacity: column.heightsKnown ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: 500
            easing.type: Easing.OutQuad
        }
    }

    Item {
        id: lines

        anchors.fill: parent
        // Redrawn only when the lines change; drawn as a plain texture in
        // every other frame, the fade already in it. Renderers that draw
        // with QPainter redraw a layer whole on every frame of the window,
        // so there the lines fade themselves and no layer is made.
        layer.enabled: !list.fadedPerLine

        Column {
            id: stack

            width: parent.width
            spacing: list.fontSize

            Repeater {
                id: repeater

                model: list.column
                onItemAdded: list.linesMade++

                delegate: LyricLineView {
                    id: lineView

                    required property int index
                    required property real time
                    shiftY: shiftTransform.y
                    swept: lineView.isCurrent && list.singAlong && lineView.text !== Theme.note
                    // The song this line belongs to, fixed when it is made: a
                    // report of a line of an earlier song is dropped.
                    property string reportedFor: ""

                    objectName: "lyricLine" + lineView.index
                    width: stack.width
                    fontSize: list.fontSize
                    rightToLeft: list.column.rightToLeft
                    centered: list.centered
                    distance: list.column.currentIndex < 0 ? undefined
                                                           : lineView.index
                                                             - list.column.currentIndex
                    // Lines outside the box are clipped anyway: they draw nothing
                    // and keep no blurred layer (but keep their place).
                    inView: lineView.y + lineView.shiftY + lineView.height > 0
                            && lineView.y + lineView.shiftY < list.height
                    // Lines further than a box away from it neither glide nor
                    // fade: moved at once, they are still out of sight, and a
                    // song's hundred lines do not each run an animation on
                    // every change of line (one box is more than a line's
                    // glide; after a seek the new lines stand in place).
                    readonly property bool nearView: lineView.y + lineView.shiftY
                                                     + lineView.height > -list.height
                                                     && lineView.y + lineView.shiftY
                                                     < 2 * list.height
                    fadeTop: lineView.y + lineView.shiftY
                    fadeHeight: list.fadedPerLine ? list.height : 0
                    textVisible: !lineView.swept
                    animated: list.column.heightsKnown
                    motionDelay: 0.04 * Math.min(Math.abs(lineView.index - list.focusIndex), 6)

                    onImplicitHeightChanged: list.column.reportHeight(lineView.reportedFor,
                                                                      lineView.index,
                                                                      lineView.implicitHeight)
                    Component.onCompleted: {
                        lineView.reportedFor = list.column.songIdentity
                        list.column.reportHeight(lineView.reportedFor, lineView.index,
                                                 lineView.implicitHeight)
                    }

                    transform: Translate {
                        id: shiftTransform

                        y: list.shift

                        Behavior on y {
                            enabled: lineView.animated && lineView.nearView

                            SequentialAnimation {
                                PauseAnimation {
                                    duration: lineView.motionDelay * 1000
                                }
                                NumberAnimation {
                                    duration: Theme.glideDuration
                                    easing.type: Easing.BezierSpline
                                    easing.bezierCurve: Theme.glideCurve
                                }
                            }
                        }
                    }
                }
            }
        }

        // Transparent over the top 3 % and the bottom 15 %, last in the layer.
        EdgeFade {
            visible: !list.fadedPerLine
            anchors.fill: parent
            opaqueFrom: Theme.fadeOpaqueFrom
            opaqueTo: Theme.fadeOpaqueTo
        }
    }

    LyricLineView {
        id: sweptLine

        readonly property LyricLineView source: {
            list.linesMade // followed: the line may be made after the index moves
            const i = list.column.currentIndex
            return i >= 0 && i < repeater.count ? repeater.itemAt(i) as LyricLineView : null
        }

        objectName: "sweptLine"
        visible: source !== null && source.swept
        width: list.width
        y: source ? source.y + source.shiftY : 0
        opacity: source ? source.opacity : 0
        animated: false
        text: source ? source.text : ""
        fontSize: list.fontSize
        rightToLeft: list.column.rightToLeft
        centered: list.centered
        distance: 0
        sweepIndex: visible ? list.column.currentIndex : -1
        sweepLower: visible ? list.column.lineTime(list.column.currentIndex) : NaN
        sweepUpper: visible ? list.column.sweepEnd(list.column.currentIndex) : NaN
        clock: list.column
        running: list.running
    }
}
