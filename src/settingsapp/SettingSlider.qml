import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloran.Settings

// A slider for one number setting, with its name and value beside it. The
// value shows at once while it moves and is saved once the slider rests for
// a moment (a drag, or a key held down, writes once).
RowLayout {
    id: row

    required property SettingsEditor editor
    required property string setting
    required property string label
    required property real value
    property string accessibleName: label
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property int decimals: 2
    property alias slider: slider

    Layout.fillWidth: true
    spacing: 8

    Label {
        Layout.preferredWidth: 130
        text: row.label
        elide: Text.ElideRight
        enabled: row.enabled
    }

    Slider {
        id: slider

        objectName: row.setting
        Layout.fillWidth: true
        Layout.minimumWidth: 80
        value: row.value
        snapMode: Slider.SnapAlways
        Accessible.name: row.accessibleName
        Accessible.description: shown.text
        onMoved: row.editor.preview(row.setting, Number(slider.value.toFixed(row.decimals)))
    }

    Label {
        id: shown

        Layout.preferredWidth: 36
        horizontalAlignment: Text.AlignRight
        text: row.value.toFixed(row.decimals)
    }
}
