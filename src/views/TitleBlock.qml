import QtQuick

// Title over artist, each on one line.
Column {
    id: block

    property string title
    property string artist
    property real artistSize: 19
    property int alignment: Text.AlignHCenter
    // The width of the longer text, unelided.
    readonly property real naturalWidth: Math.max(titleText.implicitWidth,
                                                  artistText.implicitWidth)

    spacing: 4

    Text {
        id: titleText

        objectName: "title"
        width: block.width
        text: block.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: block.alignment
        color: "white"
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    Text {
        id: artistText

        objectName: "artist"
        width: block.width
        text: block.artist
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: block.alignment
        color: "white"
        opacity: 0.6
        font.pixelSize: block.artistSize
    }
}
