#pragma once

#include "dbusvalue.h"
#include "mprisnowplaying.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Now-playing information from the MPRIS players on the session bus.
//
// Keeps its own private bus connection, follows the players through
// NameOwnerChanged, PropertiesChanged and Seeked, and answers which player is
// "now playing" by mpris::choosePlayer (playerchoice.h): a Playing player
// beats a Paused one; among equals the one that changed most recently (a
// property that really changed value, a seek, or its name appearing) wins.
// Stopped players and players without a title play nothing. Signals count
// only when their sender owns the player's name.
//
// A proxy that mirrors another player under a name of its own (playerctld) is
// no player: its name is not followed at all.
//
// What a player shows changes in two steps. A new song of a player that
// appeared or changed song counts once it has stood for a moment: a song
// without an artist for songSettle (a player that shows the file name first
// and its tags a moment later never shows the file name), a song with one
// for taggedSongSettle (a player that tells title and artist in two signals
// never shows the new title with the old artist); a player that stops showing a song keeps the one it had for
// noSongGrace, so a blink of "nothing" (a seek, the gap between two tracks)
// is no stop. Meanwhile the answer is the state from before. Play, pause,
// rate and position pass at once. Players already on the bus when the client
// connects show what they have at once.
//
// Single-threaded: every call, and the handling of incoming signals, happens
// on the caller's thread (processIncoming / dispatch).
class MprisClient
{
public:
    using Milliseconds = std::chrono::milliseconds;

    enum Event : unsigned {
        PlayerAppeared = 1,
        PlayerVanished = 2,
        PropertiesChanged = 4,
        Seeked = 8,   // a Seeked signal, or a jump of a Position read
        Touched = 16, // a PropertiesChanged that changed nothing
    };

    // How long a new song stands before it counts (without an artist, with
    // one), and how long a player that stops showing a song keeps it. A
    // tagged song's wait is most of the time a song change takes to show.
    static constexpr Milliseconds songSettle{250};
    static constexpr Milliseconds taggedSongSettle{40};
    static constexpr Milliseconds noSongGrace{300};

    MprisClient();
    ~MprisClient();
    MprisClient(const MprisClient &) = delete;
    MprisClient &operator=(const MprisClient &) = delete;

    // Opens the connection, subscribes to the signals and lists the players
    // already there. False when there is no session bus. Calling it again
    // after the bus went away starts afresh.
    bool connect(Milliseconds timeout = Milliseconds(2000));
    bool isConnected() const;

    // Readable when bus traffic waits; -1 without a connection.
    int fileDescriptor() const;
    // Handles whatever has arrived, without blocking.
    void processIncoming();
    // Handles bus traffic for the whole of `duration`.
    void dispatch(Milliseconds duration);
    // The Event bits seen since the last call.
    unsigned takeEvents();

    // Reads every player afresh and answers for the one now playing; empty
    // when none plays or there is no bus. No call waits longer than `timeout`.
    //
    // A player that does not answer in time (stopped, busy) keeps what is
    // known of it. Its position is then the last one read for the same song,
    // carried forward by the clock at the rate it played at; when no position
    // is known for that song the answer is empty. Only a player that answers
    // without a Position has no elapsed time.
    std::optional<MprisNowPlaying> nowPlaying(Milliseconds timeout = Milliseconds(1000));

    // Counts `busName` as the player that changed most recently, until
    // another one really changes: a new run picks the player the last run
    // chose among several that play alike. Call after connect().
    void preferPlayer(const std::string &busName);

    // The process that owns a bus name (GetConnectionUnixProcessID).
    std::optional<std::uint32_t> processId(const std::string &busName,
                                           Milliseconds timeout = Milliseconds(1000));

    // When the answer of nowPlaying() next changes by itself (a song settles,
    // a grace ends); empty when nothing waits.
    std::optional<std::chrono::steady_clock::time_point> nextSettle() const;

    // The well-known names of the players on the bus, sorted.
    std::vector<std::string> players() const;

    // The application identifier of a player: Spotify, with or without an
    // instance suffix, is spotifyAppId ("com.spotify.client"); else the DesktopEntry; else
    // the first component of the name after org.mpris.MediaPlayer2.
    static std::string applicationId(std::string_view busName, std::string_view desktopEntry);

private:
    // Where a song stood when its player last told: `elapsed` seconds at
    // `at` (seconds since 1970), moving at `rate` since.
    struct PositionAnchor {
        std::string title;
        std::string artist;
        double elapsed = 0;
        double at = 0;
        double rate = 0;

        double elapsedAt(double now) const;
    };

    using SteadyTime = std::chrono::steady_clock::time_point;
    // The song a player shows (title, artist); none when it is stopped or
    // has no title.
    using Song = std::optional<std::pair<std::string, std::string>>;

    // What a player showed before its current song settled.
    struct Held {
        std::map<std::string, mpris::DBusValue> properties;
        std::optional<PositionAnchor> anchor;
        std::uint64_t lastChange = 0;
        Song song;
        SteadyTime since;
    };

    struct Player {
        std::string owner; // unique connection name
        std::map<std::string, mpris::DBusValue> properties;
        std::optional<std::string> desktopEntry; // read when needed, then followed
        bool desktopEntryRead = false;
        Song song;
        SteadyTime songSince;
        std::optional<Held> held;
        bool trustFirstRead = false; // on the bus before the client connected
        // After a Seeked, Position reads that disagree with it are stale
        // until then.
        std::optional<SteadyTime> seekTrustedUntil;
        // Properties seen in a signal before the first full read are no
        // reason to count that read as a change.
        bool fullyRead = false;
        std::uint64_t lastChange = 0;
        std::optional<PositionAnchor> anchor;
        bool answersWithoutPosition = false; // its last answer had no Position
    };

    // How one player's properties read went in nowPlaying().
    struct Read {
        bool positionRead = false; // Position was asked and answered (or refused)
        double at = 0;             // when the answer came
    };

    static DBusHandlerResult filter(DBusConnection *, DBusMessage *message, void *self);
    void handleSignal(DBusMessage *message);
    // A player's name got a new owner (empty: it left).
    void onNameOwnerChanged(const std::string &name, const std::string &newOwner);
    void onPropertiesChanged(const std::string &sender, DBusMessage *message);
    void onSeeked(const std::string &sender, DBusMessage *message);
    void disconnect();

    // Sends every message, then waits for all replies together; null where a
    // call failed or timed out. Takes ownership of the messages.
    std::vector<DBusMessage *> callAll(std::vector<DBusMessage *> calls, Milliseconds timeout);
    void listPlayers(Milliseconds timeout);
    void refreshPlayers(Milliseconds timeout, std::map<std::string, Read> &reads);
    // Notes the song of the properties a player is about to take, keeping
    // what it showed until the new song settles.
    static void noteSong(Player &player, Song fresh, SteadyTime now);
    static bool settled(const Player &player, SteadyTime now);
    // How long the player's current song (or its lack) stands before it counts.
    static Milliseconds settleTime(const Player &player);
    // Stores fresh properties; true when one other than Position changed.
    bool mergeProperties(Player &player, std::map<std::string, mpris::DBusValue> fresh);
    // Moves a player's anchor to `now`, keeping the song where the clock has
    // taken it, so a later change of rate starts from there.
    static void moveAnchor(Player &player, double now);
    static double playbackRate(const Player &player);
    const std::string *desktopEntry(const std::string &name, Player &player, Milliseconds timeout);

    DBusConnection *m_connection = nullptr;
    std::map<std::string, Player> m_players;
    std::uint64_t m_clock = 0;
    unsigned m_events = 0;
    std::string m_lastChosen;
};
