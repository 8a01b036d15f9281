import QtQuick
import Velloran.Views

// A level bar 8 high: a faint capsule across the whole width and a bright
// one as wide as `fraction` (clamped to 0 to 1). A change of the level eases
// out over 0.8 s. The level moves in whole pixels, and a move of less than
// three pixels is made at once: memory in use wanders by a pixel or two
// every second, and easing each of those would draw frames most of the time.
Item {
    id: bar

    required property real fraction
    readonly property int levelWidth: Math.round(Math.max(0, Math.min(1, fraction)) * width)

    implicitHeight: 8

    onLevelWidthChanged: {
        if (!ease.running && Math.abs(levelWidth - level.width) < 3) {
            level.width = levelWidth;
        } else {
            ease.to = levelWidth;
            ease.restart();
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.15)
    }

    Rectangle {
        id: level

        objectName: "level"
        height: parent.height
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.85)
        Component.onCompleted: width = bar.levelWidth
    }

    NumberAnimation {
        id: ease

        target: level
        property: "width"
        duration: 800
        easing.type: Easing.Bezier
        // The usual ease-out curve.
        easing.bezierCurve: Theme.easeOut
    }
}
