#pragma once

// Spotify's player as the now-playing line's "app" member names it: the one
// player that counts while the Spotify filter is on. The MPRIS layer gives it
// to the Spotify player, the line's readers and the settings compare with it.
inline constexpr char spotifyAppId[] = "com.spotify.client";
