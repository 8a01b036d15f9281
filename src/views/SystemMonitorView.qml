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
    property real cornerRadius: Theme.cardRadius

    readonly property look look: settings.settings.widgets

    SystemFigures {
        id: figures

        system: root.system
    }

    WidgetCard {
        anchors.fill: parent
        model: root.model
        settings: root.settings
        cornerRadius: root.cornerRadius

        Column {
            id: stack

            // What a short card shows. The text keeps its size; what does not
            // fit is left out: first the pictures (the network graph, the
            // processor graph, the disk bar, the memory bar), then whole
            // sections (disk, network, memory), and with fewer sections the
            // pictures that fit again come back in that order. Only when even
            // the heading and the processor do not fit is the rest drawn
            // smaller.
            readonly property int graphHeight: 44
            readonly property int barHeight: 8
            readonly property int leastGap: 12
            readonly property var plan: {
                // Kept longest first.
                const sections = [cpu, memory, network, disk]
                const pictures = [[memory, barHeight], [disk, barHeight], [cpu, graphHeight],
                                  [network, graphHeight]]
                const room = parent.height - 44
                let best = null
                for (let count = sections.length; count >= 1 && !best; --count) {
                    const shown = sections.slice(0, count)
                    let height = header.height
                    for (const section of shown)
                        height += leastGap + section.headHeight
                    if (height > room && count > 1)
                        continue
                    best = { "sections": shown, "pictures": [], "height": height }
                    for (const [section, picture] of pictures) {
                        if (!shown.includes(section))
                            continue
                        const more = section.spacing + picture
                        if (best.height + more > room)
                            break
                        best.pictures.push(section)
                        best.height += more
                    }
                }
                return best
            }
            readonly property real fit: Math.min(1, (parent.height - 44) / plan.height)
            // The spaces share what the content leaves, at least 12 each.
            readonly property real gap: leastGap + Math.max(0, height - plan.height)
                                        / plan.sections.length

            objectName: "sections"
            x: 22
            y: 22
            width: (parent.width - 44) / fit
            height: (parent.height - 44) / fit
            spacing: gap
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

            SystemSection {
                id: cpu

                objectName: "cpu"
                width: stack.width
                pictureShown: stack.plan.pictures.includes(cpu)
                title: qsTr("CPU")
                value: figures.cpu

                LineGraph {
                    objectName: "cpuGraph"
                    width: stack.width
                    height: stack.graphHeight
                    values: root.system.cpuHistory
                    maximum: 1
                }
            }

            SystemSection {
                id: memory

                objectName: "memory"
                visible: stack.plan.sections.includes(memory)
                width: stack.width
                pictureShown: stack.plan.pictures.includes(memory)
                title: qsTr("Memory")
                value: figures.memory
                detail: figures.memoryDetail

                LevelBar {
                    objectName: "memoryBar"
                    width: stack.width
                    fraction: figures.memoryFraction
                }
            }

            SystemSection {
                id: disk

                objectName: "disk"
                visible: stack.plan.sections.includes(disk)
                width: stack.width
                pictureShown: stack.plan.pictures.includes(disk)
                title: qsTr("Disk")
                value: figures.disk
                detail: figures.diskDetail

                LevelBar {
                    objectName: "diskBar"
                    width: stack.width
                    fraction: figures.diskFraction
                }
            }

            SystemSection {
                id: network

                objectName: "network"
                visible: stack.plan.sections.includes(network)
                width: stack.width
                pictureShown: stack.plan.pictures.includes(network)
                title: qsTr("Network")
                value: figures.download
                detail: figures.upload

                LineGraph {
                    objectName: "networkGraph"
                    width: stack.width
                    height: stack.graphHeight
                    values: root.system.downloadHistory
                    maximum: figures.networkMaximum
                }
            }
        }
    }
}
