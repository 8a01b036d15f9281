import QtQuick
import Velloran.Views

// A widget's card on the widgets' look: the glass, tint and backdrop the
// settings ask for, over the song's drifting cover while it plays. What it
// holds is drawn on the card.
LiquidGlassCard {
    required property LyricsSceneModel model
    required property SettingsStore settings

    backdrop: model.backdrop
    look: settings.settings.widgets
    glass: settings.settings.liquidGlass
    clarity: settings.settings.glassClarity
    cornerRadius: Theme.cardRadius
    running: model.playing
}
