import QtQuick
import Velloran.Views

// The card every widget sits on: a rounded rectangle showing the drifting,
// blurred cover (or a dark gradient), or, with glass on, a tinted pane over
// the desktop with the cover faded by `clarity`. Background, content and
// border share the one rounded shape. Put the widget's content inside.
Item {
    id: card

    // The blurred cover (a QImage); a null image when there is none.
    required property var backdrop
    required property look look
    required property bool glass
    // 0 to 1: higher shows less of the drifting cover.
    required property real clarity
    property real cornerRadius: 36
    // False stops the drifting backdrop's clock (nothing playing).
    property bool running: true
    // A desktop widget's window says when nothing behind it can show
    // through (no compositing manager): then the card is drawn opaque, as
    // without glass, and the window's shape cuts its corners. The wallpaper
    // blurred by the program needs nothing to show through, so glass over it
    // stays.
    // (`opaqueCards` belongs to the widget program's own window type, which
    // this module does not know: looked up by name.)
    readonly property bool opaque: {
        const window = Window.window
        return window !== null && window.opaqueCards === true
    }
    readonly property bool glassShown: glass && (!opaque || desktop.hasImage)
    readonly property real backdropOpacity: glassShown ? Math.max(0, Math.min(1, (1 - clarity) * 0.7))
                                                       : 1
    readonly property bool hasBackdrop: drift.hasImage
    default property alias content: contentArea.data

    // Frosted glass where the window manager blurs behind windows (KWin).
    BlurBehind {
        anchors.fill: parent
        active: card.glassShown && card.visible
        radius: card.cornerRadius
    }

    // Elsewhere, the desktop's published wallpaper behind the card, blurred
    // by the program itself; under the tint, as the blurred desktop would be.
    DesktopBackdrop {
        id: desktop

        anchors.fill: parent
        active: card.glass && card.visible
    }

    TextureImage {
        objectName: "desktopBlur"
        anchors.fill: parent
        visible: card.glass && desktop.hasImage
        image: desktop.image
    }

    DiagonalGradient {
        objectName: "cardGradient"
        anchors.fill: parent
        visible: !card.glassShown && !drift.hasImage
        startColor: Theme.backdropLight
        endColor: Theme.backdropDark
    }

    DriftingBackground {
        id: drift

        objectName: "cardBackdrop"
        anchors.fill: parent
        image: card.backdrop
        look: card.look
        running: card.running
        visible: card.backdropOpacity > 0
        // The backdrop is the only thing below: its veil fades it to the
        // glass opacity and lays the tint over it.
        fade: card.backdropOpacity
        tint: card.glassShown ? card.look.backgroundDarkness * 0.45 : 0
    }

    Rectangle {
        objectName: "glassTint"
        anchors.fill: parent
        visible: card.glassShown && !(drift.visible && drift.hasImage)
        color: "black"
        opacity: card.look.backgroundDarkness * 0.45
    }

    Item {
        id: contentArea

        anchors.fill: parent
    }

    CardBorder {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: card.cornerRadius
        lineWidth: card.glassShown ? 1.2 : 1
        color: Qt.rgba(1, 1, 1, 0.08)
        gradient: card.glassShown ? [Qt.rgba(1, 1, 1, 0.55), Qt.rgba(1, 1, 1, 0.08),
                                Qt.rgba(1, 1, 1, 0.25)] : []
    }

    Eraser {
        objectName: "cardCorners"
        anchors.fill: parent
        // Erased corners would show black; the shape cuts them instead.
        visible: !card.opaque
        radius: card.cornerRadius
    }
}
