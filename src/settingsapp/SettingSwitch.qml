import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloran.Settings

// A switch for one boolean setting; each toggle is saved at once.
Switch {
    id: control

    required property SettingsEditor editor
    // The setting's name, e.g. "showCantorel" or "widgets.coverGlow".
    required property string setting
    required property bool value

    Layout.fillWidth: true
    checked: control.value
    Accessible.name: control.text
    onToggled: control.editor.change(control.setting, control.checked)
}
