import QtQuick.Controls
import QtQuick.Layouts

// One group of settings under a heading; put the controls inside.
GroupBox {
    id: section

    default property alias content: column.data

    Layout.fillWidth: true

    ColumnLayout {
        id: column

        width: section.availableWidth
        spacing: 6
    }
}
