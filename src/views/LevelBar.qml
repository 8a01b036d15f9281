import QtQuick

// A level bar 8 high: a faint capsule across the whole width and a bright
// one as wide as `fraction` (clamped to 0 to 1), which eases out over 0.8 s
// when the fraction changes. The level moves in whole pixels, so a figure
// that changes by less than a pixel starts no animation.
Item {
    id: bar

    required property real fraction

    implicitHeight: 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.15)
    }

    Rectangle {
        objectName: "level"
        height: parent.height
        width: Math.round(Math.max(0, Math.min(1, bar.fraction)) * bar.width)
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.85)

        Behavior on width {
            NumberAnimation {
                duration: 800
                easing.type: Easing.Bezier
                // The usual ease-out curve.
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }
}
