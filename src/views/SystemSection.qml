import QtQuick

// One section of the system widget: the title with an optional detail at the
// right, the large value, and the section's picture below.
Column {
    id: section

    required property string title
    required property string value
    property string detail
    // False leaves the picture out, with the space above it.
    property bool pictureShown: true
    default property alias picture: pictureArea.data
    // The title row and the value: the section's height without its picture.
    readonly property real headHeight: titleRow.height + spacing + valueText.height

    spacing: 8

    FontMetrics {
        id: valueMetrics

        font.pixelSize: 30
        font.bold: true
    }

    Item {
        id: titleRow

        width: section.width
        height: titleText.height

        Text {
            id: titleText

            objectName: section.objectName + "Title"
            text: section.title
            color: "white"
            opacity: 0.6
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }

        Text {
            objectName: section.objectName + "Detail"
            anchors.right: parent.right
            anchors.baseline: titleText.baseline
            visible: section.detail !== ""
            text: section.detail
            color: "white"
            opacity: 0.5
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    // Shrinks down to 0.6 of its size to fit the width, then is cut.
    Text {
        id: valueText

        objectName: section.objectName + "Value"
        width: section.width
        // As high as the full size, so a shrunken value moves nothing.
        height: valueMetrics.height
        text: section.value
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 18
        color: "white"
        font.pixelSize: 30
        font.bold: true
    }

    Item {
        id: pictureArea

        visible: section.pictureShown
        width: section.width
        height: childrenRect.height
    }
}
