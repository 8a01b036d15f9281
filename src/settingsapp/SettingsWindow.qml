import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velloran.Settings
import Velloran.Views

// The settings window: every setting on the left, saved as it changes; the
// lyrics widget and the lock scene as they look now on the right (below the
// settings when the window is narrow).
ApplicationWindow {
    id: root

    required property SettingsEditor editor
    required property LoginItems loginItems
    required property Preview preview
    required property DesktopShortcuts desktopShortcuts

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
    onActiveFocusItemChanged: root.reveal(root.activeFocusItem)
    // The widgets' look: dark glass, white type, in the widgets' family.
    color: "#101418"
    // (Qt Quick's application object has the font; tools see only its base.)
    font.family: {
        const application = Qt.application;
        return application.font.family;
    }
    palette.window: "#101418"
    palette.windowText: "#ffffff"
    palette.base: "#1a2027"
    palette.alternateBase: "#202730"
    palette.text: "#ffffff"
    palette.button: "#232b35"
    palette.buttonText: "#ffffff"
    palette.brightText: "#ffffff"
    palette.light: "#3b4654"
    palette.midlight: "#2d3641"
    palette.mid: "#1d242c"
    palette.dark: "#0b0e12"
    palette.shadow: "#000000"
    palette.highlight: "#5aa9ff"
    palette.highlightedText: "#0b0f14"
    palette.placeholderText: "#8a96a3"
    palette.toolTipBase: "#232b35"
    palette.toolTipText: "#ffffff"
    palette.link: "#7dbbff"
    palette.disabled.windowText: "#6b7580"
    palette.disabled.text: "#6b7580"
    palette.disabled.buttonText: "#6b7580"
    palette.disabled.highlight: "#3a5470"

    header: Column {
        width: root.width

        Frame {
            objectName: "unreadableNotice"
            width: parent.width
            visible: root.editor.storedUnreadable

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
            visible: root.editor.error !== ""

            Label {
                width: parent.width
                wrapMode: Text.Wrap
                text: root.editor.error
                font.bold: true
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroll

            readonly property bool overflows: flick.contentHeight > flick.height

            Layout.fillWidth: true
            Layout.fillHeight: true
            // Shown whenever there is more below, as on a desktop.
            ScrollBar.vertical.policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            Flickable {
                id: flick

                contentWidth: width
                contentHeight: settingsColumn.height
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: settingsColumn

                    x: 12
                    // The scroll bar lies over the content: keep clear of it.
                    width: flick.width - 24
                           - (scroll.overflows ? scroll.ScrollBar.vertical.width : 0)
                    spacing: 12

                    Item {
                        Layout.preferredHeight: 0
                    }

                    Section {
                        title: qsTr("Widgets")

                        SettingSwitch {
                            objectName: "showCantorel"
                            editor: root.editor
                            setting: "showCantorel"
                            text: qsTr("Lyrics widget")
                            value: root.settings.showCantorel
                        }

                        SettingSwitch {
                            objectName: "showRecentlyPlayed"
                            editor: root.editor
                            setting: "showRecentlyPlayed"
                            text: qsTr("Recently played widget")
                            value: root.settings.showRecentlyPlayed
                        }

                        SettingSwitch {
                            objectName: "showSystemWidget"
                            editor: root.editor
                            setting: "showSystemWidget"
                            text: qsTr("System widget")
                            value: root.settings.showSystemWidget
                        }

                        SettingSwitch {
                            objectName: "showMenuBarIcon"
                            editor: root.editor
                            setting: "showMenuBarIcon"
                            text: qsTr("Tray icon")
                            value: root.settings.showMenuBarIcon
                        }

                        SettingSwitch {
                            objectName: "liquidGlass"
                            editor: root.editor
                            setting: "liquidGlass"
                            text: qsTr("Glass: see the desktop through the widgets")
                            Accessible.name: qsTr("Glass")
                            value: root.settings.liquidGlass
                        }

                        SettingSlider {
                            editor: root.editor
                            setting: "glassClarity"
                            label: qsTr("Glass clarity")
                            value: root.settings.glassClarity
                            enabled: root.settings.liquidGlass
                            from: 0
                            to: 1
                            stepSize: 0.05
                        }

                        SettingSlider {
                            editor: root.editor
                            setting: "lyricsOffset"
                            label: qsTr("Lyrics timing (s)")
                            accessibleName: qsTr("Lyrics timing for every song, in seconds; positive shows lyrics earlier")
                            value: root.settings.lyricsOffset
                            from: -2
                            to: 2
                            stepSize: 0.1
                            decimals: 1
                        }
                    }

                    Section {
                        title: qsTr("Widget look")

                        LookSection {
                            editor: root.editor
                            prefix: "widgets"
                            subject: qsTr("Widget")
                            look: root.settings.widgets
                        }
                    }

                    Section {
                        title: qsTr("Lock screen")

                        Label {
                            text: qsTr("Scene")
                        }

                        ScenePicker {
                            objectName: "lockScene"
                            scenes: root.editor.lockScenes
                            currentIndex: root.sceneIndex
                            Accessible.name: qsTr("Lock scene")
                            Accessible.description: root.scene.title + ". " + root.scene.detail
                            onChosen: name => root.editor.change("lockScene", name)
                        }

                        Label {
                            Layout.fillWidth: true
                            text: root.scene.detail
                            wrapMode: Text.Wrap
                            opacity: 0.75
                        }

                        LookSection {
                            editor: root.editor
                            prefix: "lockScreen"
                            subject: qsTr("Lock screen")
                            look: root.settings.lockScreen
                        }
                    }

                    Section {
                        title: qsTr("Shortcuts and players")

                        SettingSwitch {
                            objectName: "hotlatchEnabled"
                            editor: root.editor
                            setting: "hotlatchEnabled"
                            text: qsTr("Alt+Super+L locks the screen with lyrics")
                            value: root.settings.hotlatchEnabled
                        }

                        SettingSwitch {
                            objectName: "reframeShortcutEnabled"
                            editor: root.editor
                            setting: "reframeShortcutEnabled"
                            text: qsTr("Super+Shift+L fits the front window between the widgets")
                            value: root.settings.reframeShortcutEnabled
                        }

                        // Where the agent's keys reach only some windows, the
                        // desktop's own shortcut settings can run the commands.
                        Button {
                            objectName: "addGnomeShortcuts"
                            visible: root.desktopShortcuts.canAddToGnome
                            enabled: !root.desktopShortcuts.busy
                            text: qsTr("Add Shortcuts to GNOME")
                            Accessible.name: text
                            Accessible.description: qsTr(
                                "Add Super+Shift+L and Alt+Super+L to GNOME's custom keyboard shortcuts")
                            onClicked: root.desktopShortcuts.addToGnome()
                        }

                        Label {
                            objectName: "desktopShortcutsStatus"
                            Layout.fillWidth: true
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            text: root.desktopShortcuts.status
                        }

                        Label {
                            Layout.fillWidth: true
                            visible: root.desktopShortcuts.desktop === "sway"
                            wrapMode: Text.Wrap
                            text: qsTr("On sway, add these lines to ~/.config/sway/config:")
                        }

                        TextArea {
                            id: swayLines

                            objectName: "swayLines"
                            Layout.fillWidth: true
                            visible: root.desktopShortcuts.desktop === "sway"
                            readOnly: true
                            selectByMouse: true
                            font.family: "monospace"
                            wrapMode: TextEdit.NoWrap
                            text: root.desktopShortcuts.swayLines
                            Accessible.name: qsTr("Lines for the sway config")
                        }

                        Button {
                            objectName: "copySwayLines"
                            visible: root.desktopShortcuts.desktop === "sway"
                            text: qsTr("Copy Lines")
                            Accessible.name: text
                            onClicked: {
                                swayLines.selectAll();
                                swayLines.copy();
                                swayLines.deselect();
                            }
                        }

                        SettingSwitch {
                            objectName: "spotifyOnly"
                            editor: root.editor
                            setting: "spotifyOnly"
                            text: qsTr("Follow Spotify only (ignore other players)")
                            value: root.settings.spotifyOnly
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
                                onClicked: root.editor.saveLayout()
                            }

                            Button {
                                objectName: "restoreSavedLayout"
                                text: qsTr("Back to Saved Layout")
                                Accessible.name: text
                                Accessible.description: qsTr("Move the widgets to the saved layout")
                                onClicked: root.editor.restoreSavedLayout()
                            }

                            Button {
                                objectName: "restoreOriginalLayout"
                                text: qsTr("Back to Original Layout")
                                Accessible.name: text
                                Accessible.description: qsTr(
                                    "Forget the saved layout and move the widgets to their first places")
                                onClicked: root.editor.restoreOriginalLayout()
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
                            checked: root.loginItems.enabled
                            Accessible.name: qsTr("Start at login")
                            onToggled: startAtLogin.failed = !root.loginItems.setEnabled(startAtLogin.checked)
                        }

                        Label {
                            Layout.fillWidth: true
                            visible: startAtLogin.failed
                            wrapMode: Text.Wrap
                            text: qsTr("The login entries in %1 could not be changed.")
                                  .arg(root.loginItems.userFolder)
                        }
                    }

                    // Holds the previews in a narrow window.
                    Item {
                        id: narrowSlot

                        Layout.fillWidth: true
                        Layout.preferredHeight: 900
                        visible: !root.wide
                    }

                    Item {
                        Layout.preferredHeight: 0
                    }
                }
            }
        }

        // Holds the previews in a wide window.
        Item {
            id: wideSlot

            Layout.preferredWidth: Math.min(400, root.width * 0.42)
            Layout.fillHeight: true
            Layout.margins: 12
            visible: root.wide
        }
    }

    // One preview: beside the settings in a wide window, below them in a
    // narrow one.
    PreviewPane {
        objectName: "previewPane"
        parent: root.wide ? wideSlot : narrowSlot
        anchors.fill: parent
        preview: root.preview
        store: root.editor.store
        sceneTitle: root.scene.title
    }

    // A clear ring around the control with the keyboard focus, over
    // whatever the style draws; it follows the settings as they scroll.
    FocusRing {
        objectName: "focusRing"
        target: root.activeFocusItem
        scrollPosition: flick.contentY
        windowSize: Qt.size(root.width, root.height)
    }
}
