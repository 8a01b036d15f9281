#pragma once

#include "lyricsresult.h"

#include <QString>
#include <QUrl>

#include <optional>

// Lyrics the listener keeps with their own files: an LRC file of the same
// base name beside the song ("Song.flac" and "Song.lrc"), then the lyrics in
// the file's tags (ID3 USLT and SYLT, Vorbis LYRICS and UNSYNCEDLYRICS, MP4
// ©lyr), read with TagLib. They are bounded like answers from the server
// and never go into the lyrics cache.
//
// Blocking file reads: call off the main thread.
namespace LocalLyrics
{

// The local path of a file:// address; empty for anything else.
QString localPath(const QString &url);

// Lyrics text as a file or tag holds it: synced when it has LRC stamps with
// words, else plain when it has any words; nothing when empty or beyond one
// song's bounds.
std::optional<LyricsResult> fromText(const QString &text);

// The LRC file beside `path`, then its tags; nothing when neither has lyrics.
std::optional<LyricsResult> read(const QString &path);

} // namespace LocalLyrics
