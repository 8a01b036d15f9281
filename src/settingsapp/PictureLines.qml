pragma ComponentBehavior: Bound
import QtQuick

// Lyric lines of a scene's picture: the current one bright (`ink`), its
// neighbours faint.
Column {
    id: lines

    required property color ink
    required property color faint
    property bool centred: false
    property real lineWidth: 30

    spacing: 3

    Repeater {
        model: 4

        Rectangle {
            id: line

            required property int index

            x: lines.centred ? (lines.lineWidth - line.width) / 2 : 0
            width: lines.lineWidth * (line.index % 2 ? 0.7 : 1)
            height: 3
            radius: 1.5
            color: line.index === 1 ? lines.ink : lines.faint
        }
    }
}
