import QtQuick
import Velloran.Views

// The lock scene: the song on display drawn full screen in the scene the
// settings choose, on the lock-screen look. Fills its parent.
Item {
    id: root

    required property LyricsSceneModel model
    required property SettingsStore settings

    anchors.fill: parent
}
