#pragma once

#include <memory>

class LyricsSceneModel;
class QQuickView;
class SettingsStore;

// The lyrics widget in a plain frameless, transparent window of the default
// size (350 wide, the screen's available height less two margins of 16),
// shown at the right edge of the screen.
std::unique_ptr<QQuickView> showLyricsWindow(LyricsSceneModel &model, SettingsStore &settings);
