import QtQuick
import Velloran.Views

// Three soft discs of one image that turn and drift with the wall clock,
// clipped to the box, under a black veil. The pose depends only on the time
// since 2001-01-01 UTC and the speed, so two backdrops with the same image
// and look drift in step; speed 0 freezes them at the pose of t = 0.
Item {
    id: root

    required property var image
    required property look look
    // False stops the clock (nothing playing); it also stops while the item
    // or its window is hidden.
    property bool running: true
    // The flattened picture faded to `fade`, then a black tint of opacity
    // `tint` over it, folded into the veil (the glass card uses them).
    property real fade: 1
    property real tint: 0
    readonly property real darkness: Math.max(0, Math.min(1, look.backgroundDarkness))
    readonly property bool hasImage: disc1.hasImage
    readonly property bool ticking: running && hasImage && look.backgroundSpeed !== 0
                                    && visible && Window.window !== null
                                    && Window.window.visible
    // Seconds since 2001-01-01 00:00:00 UTC, times the speed.
    property real t: 0
    // How many times smaller, per axis, the discs are drawn than the box.
    property real downscale: 6
    // Renderers that draw with QPainter get the discs and the veil
    // flattened on the processor into one small image (see `flat`).
    property bool flattenedOnProcessor: RenderPath.software
    readonly property real veilAlpha: tint + fade * (1 - tint) * darkness
    readonly property real veilKeep: fade * (1 - darkness) * (1 - tint)
    // Redraws a second. The discs are a blurred picture: between two frames
    // a pixel changes by about 60 levels of 255 x speed x the share of the
    // picture the veil keeps / the frame rate, the most seen being 8 levels at
    // 30 frames with no veil at speed 4. Redrawing just often enough to keep
    // that below 6 levels looks the same and, under the default veil, costs
    // a third of the frames (fewer still behind glass). At most 30, at least 2.
    readonly property real frameRate: Math.max(2, Math.min(
        30, 10 * Math.abs(look.backgroundSpeed) * veilKeep))

    function updateTime() {
        t = look.backgroundSpeed === 0 ? 0
                                       : (Date.now() / 1000 - 978307200) * look.backgroundSpeed
    }

    clip: true
    onTickingChanged: updateTime()
    Component.onCompleted: updateTime()

    Connections {
        function onLookChanged() {
            root.updateTime()
        }
    }

    FrameTimeline {
        id: timeline

        running: root.ticking
        onTick: {
            root.updateTime()
            // Lands on the clock's tick nearest the wanted interval.
            timeline.skip(1000 / root.frameRate - 1000 / 60)
        }
    }

    // The discs are soft and the veil is flat, so both are drawn into a
    // texture of 1/`downscale` of the box's size per axis and scaled up
    // smoothly: on a software renderer four passes over the box become one
    // small-texture pass each plus a single full-size one, and the texture
    // is only redrawn when something in it changes.
    Item {
        id: discs

        objectName: "discs"
        anchors.fill: parent
        visible: root.hasImage && !root.flattenedOnProcessor
        // Only for large boxes: on the 350x843 widget the extra render pass
        // cost more than the smaller fill saved, at 1920x1080 it is a gain.
        layer.enabled: width * height >= 1000000
        layer.smooth: true
        layer.textureSize: ViewRules.scaledTextureSize(width, height, root.downscale)

        // Each disc stands where DiscPoses puts it at `t`; frozen at t = 0
        // while `flat` draws them.
        readonly property real t: root.flattenedOnProcessor ? 0 : root.t
        readonly property size box: Qt.size(root.width, root.height)

        TextureImage {
            id: disc1

            readonly property discPose pose: DiscPoses.at(0, discs.t, discs.box)

            image: root.image
            radialMask: true
            x: pose.rect.x
            y: pose.rect.y
            width: pose.rect.width
            height: pose.rect.height
            rotation: pose.rotation
            opacity: pose.opacity
        }

        TextureImage {
            readonly property discPose pose: DiscPoses.at(1, discs.t, discs.box)

            image: root.image
            radialMask: true
            visible: disc1.hasImage
            x: pose.rect.x
            y: pose.rect.y
            width: pose.rect.width
            height: pose.rect.height
            rotation: pose.rotation
            opacity: pose.opacity
        }

        TextureImage {
            readonly property discPose pose: DiscPoses.at(2, discs.t, discs.box)

            image: root.image
            radialMask: true
            visible: disc1.hasImage
            x: pose.rect.x
            y: pose.rect.y
            width: pose.rect.width
            height: pose.rect.height
            rotation: pose.rotation
            opacity: pose.opacity
        }

        // The black veil of opacity v = `backgroundDarkness`. Fading the
        // flattened picture to a and laying black of opacity k over it leaves
        // a (1 - v) (1 - k) of the picture and adds black of opacity
        // k + a (1 - k) v: one pass. Drawn in the texture, it darkens the
        // discs only, not what lies under the backdrop; under it there is
        // only black or nothing.
        Veil {
            objectName: "veil"
            anchors.fill: parent
            alpha: root.veilAlpha
            keep: root.veilKeep
        }
    }

    FlattenedDiscs {
        id: flat

        objectName: "flatDiscs"
        anchors.fill: parent
        visible: root.hasImage && root.flattenedOnProcessor
        image: visible ? root.image : undefined
        time: visible ? root.t : 0
        downscale: root.downscale
        veilAlpha: root.veilAlpha
        veilKeep: root.veilKeep
    }
}
