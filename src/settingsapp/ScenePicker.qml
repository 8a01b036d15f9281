pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The lock scenes as a row of small pictures, one chosen. One stop for Tab;
// the arrow keys (and Home, End) choose another scene at once, as a radio
// group does; a click chooses too. Screen readers hear a list of radio
// buttons named by the scenes.
Item {
    id: picker

    // {name, title, detail} of each scene, in order.
    required property var scenes
    required property int currentIndex
    // The chosen scene's title.
    readonly property string currentText: picker.scenes[picker.currentIndex]?.title ?? ""
    readonly property real tileWidth: Math.max(64, Math.min(104, (width - 4 * 8) / 5))

    signal chosen(string name)

    function choose(index: int) {
        const i = Math.max(0, Math.min(picker.scenes.length - 1, index));
        if (i !== picker.currentIndex)
            picker.chosen(picker.scenes[i].name);
    }

    Layout.fillWidth: true
    implicitHeight: tiles.height
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.focusable: true
    Keys.onLeftPressed: picker.choose(picker.currentIndex - 1)
    Keys.onUpPressed: picker.choose(picker.currentIndex - 1)
    Keys.onRightPressed: picker.choose(picker.currentIndex + 1)
    Keys.onDownPressed: picker.choose(picker.currentIndex + 1)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home)
            picker.choose(0);
        else if (event.key === Qt.Key_End)
            picker.choose(picker.scenes.length - 1);
        else
            return;
        event.accepted = true;
    }

    Flow {
        id: tiles

        width: picker.width
        spacing: 8

        Repeater {
            model: picker.scenes

            delegate: Item {
                id: tile

                required property var modelData
                required property int index
                readonly property bool current: tile.index === picker.currentIndex

                objectName: "scene-" + tile.modelData.name
                width: picker.tileWidth
                height: picture.height + 6 + caption.height
                Accessible.role: Accessible.RadioButton
                Accessible.name: tile.modelData.title
                Accessible.description: tile.modelData.detail
                Accessible.checkable: true
                Accessible.checked: tile.current

                ScenePicture {
                    id: picture

                    width: tile.width
                    height: Math.round(tile.width * 9 / 16)
                    scene: tile.modelData.name
                    current: tile.current
                }

                Text {
                    id: caption

                    anchors.top: picture.bottom
                    anchors.topMargin: 6
                    width: tile.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: tile.modelData.title
                    color: "white"
                    opacity: tile.current ? 1 : 0.65
                    font.pixelSize: 12
                    font.weight: tile.current ? Font.DemiBold : Font.Normal
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        picker.forceActiveFocus(Qt.MouseFocusReason);
                        picker.choose(tile.index);
                    }
                }
            }
        }
    }
}
