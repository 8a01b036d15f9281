#include "lyricslog.h"

// Off by default: QT_LOGGING_RULES="velloran.lyrics.debug=true" shows why a lookup failed.
Q_LOGGING_CATEGORY(lcLyrics, "velloran.lyrics", QtWarningMsg)
