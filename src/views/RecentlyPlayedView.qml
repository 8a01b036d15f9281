pragma ComponentBehavior: Bound
import QtQuick
import Velloran.Views

// The recently-played widget: on its card, the heading and the songs heard
// before the current one, as many as fit, fading out towards the bottom,
// each with its cover, title, artist and how long ago it played; or a line
// saying that songs will show up here. The time labels move on once a
// minute while the window is shown.
Item {
    id: root

    required property LyricsSceneModel model
    required property SettingsStore settings
    required property RecentlyPlayed history
    property real cornerRadius: Theme.cardRadius

    readonly property look look: settings.settings.widgets

    WidgetCard {
        anchors.fill: parent
        model: root.model
        settings: root.settings
        cornerRadius: root.cornerRadius

        Text {
            id: heading

            objectName: "heading"
            x: 22
            y: 22
            width: parent.width - 44
            text: qsTr("Recently Played")
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 22
            font.bold: true
        }

        Item {
            id: content

            objectName: "content"
            anchors.top: heading.bottom
            anchors.topMargin: 16
            anchors.left: parent.left
            anchors.leftMargin: 22
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22

            Text {
                objectName: "placeholder"
                width: parent.width
                visible: rows.count === 0
                text: qsTr("Songs you play will show up here.")
                wrapMode: Text.Wrap
                color: "white"
                opacity: 0.55
                font.pixelSize: 14
                font.weight: Font.Medium
            }

            Column {
                objectName: "rows"
                width: parent.width
                spacing: 12

                Repeater {
                    model: RecentlyPlayedModel {
                        id: rows

                        history: root.history
                        availableHeight: content.height
                    }

                    delegate: RecentlyPlayedRow {
                        width: content.width
                    }
                }
            }
        }
    }

    // The labels are written for the time of this clock's last tick: at
    // once when shown, then every minute while shown.
    Timer {
        interval: 60000
        repeat: true
        triggeredOnStart: true
        running: root.Window.window !== null && root.Window.window.visible
        onTriggered: rows.tick()
    }
}
