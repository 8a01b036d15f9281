import QtQuick
import QtQuick.Controls

// A ring of the highlight colour around `target`, drawn above the window's
// content. Shown only for focus the keyboard gave (Tab, arrows) or that the
// window gave on opening, not after a click.
Rectangle {
    id: ring

    property Item target: null
    // Changes whenever the target may have moved (the settings scrolled).
    property real scrollPosition: 0
    // Changes when the window's size, and so the layout, changes.
    property size windowSize
    readonly property rect bounds: {
        ring.scrollPosition; // followed: the target moves with the settings
        ring.windowSize;
        const t = ring.target;
        if (!t || !ring.parent || !t.visible || t.width <= 0)
            return Qt.rect(0, 0, 0, 0);
        const r = t.mapToItem(ring.parent, 0, 0, t.width, t.height);
        return Qt.rect(r.x - 3, r.y - 3, r.width + 6, r.height + 6);
    }
    // Only controls know how they got focus; any other target counts as
    // given by the keyboard.
    readonly property bool keyboardFocus: {
        const control = ring.target as Control;
        return control === null || control.focusReason !== Qt.MouseFocusReason;
    }

    parent: Overlay.overlay
    z: 1000
    x: ring.bounds.x
    y: ring.bounds.y
    width: ring.bounds.width
    height: ring.bounds.height
    visible: ring.target !== null && ring.bounds.width > 0 && ring.keyboardFocus
    color: "transparent"
    radius: 6
    border.width: 2
    border.color: palette.highlight
}
