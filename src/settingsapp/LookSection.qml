import QtQuick
import QtQuick.Layouts
import Velloran.Settings
import Velloran.Views

// The controls of one look: "widgets" or "lockScreen".
ColumnLayout {
    id: root

    required property SettingsEditor editor
    // "widgets" or "lockScreen": the look inside the settings.
    required property string prefix
    required property look look
    // Put before each control's accessible name ("Lock screen cover size").
    required property string subject

    Layout.fillWidth: true
    spacing: 6

    SettingSlider {
        editor: root.editor
        setting: root.prefix + ".coverSize"
        label: qsTr("Cover size")
        accessibleName: qsTr("%1 cover size").arg(root.subject)
        value: root.look.coverSize
        from: 0.5
        to: 1.5
        stepSize: 0.05
    }

    SettingSwitch {
        objectName: root.prefix + ".coverGlow"
        editor: root.editor
        setting: root.prefix + ".coverGlow"
        text: qsTr("Cover glow")
        Accessible.name: qsTr("%1 cover glow").arg(root.subject)
        value: root.look.coverGlow
    }

    SettingSlider {
        editor: root.editor
        setting: root.prefix + ".lyricsSize"
        label: qsTr("Lyrics size")
        accessibleName: qsTr("%1 lyrics size").arg(root.subject)
        value: root.look.lyricsSize
        from: 0.5
        to: 2
        stepSize: 0.05
    }

    SettingSwitch {
        objectName: root.prefix + ".singAlong"
        editor: root.editor
        setting: root.prefix + ".singAlong"
        text: qsTr("Sing along (light the words as they are sung)")
        Accessible.name: qsTr("%1 sing along").arg(root.subject)
        value: root.look.singAlong
    }

    SettingSlider {
        editor: root.editor
        setting: root.prefix + ".backgroundSpeed"
        label: qsTr("Backdrop speed")
        accessibleName: qsTr("%1 backdrop speed").arg(root.subject)
        value: root.look.backgroundSpeed
        from: 0
        to: 10
        stepSize: 0.5
        decimals: 1
    }

    SettingSlider {
        editor: root.editor
        setting: root.prefix + ".backgroundDarkness"
        label: qsTr("Backdrop darkness")
        accessibleName: qsTr("%1 backdrop darkness").arg(root.subject)
        value: root.look.backgroundDarkness
        from: 0
        to: 1
        stepSize: 0.05
    }
}
