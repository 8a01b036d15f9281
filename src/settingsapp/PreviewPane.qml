import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloran.Settings
import Velloran.Views

// The lyrics widget and the chosen lock scene as they look now, drawn by
// the widgets' own views with the song that is playing.
ColumnLayout {
    id: pane

    required property Preview preview
    required property SettingsStore store
    // The chosen lock scene's title.
    required property string sceneTitle

    readonly property appSettings settings: store.settings
    // The sizes the views are drawn at; each is scaled to fit its box.
    readonly property real widgetWidth: 350
    readonly property real widgetHeight: 560
    readonly property real screenWidth: 1280
    readonly property real screenHeight: 720

    spacing: 8

    Label {
        text: qsTr("Lyrics widget")
        font.bold: true
    }

    // A dark desktop behind the widget, so the glass shows as it would.
    Rectangle {
        id: desktop

        objectName: "widgetPreview"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 160
        clip: true
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "#3a4a5c"
            }
            GradientStop {
                position: 1
                color: "#1b2230"
            }
        }
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Preview of the lyrics widget")

        Item {
            id: widget

            readonly property real fit: Math.max(Math.min((desktop.width - 16) / width,
                                                          (desktop.height - 16) / height, 1), 0.05)

            anchors.centerIn: parent
            width: pane.widgetWidth
            height: pane.widgetHeight
            scale: fit
            visible: pane.settings.showCantorel
            // The widget cuts its rounded corners out of what lies below it,
            // as in its own transparent window: it needs a layer of its own.
            layer.enabled: visible
            layer.smooth: true

            CantorelView {
                anchors.fill: parent
                model: pane.preview.model
                settings: pane.store
            }
        }

        Label {
            anchors.centerIn: parent
            visible: !pane.settings.showCantorel
            text: qsTr("The lyrics widget is switched off")
            color: "white"
        }
    }

    Label {
        text: qsTr("Lock screen: %1").arg(pane.sceneTitle)
        font.bold: true
    }

    Rectangle {
        id: screen

        objectName: "lockScenePreview"
        Layout.fillWidth: true
        Layout.preferredHeight: width * pane.screenHeight / pane.screenWidth
        color: "black"
        clip: true
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Preview of the lock screen")

        LockScenePreview {
            anchors.centerIn: parent
            width: pane.screenWidth
            height: pane.screenHeight
            scale: screen.width / pane.screenWidth
            model: pane.preview.lockSceneModel
            settings: pane.store
            viewUrl: pane.preview.lockSceneView
            sceneTitle: pane.sceneTitle
        }
    }
}
