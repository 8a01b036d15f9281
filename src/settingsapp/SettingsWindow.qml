import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloran.Settings
import Velloran.Views

// The settings window: every setting on the left, saved as it changes; the
// lyrics widget and the lock scene as they look now on the right (below the
// settings when the window is narrow).
ApplicationWindow {
    id: window

    required property SettingsEditor editor
    required property LoginItems loginItems
    required property Preview preview

    readonly property appSettings settings: editor.store.settings
    readonly property bool wide: width >= 820
    // The chosen lock scene in the editor's list ({name, title, detail}).
    readonly property int sceneIndex: {
        const scenes = editor.lockScenes;
        for (let i = 0; i < scenes.length; ++i) {
            if (scenes[i].name === settings.lockScene)
                return i;
        }
        return 0;
    }
    readonly property var scene: editor.lockScenes[sceneIndex]

    // Scrolls the settings so that the control with the keyboard focus shows.
    function reveal(item: Item) {
        if (!item || !settingsColumn.contains(settingsColumn.mapFromItem(item, 0, 0)))
            return;
        const flick = scroll.contentItem;
        const top = item.mapToItem(settingsColumn, 0, 0).y - 8;
        const bottom = top + item.height + 16;
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top);
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(bottom - flick.height,
                                      Math.max(0, flick.contentHeight - flick.height));
    }

    width: 980
    height: 720
    minimumWidth: 420
    minimumHeight: 360
    title: qsTr("Velloran Settings")
    onActiveFocusItemChanged: window.reveal(window.activeFocusItem)

    // The previews follow the players only while they can be seen.
    Binding {
        target: window.preview
        property: "active"
        value: window.visible && window.visibility !== Window.Minimized
    }

    Binding {
        target: window.preview
        property: "spotifyOnly"
        value: window.settings.spotifyOnly
    }

    header: Column {
        width: window.width

        Frame {
            objectName: "unreadableNotice"
            width: parent.width
            visible: window.editor.storedUnreadable

            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("The stored settings could not be read, so the defaults are shown. "
                           + "The file is left as it is until you change a setting.")
            }
        }

        Frame {
            objectName: "errorNotice"
            width: parent.width
            visible: window.editor.error !== ""

            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: window.editor.error
                font.bold: true
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroll

            readonly property bool overflows: settingsColumn.height > availableHeight

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            // Shown whenever there is more below, as on a desktop.
            ScrollBar.vertical.policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            ColumnLayout {
                id: settingsColumn

                x: 12
                // The scroll bar lies over the content: keep clear of it.
                width: scroll.availableWidth - 24
                       - (scroll.overflows ? scroll.ScrollBar.vertical.width : 0)
                spacing: 12

                Item {
                    Layout.preferredHeight: 0
                }

                Section {
                    title: qsTr("Widgets")

                    SettingSwitch {
                        objectName: "showCantorel"
                        editor: window.editor
                        setting: "showCantorel"
                        text: qsTr("Lyrics widget")
                        value: window.settings.showCantorel
                    }

                    SettingSwitch {
                        objectName: "showRecentlyPlayed"
                        editor: window.editor
                        setting: "showRecentlyPlayed"
                        text: qsTr("Recently played widget")
                        value: window.settings.showRecentlyPlayed
                    }

                    SettingSwitch {
                        objectName: "showSystemWidget"
                        editor: window.editor
                        setting: "showSystemWidget"
                        text: qsTr("System widget")
                        value: window.settings.showSystemWidget
                    }

                    SettingSwitch {
                        objectName: "showMenuBarIcon"
                        editor: window.editor
                        setting: "showMenuBarIcon"
                        text: qsTr("Tray icon")
                        value: window.settings.showMenuBarIcon
                    }

                    SettingSwitch {
                        objectName: "liquidGlass"
                        editor: window.editor
                        setting: "liquidGlass"
                        text: qsTr("Glass: see the desktop through the widgets")
                        Accessible.name: qsTr("Glass")
                        value: window.settings.liquidGlass
                    }

                    SettingSlider {
                        editor: window.editor
                        setting: "glassClarity"
                        label: qsTr("Glass clarity")
                        value: window.settings.glassClarity
                        enabled: window.settings.liquidGlass
                        from: 0
                        to: 1
                        stepSize: 0.05
                    }
                }

                Section {
                    title: qsTr("Widget look")

                    LookSection {
                        editor: window.editor
                        prefix: "widgets"
                        subject: qsTr("Widget")
                        look: window.settings.widgets
                    }
                }

                Section {
                    title: qsTr("Lock screen")

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Label {
                            Layout.preferredWidth: 130
                            text: qsTr("Scene")
                        }

                        ComboBox {
                            id: sceneChoice

                            objectName: "lockScene"
                            Layout.fillWidth: true
                            model: window.editor.lockScenes
                            textRole: "title"
                            valueRole: "name"
                            currentIndex: window.sceneIndex
                            Accessible.name: qsTr("Lock scene")
                            Accessible.description: window.scene.detail
                            onActivated: window.editor.change("lockScene", sceneChoice.currentValue)
                        }
                    }

                    Label {
                        Layout.fillWidth: true
                        text: window.scene.detail
                        wrapMode: Text.Wrap
                        opacity: 0.75
                    }

                    LookSection {
                        editor: window.editor
                        prefix: "lockScreen"
                        subject: qsTr("Lock screen")
                        look: window.settings.lockScreen
                    }
                }

                Section {
                    title: qsTr("Shortcuts and players")

                    SettingSwitch {
                        objectName: "hotlatchEnabled"
                        editor: window.editor
                        setting: "hotlatchEnabled"
                        text: qsTr("Alt+Super+L locks the screen with lyrics")
                        value: window.settings.hotlatchEnabled
                    }

                    SettingSwitch {
                        objectName: "reframeShortcutEnabled"
                        editor: window.editor
                        setting: "reframeShortcutEnabled"
                        text: qsTr("Super+Shift+L fits the front window between the widgets")
                        value: window.settings.reframeShortcutEnabled
                    }

                    SettingSwitch {
                        objectName: "spotifyOnly"
                        editor: window.editor
                        setting: "spotifyOnly"
                        text: qsTr("Follow Spotify only (ignore other players)")
                        value: window.settings.spotifyOnly
                    }
                }

                Section {
                    title: qsTr("Widget layout")

                    Flow {
                        Layout.fillWidth: true
                        spacing: 8

                        Button {
                            objectName: "saveLayout"
                            text: qsTr("Save Layout")
                            Accessible.name: text
                            Accessible.description: qsTr("Remember where the widgets are now")
                            onClicked: window.editor.saveLayout()
                        }

                        Button {
                            objectName: "restoreSavedLayout"
                            text: qsTr("Back to Saved Layout")
                            Accessible.name: text
                            Accessible.description: qsTr("Move the widgets to the saved layout")
                            onClicked: window.editor.restoreSavedLayout()
                        }

                        Button {
                            objectName: "restoreOriginalLayout"
                            text: qsTr("Back to Original Layout")
                            Accessible.name: text
                            Accessible.description: qsTr(
                                "Forget the saved layout and move the widgets to their first places")
                            onClicked: window.editor.restoreOriginalLayout()
                        }
                    }
                }

                Section {
                    title: qsTr("Login")

                    Switch {
                        id: startAtLogin

                        property bool failed: false

                        objectName: "startAtLogin"
                        Layout.fillWidth: true
                        text: qsTr("Start the widgets and the shortcuts at login")
                        checked: window.loginItems.enabled
                        Accessible.name: qsTr("Start at login")
                        onToggled: startAtLogin.failed = !window.loginItems.setEnabled(startAtLogin.checked)
                    }

                    Label {
                        Layout.fillWidth: true
                        visible: startAtLogin.failed
                        wrapMode: Text.Wrap
                        text: qsTr("The login entries in %1 could not be changed.")
                              .arg(window.loginItems.userFolder)
                    }
                }

                // One preview at a time: here in a narrow window, beside
                // the settings in a wide one.
                Loader {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 900
                    active: !window.wide
                    visible: active
                    sourceComponent: previewPane
                }

                Item {
                    Layout.preferredHeight: 0
                }
            }
        }

        Loader {
            Layout.preferredWidth: Math.min(400, window.width * 0.42)
            Layout.fillHeight: true
            Layout.margins: 12
            active: window.wide
            visible: active
            sourceComponent: previewPane
        }
    }

    Component {
        id: previewPane

        PreviewPane {
            objectName: "previewPane"
            preview: window.preview
            store: window.editor.store
            sceneTitle: window.scene.title
        }
    }
}
