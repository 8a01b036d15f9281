import QtQuick
import Velloran.Views

// What draws a lyric line: a face reads the line it belongs to and tells it
// how it draws the sweep and the blur.
Item {
    required property LyricLine line
    // True while the face blurs the line on the processor.
    property bool blurredOnProcessor: false
    // True where the sweep is shown as the line's `sweptText`.
    property bool styledSweep: false
}
