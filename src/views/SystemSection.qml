import QtQuick

// One section of the system widget: the title with an optional detail at the
// right, the large value, and the section's picture below.
Column {
    id: section

    required property string title
    required property string value
    property string detail
    default property alias picture: pictureArea.data

    spacing: 8

    FontMetrics {
        id: valueMetrics

        font.pixelSize: 30
        font.bold: true
    }

    Item {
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

        width: section.width
        height: childrenRect.height
    }
}
