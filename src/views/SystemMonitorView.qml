import QtQuick
import Velloran.Views

// The system widget: on its card, the heading with the uptime, then the
// processor, memory, disk and network sections spread over the height, each
// with its value, detail and a graph or a bar. Redraws when the sampler
// publishes a figure that changed.
Item {
    id: root

    required property LyricsSceneModel model
    required property SettingsStore settings
    required property SystemMonitor system
    property real cornerRadius: 36

    readonly property look look: settings.settings.widgets

    SystemFigures {
        id: figures

        system: root.system
    }

    LiquidGlassCard {
        anchors.fill: parent
        backdrop: root.model.backdrop
        look: root.look
        glass: root.settings.settings.liquidGlass
        clarity: root.settings.settings.glassClarity
        cornerRadius: root.cornerRadius
        running: root.model.playing

        Column {
            id: stack

            readonly property real contentHeight: header.height + cpu.height + memory.height
                                                  + disk.height + network.height
            // Content that does not fit the card even with the least spacing
            // is drawn smaller, as a whole, rather than cut off at the bottom.
            readonly property real fit: Math.min(1, (parent.height - 44) / (contentHeight + 4 * 12))
            // The four spaces share what the content leaves, at least 12 each.
            readonly property real gap: Math.max(12, (height - contentHeight) / 4)

            objectName: "sections"
            x: 22
            y: 22
            width: (parent.width - 44) / fit
            height: (parent.height - 44) / fit
            scale: fit
            transformOrigin: Item.TopLeft

            Item {
                id: header

                width: stack.width
                height: heading.height

                Text {
                    id: heading

                    objectName: "heading"
                    text: qsTr("System")
                    color: "white"
                    font.pixelSize: 22
                    font.bold: true
                }

                Text {
                    objectName: "uptime"
                    anchors.right: parent.right
                    anchors.baseline: heading.baseline
                    text: figures.uptime
                    color: "white"
                    opacity: 0.5
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }

            Item {
                width: 1
                height: stack.gap
            }

            SystemSection {
                id: cpu

                objectName: "cpu"
                width: stack.width
                title: qsTr("CPU")
                value: figures.cpu

                LineGraph {
                    objectName: "cpuGraph"
                    width: stack.width
                    height: 44
                    values: root.system.cpuHistory
                    maximum: 1
                }
            }

            Item {
                width: 1
                height: stack.gap
            }

            SystemSection {
                id: memory

                objectName: "memory"
                width: stack.width
                title: qsTr("Memory")
                value: figures.memory
                detail: figures.memoryDetail

                LevelBar {
                    objectName: "memoryBar"
                    width: stack.width
                    fraction: figures.memoryFraction
                }
            }

            Item {
                width: 1
                height: stack.gap
            }

            SystemSection {
                id: disk

                objectName: "disk"
                width: stack.width
                title: qsTr("Disk")
                value: figures.disk
                detail: figures.diskDetail

                LevelBar {
                    objectName: "diskBar"
                    width: stack.width
                    fraction: figures.diskFraction
                }
            }

            Item {
                width: 1
                height: stack.gap
            }

            SystemSection {
                id: network

                objectName: "network"
                width: stack.width
                title: qsTr("Network")
                value: figures.download
                detail: figures.upload

                LineGraph {
                    objectName: "networkGraph"
                    width: stack.width
                    height: 44
                    values: root.system.downloadHistory
                    maximum: figures.networkMaximum
                }
            }
        }
    }
}
