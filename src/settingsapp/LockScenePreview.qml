import QtQuick
import Velloran.Views

// The lock scene drawn by the views module's lock-scene view, sized as a
// screen. Builds that lack that view show a plain card naming the scene.
Item {
    id: root

    required property LyricsSceneModel model
    // The settings it draws with: the lock-screen look and the chosen scene.
    required property SettingsStore settings
    required property string sceneTitle
    // The view's file in the views module; empty when it is not there.
    required property url viewUrl
    readonly property bool hasView: loader.status === Loader.Ready

    Loader {
        id: loader

        anchors.fill: parent
        Component.onCompleted: {
            if (String(root.viewUrl) !== "")
                loader.setSource(root.viewUrl, {
                    "model": root.model,
                    "settings": root.settings
                });
        }
    }

    // Stands in while the lock-scene view is missing from the views module.
    Rectangle {
        objectName: "lockScenePlaceholder"
        anchors.fill: parent
        visible: !root.hasView
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop {
                position: 0
                color: Theme.backdropDark
            }
            GradientStop {
                position: 1
                color: Theme.backdropLight
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 24

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.sceneTitle
                color: "white"
                font.pixelSize: 96
                font.weight: Font.DemiBold
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("No preview of the lock scenes in this build")
                color: "white"
                opacity: 0.6
                font.pixelSize: 48
            }
        }
    }
}
