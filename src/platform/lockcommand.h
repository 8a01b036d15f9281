#pragma once

// Starts the screen lock that shows the lyrics scenes, without waiting for
// it. Used by the tray's "Lock with Lyrics" and by hotlatch's lock shortcut,
// so both always start the same thing. Returns false when the command could
// not be started; callers drop that silently.
bool startLockCommand();
