/*
 * Follows the media players on the D-Bus session bus and works out which song to show and how far
 * it has played. connect() installs the filter and the match rules, then lists the players already
 * there. Signals reach the filter when processIncoming() runs; they update m_players and set bits
 * for takeEvents(). nowPlaying() takes in those signals, reads the players afresh, holds back
 * songs that have not settled, picks a player and fills in the answer. A position is kept as an
 * anchor: a place, its wall-clock time and a rate. Nothing here locks, so calls on one client must
 * not overlap.
 */
#include "mprisclient.h"

#include "playerchoice.h"
#include "playerids.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <poll.h>
#include <thread>

namespace
{

using mpris::DBusValue;
using Clock = std::chrono::steady_clock;

constexpr char kNamePrefix[] = "org.mpris.MediaPlayer2.";
constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// The signals the bus is asked to deliver. arg0namespace matches the bare name as well as those
// below it, so isFollowedName still has to sort the names.
constexpr const char *kMatchRules[] = {
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path='/org/mpris/MediaPlayer2',arg0='org.mpris.MediaPlayer2.Player'",
    "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
    "path='/org/mpris/MediaPlayer2',arg0='org.mpris.MediaPlayer2'",
    "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked',"
    "path='/org/mpris/MediaPlayer2'",
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'",
};

// After a Seeked, a Position read this close to the seek's own is no stale one.
constexpr double kSeekAgreement = 0.5;
// A Position read this far from where the clock had taken the song is a seek
// the player did not announce. Wide enough for players that give whole seconds.
constexpr double kPositionJump = 1.5;
// How long a Seeked position outranks Position reads that disagree with it.
constexpr std::chrono::milliseconds kSeekTrust{1500};

bool isPlayerName(std::string_view name)
{
    return name.size() > sizeof kNamePrefix - 1 &&
           name.substr(0, sizeof kNamePrefix - 1) == std::string_view(kNamePrefix);
}

// playerctld shows the active player again under its own name.
bool isMirror(std::string_view name)
{
    // Expects a name that passed isPlayerName: substr throws when the name is shorter than the
    // prefix. Whatever follows the next dot is ignored.
    std::string_view player = name.substr(sizeof kNamePrefix - 1);
    return player.substr(0, player.find('.')) == "playerctld";
}

bool isFollowedName(std::string_view name)
{
    return isPlayerName(name) && !isMirror(name);
}

// Seconds since the epoch, used for positions because their time stamp goes out in
// MprisNowPlaying. Waits and deadlines use the steady Clock, which a change of the system time
// does not move.
double wallClockNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int toTimeoutMs(std::chrono::milliseconds timeout)
{
    // Kept between 1 ms and one hour: a negative value could mean libdbus's default timeout, or an
    // endless wait in poll.
    return static_cast<int>(std::clamp<long long>(timeout.count(), 1, 60 * 60 * 1000));
}

// The caller owns the message. GetAll takes the interface alone, Get also the property; null means
// libdbus had no memory.
DBusMessage *propertiesCall(const std::string &destination, const char *method,
                            const char *interface, const char *property = nullptr)
{
    DBusMessage *m =
        dbus_message_new_method_call(destination.c_str(), kObjectPath, kProperties, method);
    if (!m)
        return nullptr;
    if (property)
        dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID);
    else
        dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    return m;
}

DBusMessage *busCall(const char *method, const std::string &argument)
{
    DBusMessage *m = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                  DBUS_INTERFACE_DBUS, method);
    if (m && !argument.empty()) {
        const char *arg = argument.c_str();
        dbus_message_append_args(m, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID);
    }
    return m;
}

bool isReply(DBusMessage *m)
{
    return m && dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// Reads an a{sv} argument at the iterator into a property map.
std::map<std::string, DBusValue> readPropertyMap(DBusMessageIter *iter)
{
    std::map<std::string, DBusValue> out;
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY)
        return out;
    DBusValue dict = DBusValue::read(iter);
    for (auto &item : dict.items)
        out[item.key] = std::move(item);
    return out;
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const auto &p : parts) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += p;
    }
    return out;
}

// The joined title and artist of a player's Metadata.
std::pair<std::string, std::string> songOf(const std::map<std::string, DBusValue> &properties)
{
    std::pair<std::string, std::string> song;
    const auto metadata = properties.find("Metadata");
    if (metadata == properties.end())
        return song;
    if (const DBusValue *title = metadata->second.find("xesam:title"))
        song.first = joined(title->strings());
    if (const DBusValue *artist = metadata->second.find("xesam:artist"))
        song.second = joined(artist->strings());
    return song;
}

mpris::Playback playbackOf(const std::map<std::string, DBusValue> &properties)
{
    const auto status = properties.find("PlaybackStatus");
    // A missing status, one that is not a string and an unknown word all count as Stopped, so such
    // a player shows no song.
    if (status == properties.end() || status->second.kind != DBusValue::Kind::String)
        return mpris::Playback::Stopped;
    if (status->second.text == "Playing")
        return mpris::Playback::Playing;
    if (status->second.text == "Paused")
        return mpris::Playback::Paused;
    return mpris::Playback::Stopped;
}

bool hasTitle(const std::map<std::string, DBusValue> &properties)
{
    return !songOf(properties).first.empty();
}

// The song a player with these properties shows: none while it is neither
// Playing nor Paused, or has no title.
std::optional<std::pair<std::string, std::string>>
shownSong(const std::map<std::string, DBusValue> &properties)
{
    if (playbackOf(properties) == mpris::Playback::Stopped)
        return std::nullopt;
    auto song = songOf(properties);
    if (song.first.empty())
        return std::nullopt;
    return song;
}

// A D-Bus error that says the player did not answer, not that it refused.
bool isNoAnswer(std::string_view error)
{
    return error == DBUS_ERROR_NO_REPLY || error == DBUS_ERROR_TIMEOUT ||
           error == DBUS_ERROR_SERVICE_UNKNOWN || error == DBUS_ERROR_NAME_HAS_NO_OWNER ||
           error == DBUS_ERROR_DISCONNECTED;
}

} // namespace

double MprisClient::PositionAnchor::elapsedAt(double now) const
{
    return mpris::carriedElapsed({elapsed, at, rate}, std::nullopt, now);
}

MprisClient::MprisClient() = default;

MprisClient::~MprisClient()
{
    disconnect();
}

void MprisClient::disconnect()
{
    if (!m_connection)
        return;
    // The filter goes first, since it holds a plain pointer to this object. A private connection
    // has to be closed before its last reference is dropped. m_events and m_clock are left as they
    // are, so bits not yet taken outlive a reconnect.
    dbus_connection_remove_filter(m_connection, filter, this);
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
    m_connection = nullptr;
    m_players.clear();
    m_lastChosen.clear();
}

bool MprisClient::connect(Milliseconds timeout)
{
    disconnect();
    DBusError error;
    dbus_error_init(&error);
    // Private, so that it can be closed here without cutting off other libdbus users in the
    // process, who share the connection dbus_bus_get returns.
    m_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    dbus_error_free(&error);
    if (!m_connection)
        return false;
    // libdbus would otherwise _exit() the whole process (perl included) when
    // the bus goes away.
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
    // Filter and rules come before the listing: a player that starts in between is then announced
    // by a signal, and one seen both ways is recognised by its owner in onNameOwnerChanged.
    dbus_connection_add_filter(m_connection, filter, this, nullptr);
    // Without an error argument AddMatch does not wait for its answer; the
    // bus handles it before the ListNames sent next.
    for (const char *rule : kMatchRules)
        dbus_bus_add_match(m_connection, rule, nullptr);
    listPlayers(timeout);
    // True means connected, even when the listing failed or found no player.
    return isConnected();
}

bool MprisClient::isConnected() const
{
    return m_connection && dbus_connection_get_is_connected(m_connection);
}

int MprisClient::fileDescriptor() const
{
    int fd = -1;
    if (!isConnected() || !dbus_connection_get_unix_fd(m_connection, &fd))
        return -1;
    return fd;
}

void MprisClient::processIncoming()
{
    if (!m_connection)
        return;
    // A timeout of 0 only moves what is ready; dispatch then hands over one message at a time
    // until the queue is empty.
    dbus_connection_read_write(m_connection, 0);
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    // Without a bus no NameOwnerChanged will tell that the players left. Clearing the map also
    // keeps the event from being raised again on the next call.
    if (!isConnected() && !m_players.empty()) {
        m_players.clear();
        m_events |= PlayerVanished;
    }
}

void MprisClient::dispatch(Milliseconds duration)
{
    const auto deadline = Clock::now() + duration;
    for (;;) {
        processIncoming();
        // Rounded up, so 0.4 ms left becomes 1 ms instead of ending the wait early. A duration of
        // zero still processes once.
        const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        const int fd = fileDescriptor();
        // With no descriptor to poll, sleeping out the rest keeps a caller's loop from spinning.
        if (fd < 0) {
            std::this_thread::sleep_for(left);
            return;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, toTimeoutMs(left));
    }
}

unsigned MprisClient::takeEvents()
{
    const unsigned events = m_events;
    m_events = 0;
    return events;
}

DBusHandlerResult MprisClient::filter(DBusConnection *, DBusMessage *message, void *self)
{
    static_cast<MprisClient *>(self)->handleSignal(message);
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void MprisClient::handleSignal(DBusMessage *message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
        return;
    const char *senderText = dbus_message_get_sender(message);
    const std::string sender = senderText ? senderText : "";
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        if (sender != DBUS_SERVICE_DBUS)
            return;
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                  &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
            onNameOwnerChanged(name, newOwner);
        return;
    }
    if (!dbus_message_has_path(message, kObjectPath))
        return;
    if (dbus_message_is_signal(message, kProperties, "PropertiesChanged"))
        onPropertiesChanged(sender, message);
    else if (dbus_message_is_signal(message, kPlayerInterface, "Seeked"))
        onSeeked(sender, message);
}

void MprisClient::onNameOwnerChanged(const std::string &name, const std::string &newOwner)
{
    if (!isFollowedName(name))
        return;
    auto it = m_players.find(name);
    if (it != m_players.end() && it->second.owner == newOwner)
        return; // already known from the listing
    // A name that passes from one owner to another raises both PlayerVanished and PlayerAppeared,
    // and nothing of the old player is kept.
    if (it != m_players.end()) {
        m_players.erase(it);
        m_events |= PlayerVanished;
    }
    if (!newOwner.empty()) {
        Player player;
        player.owner = newOwner;
        // Its first song has to settle like any other.
        player.songSince = Clock::now();
        // An empty held state, so nowPlaying sees a player without a song until the first one has
        // settled.
        player.held = Held{{}, std::nullopt, 0, std::nullopt, player.songSince};
        player.lastChange = ++m_clock;
        m_players.emplace(name, std::move(player));
        m_events |= PlayerAppeared;
    }
}

void MprisClient::onPropertiesChanged(const std::string &sender, DBusMessage *message)
{
    DBusMessageIter iter;
    if (!dbus_message_iter_init(message, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
        return;
    const char *interface = nullptr;
    dbus_message_iter_get_basic(&iter, &interface);
    if (!interface)
        return;
    const bool root = std::string_view(interface) == kRootInterface;
    if (!root && std::string_view(interface) != kPlayerInterface)
        return;
    dbus_message_iter_next(&iter);
    auto changed = readPropertyMap(&iter);
    dbus_message_iter_next(&iter);
    std::vector<std::string> invalidated;
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY)
        invalidated = DBusValue::read(&iter).strings();

    if (root) {
        // A player (a proxy, a browser) may change its DesktopEntry.
        const auto entry = changed.find("DesktopEntry");
        const bool dropped = std::count(invalidated.begin(), invalidated.end(), "DesktopEntry") > 0;
        if (entry == changed.end() && !dropped)
            return;
        // Signals carry the sender's unique bus name, which is why it is compared with owner and
        // not with the map's key. One connection may own several player names, so the loop does
        // not stop at the first match.
        for (auto &[name, player] : m_players) {
            if (player.owner != sender)
                continue;
            // A name in the invalidated list comes without its value, so desktopEntry() has to ask
            // again; it wins over a value in the same signal.
            player.desktopEntryRead = !dropped;
            player.desktopEntry = dropped ? std::nullopt : entry->second.string();
            m_events |= PropertiesChanged;
        }
        return;
    }

    const bool clockChanges = changed.count("PlaybackStatus") || changed.count("Rate") ||
                              std::count(invalidated.begin(), invalidated.end(), "Rate");
    for (auto &[name, player] : m_players) {
        if (player.owner != sender)
            continue;
        // The time played so far is added up at the old rate first; otherwise the whole stretch
        // since the last read would be counted at the new one.
        if (clockChanges)
            moveAnchor(player, wallClockNow());
        bool differs = false;
        auto fresh = player.properties;
        for (const auto &[key, value] : changed) {
            auto &slot = fresh[key];
            // Position moves by itself and is no change of state. A key seen for the first time
            // has an empty canonical text and so differs.
            if (key != "Position" && slot.canonical != value.canonical)
                differs = true;
            slot = value;
        }
        for (const auto &key : invalidated) {
            if (key != "Position")
                differs = true;
            fresh.erase(key);
        }
        // Must run before the new properties and lastChange are stored, or held would keep the new
        // state instead of the one still to be shown.
        noteSong(player, shownSong(fresh), Clock::now());
        player.properties = std::move(fresh);
        if (clockChanges && player.anchor)
            player.anchor->rate = playbackRate(player);
        if (differs) {
            // m_clock is a counter, not a time: the higher lastChange, the more recent the change.
            player.lastChange = ++m_clock;
            m_events |= PropertiesChanged;
        } else {
            // Some players tell of a seek only this way.
            m_events |= Touched;
        }
    }
}

void MprisClient::onSeeked(const std::string &sender, DBusMessage *message)
{
    dbus_int64_t position = 0;
    const bool hasPosition =
        dbus_message_get_args(message, nullptr, DBUS_TYPE_INT64, &position, DBUS_TYPE_INVALID);
    for (auto &[name, player] : m_players) {
        if (player.owner != sender)
            continue;
        player.lastChange = ++m_clock;
        m_events |= Seeked;
        if (hasPosition) {
            // The newest fact: some players answer Position with the old
            // place for a while after they sent this.
            auto [title, artist] = songOf(player.properties);
            // Microseconds become seconds, so 90500000 gives 90.5, and a negative place becomes 0.
            // Title and artist tie the anchor to its song, so that it is not carried over to the
            // next.
            player.anchor = PositionAnchor{std::move(title), std::move(artist),
                                           std::max(0.0, double(position) / 1e6), wallClockNow(),
                                           playbackRate(player)};
            player.seekTrustedUntil = Clock::now() + kSeekTrust;
        }
    }
}

// Decides whether a different song is shown at once or has to last a while first. While held is
// set, nowPlaying shows that saved state instead of the new one. Callers pass what the new
// properties show and store the properties afterwards.
void MprisClient::noteSong(Player &player, Song fresh, SteadyTime now)
{
    if (!player.fullyRead && player.trustFirstRead) {
        // On the bus before we came: nothing is known of how long it has
        // shown this, so it counts at once.
        player.song = std::move(fresh);
        player.songSince = SteadyTime{};
        return;
    }
    // Updates that leave title and artist alone, such as new cover art, do not start the wait
    // again.
    if (fresh == player.song)
        return;
    // A new song may come from another application behind the same name.
    player.desktopEntryRead = false;
    if (player.held && fresh == player.held->song) {
        // Back to what it showed before: the blink is over.
        player.song = std::move(fresh);
        // The old start time comes back with the song, so its wait is not begun again.
        player.songSince = player.held->since;
        player.held.reset();
        return;
    }
    // Only a settled state is saved. When A gives way to B and B soon to C, held stays at A, and C
    // waits from its own start.
    if (!player.held && settled(player, now))
        player.held = Held{player.properties, player.anchor, player.lastChange, player.song,
                           player.songSince};
    player.song = std::move(fresh);
    player.songSince = now;
}

// The wait depends on what the player shows now: nothing, a title without an artist, or a title
// with one.
MprisClient::Milliseconds MprisClient::settleTime(const Player &player)
{
    if (!player.song)
        return noSongGrace;
    return player.song->second.empty() ? songSettle : taggedSongSettle;
}

bool MprisClient::settled(const Player &player, SteadyTime now)
{
    // The exact end is included, so a caller who wakes at the time nextSettle gives finds the song
    // settled.
    return now - player.songSince >= settleTime(player);
}

// The earliest moment at which a held state can give way, so that the caller knows when to ask
// nowPlaying again; empty when nothing is held. It may lie in the past, since a settled song keeps
// its held state until nowPlaying drops it.
std::optional<std::chrono::steady_clock::time_point> MprisClient::nextSettle() const
{
    std::optional<SteadyTime> next;
    for (const auto &entry : m_players) {
        const Player &player = entry.second;
        if (!player.held)
            continue;
        const SteadyTime at = player.songSince + settleTime(player);
        if (!next || at < *next)
            next = at;
    }
    return next;
}

// Moves the anchor's time to now and its place along with it, so a rate set afterwards counts from
// here on only.
void MprisClient::moveAnchor(Player &player, double now)
{
    if (!player.anchor)
        return;
    player.anchor->elapsed = player.anchor->elapsedAt(now);
    player.anchor->at = now;
}

// Seconds of song per second of clock: 0 unless Playing, otherwise Rate, or 1 when that is
// missing, no number or not finite.
double MprisClient::playbackRate(const Player &player)
{
    const auto status = player.properties.find("PlaybackStatus");
    if (status == player.properties.end() || status->second.text != "Playing")
        return 0;
    const auto rate = player.properties.find("Rate");
    if (rate != player.properties.end()) {
        if (const auto r = rate->second.number(); r && std::isfinite(*r))
            return *r;
    }
    return 1.0;
}

// Makes this player the latest to have changed, for the choice in nowPlaying. An unknown name does
// nothing; while a held state is shown, the mark takes effect only when that ends.
void MprisClient::preferPlayer(const std::string &busName)
{
    const auto it = m_players.find(busName);
    if (it != m_players.end())
        it->second.lastChange = ++m_clock;
}

// Sends the calls before waiting for the first answer, so four calls with a limit of 500 ms wait
// about 500 ms together and not 2 s. replies[i] belongs to calls[i] and is null when that call was
// null or could not be sent. The messages in calls are used up here; the caller must unref the
// replies.
std::vector<DBusMessage *> MprisClient::callAll(std::vector<DBusMessage *> calls,
                                                Milliseconds timeout)
{
    std::vector<DBusPendingCall *> pending(calls.size(), nullptr);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!calls[i])
            continue;
        if (isConnected())
            dbus_connection_send_with_reply(m_connection, calls[i], &pending[i],
                                            toTimeoutMs(timeout));
        dbus_message_unref(calls[i]);
    }
    std::vector<DBusMessage *> replies(calls.size(), nullptr);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i])
            continue;
        // Returns at the answer or at the timeout; in the second case libdbus supplies an error
        // message as the reply, which isReply turns down.
        dbus_pending_call_block(pending[i]);
        replies[i] = dbus_pending_call_steal_reply(pending[i]);
        dbus_pending_call_unref(pending[i]);
    }
    return replies;
}

// Asks twice: first for the names, then for the unique name behind each, which is needed to match
// signals to players. A name that leaves between the two gets an error and is skipped.
void MprisClient::listPlayers(Milliseconds timeout)
{
    auto replies = callAll({busCall("ListNames", {})}, timeout);
    std::vector<std::string> names;
    if (isReply(replies[0])) {
        DBusMessageIter iter;
        if (dbus_message_iter_init(replies[0], &iter)) {
            for (auto &name : DBusValue::read(&iter).strings()) {
                if (isFollowedName(name))
                    names.push_back(std::move(name));
            }
        }
    }
    if (replies[0])
        dbus_message_unref(replies[0]);

    std::vector<DBusMessage *> calls;
    for (const auto &name : names)
        calls.push_back(busCall("GetNameOwner", name));
    auto owners = callAll(std::move(calls), timeout);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char *owner = nullptr;
        if (isReply(owners[i]) &&
            dbus_message_get_args(owners[i], nullptr, DBUS_TYPE_STRING, &owner,
                                  DBUS_TYPE_INVALID) &&
            !m_players.count(names[i])) {
            Player player;
            player.owner = owner;
            player.trustFirstRead = true;
            m_players.emplace(names[i], std::move(player));
        }
        if (owners[i])
            dbus_message_unref(owners[i]);
    }
}

// Takes fresh as the player's whole state: a property absent from it is dropped and counts as a
// change. The first load does not touch lastChange, since learning what was already there is no
// change by the player.
bool MprisClient::mergeProperties(Player &player, std::map<std::string, DBusValue> fresh)
{
    const bool firstLoad = !player.fullyRead;
    // Comes before fullyRead is set and the properties are replaced, because noteSong looks at
    // both.
    noteSong(player, shownSong(fresh), Clock::now());
    player.fullyRead = true;
    bool differs = false;
    for (const auto &[key, value] : fresh) {
        if (key == "Position")
            continue;
        auto it = player.properties.find(key);
        if (it == player.properties.end() || it->second.canonical != value.canonical)
            differs = true;
    }
    for (const auto &[key, value] : player.properties) {
        if (key != "Position" && !fresh.count(key))
            differs = true;
    }
    player.properties = std::move(fresh);
    if (differs && !firstLoad) {
        player.lastChange = ++m_clock;
        return true;
    }
    return false;
}

void MprisClient::refreshPlayers(Milliseconds timeout, std::map<std::string, Read> &reads)
{
    // The player chosen last time is asked first, so the moment its answer
    // is taken as Position's time stamp is not delayed by a slower player.
    std::vector<std::string> names;
    if (m_players.count(m_lastChosen))
        names.push_back(m_lastChosen);
    for (const auto &entry : m_players) {
        if (entry.first != m_lastChosen)
            names.push_back(entry.first);
    }
    std::vector<DBusPendingCall *> pending(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        DBusMessage *m = propertiesCall(names[i], "GetAll", kPlayerInterface);
        if (!m)
            continue;
        if (isConnected())
            dbus_connection_send_with_reply(m_connection, m, &pending[i], toTimeoutMs(timeout));
        dbus_message_unref(m);
    }
    std::vector<std::string> fallback;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!pending[i])
            continue;
        dbus_pending_call_block(pending[i]);
        const double at = wallClockNow();
        DBusMessage *reply = dbus_pending_call_steal_reply(pending[i]);
        dbus_pending_call_unref(pending[i]);
        auto it = m_players.find(names[i]);
        if (reply && it != m_players.end()) {
            if (isReply(reply)) {
                DBusMessageIter iter;
                if (dbus_message_iter_init(reply, &iter)) {
                    mergeProperties(it->second, readPropertyMap(&iter));
                    // Only players that answered in this round get an entry; for the others
                    // nowPlaying falls back on the last anchor.
                    reads[names[i]] = Read{true, at};
                }
            } else {
                // A player whose GetAll fails as a whole (one broken getter
                // spoils it) is asked property by property below. One that
                // did not answer in time keeps what is known of it.
                const char *error = dbus_message_get_error_name(reply);
                if (!isNoAnswer(error ? error : ""))
                    fallback.push_back(names[i]);
            }
        }
        if (reply)
            dbus_message_unref(reply);
    }

    static constexpr const char *kWanted[] = {"PlaybackStatus", "Metadata", "Rate", "Position"};
    for (const auto &name : fallback) {
        std::vector<DBusMessage *> calls;
        for (const char *property : kWanted)
            calls.push_back(propertiesCall(name, "Get", kPlayerInterface, property));
        auto replies = callAll(std::move(calls), timeout);
        const double at = wallClockNow();
        std::map<std::string, DBusValue> fresh;
        bool positionAnswered = false;
        for (std::size_t k = 0; k < replies.size(); ++k) {
            DBusMessageIter iter;
            if (isReply(replies[k]) && dbus_message_iter_init(replies[k], &iter))
                fresh[kWanted[k]] = DBusValue::read(&iter);
            if (std::string_view(kWanted[k]) == "Position" && replies[k]) {
                // An error answer means the player has no Position.
                const char *error = dbus_message_get_error_name(replies[k]);
                // A refusal settles that there is no Position, while silence leaves the question
                // open.
                positionAnswered = !error || !isNoAnswer(error);
            }
            if (replies[k])
                dbus_message_unref(replies[k]);
        }
        auto it = m_players.find(name);
        // With nothing read at all, the known state stays rather than being replaced by an empty
        // one.
        if (it == m_players.end() || fresh.empty())
            continue;
        if (!positionAnswered) {
            // Position alone went unanswered: keep the one known.
            if (const auto known = it->second.properties.find("Position");
                known != it->second.properties.end())
                fresh["Position"] = known->second;
        }
        mergeProperties(it->second, std::move(fresh));
        if (positionAnswered)
            reads[name] = Read{true, at};
    }

    // Every fresh Position becomes its player's anchor.
    for (const auto &[name, read] : reads) {
        auto it = m_players.find(name);
        if (it == m_players.end())
            continue;
        Player &player = it->second;
        const auto position = player.properties.find("Position");
        const auto us =
            position == player.properties.end() ? std::nullopt : position->second.number();
        player.answersWithoutPosition = !us;
        if (!us || !std::isfinite(*us)) {
            player.anchor.reset();
            continue;
        }
        auto [title, artist] = songOf(player.properties);
        const double elapsed = std::max(0.0, *us / 1e6);
        // Title and artist are all that identifies the song here, so a track played again from the
        // start looks like a jump within the same song.
        const bool sameSong =
            player.anchor && player.anchor->title == title && player.anchor->artist == artist;
        // After a seek to 60 s at normal speed, a read of 12 s one second later is far from the
        // expected 61 s and is ignored. A read within 0.5 s of the expected place, or any read
        // once 1.5 s have passed, ends this trust.
        if (sameSong && player.seekTrustedUntil) {
            if (Clock::now() < *player.seekTrustedUntil &&
                std::abs(player.anchor->elapsedAt(read.at) - elapsed) > kSeekAgreement)
                continue; // the place from before the seek: the seek stands
            player.seekTrustedUntil.reset();
        }
        // With 30 s expected, 31 s passes as rounding while 33 s is reported. The anchor takes the
        // new place either way.
        if (sameSong && std::abs(player.anchor->elapsedAt(read.at) - elapsed) > kPositionJump)
            m_events |= Seeked; // a seek that no signal told of
        if (!sameSong)
            player.seekTrustedUntil.reset();
        player.anchor = PositionAnchor{std::move(title), std::move(artist), elapsed, read.at,
                                       playbackRate(player)};
    }
}

// Asked for only when needed and then remembered. An error answer is remembered as well, so a
// player without the property is not asked each time; noteSong or an invalidation clears
// desktopEntryRead. The pointer leads into player and lasts until its entry changes.
const std::string *MprisClient::desktopEntry(const std::string &name, Player &player,
                                             Milliseconds timeout)
{
    if (!player.desktopEntryRead) {
        auto replies =
            callAll({propertiesCall(name, "Get", kRootInterface, "DesktopEntry")}, timeout);
        if (replies[0]) {
            player.desktopEntryRead = true;
            player.desktopEntry.reset();
            DBusMessageIter iter;
            if (isReply(replies[0]) && dbus_message_iter_init(replies[0], &iter))
                player.desktopEntry = DBusValue::read(&iter).string();
            dbus_message_unref(replies[0]);
        }
    }
    return player.desktopEntry ? &*player.desktopEntry : nullptr;
}

std::optional<MprisNowPlaying> MprisClient::nowPlaying(Milliseconds timeout)
{
    if (!isConnected())
        return std::nullopt;
    // Signals already queued are applied first, so that they cannot overwrite the newer values
    // read next.
    processIncoming();
    std::map<std::string, Read> reads;
    refreshPlayers(timeout, reads);

    // What each player shows: the held state while its song settles.
    const auto steadyNow = Clock::now();
    // Done after the reads, because they may have changed the song and started its wait anew.
    for (auto &entry : m_players) {
        if (entry.second.held && settled(entry.second, steadyNow))
            entry.second.held.reset();
    }
    const auto shown = [](const Player &p) -> const std::map<std::string, DBusValue> & {
        return p.held ? p.held->properties : p.properties;
    };
    const auto changedAt = [](const Player &p) {
        return p.held ? p.held->lastChange : p.lastChange;
    };

    // table and states run in step, so the chosen index fits both. The pointers stay good because
    // nothing adds or removes players from here to the end.
    std::vector<std::pair<const std::string, Player> *> table;
    std::vector<mpris::PlayerState> states;
    for (auto &entry : m_players) {
        const auto &properties = shown(entry.second);
        mpris::PlayerState state;
        state.playback = playbackOf(properties);
        state.hasTitle = hasTitle(properties);
        state.lastChange = changedAt(entry.second);
        table.push_back(&entry);
        states.push_back(state);
    }
    const auto chosen = mpris::choosePlayer(states);
    if (!chosen) {
        m_lastChosen.clear();
        return std::nullopt;
    }
    const std::string *bestName = &table[*chosen]->first;
    Player *best = &table[*chosen]->second;
    m_lastChosen = *bestName;

    const auto &properties = shown(*best);
    // Needs a chosen state whose hasTitle was true, which guarantees both Metadata and
    // xesam:title; without that these lookups would go through an end iterator or a null pointer.
    const DBusValue &metadata = properties.find("Metadata")->second;
    MprisNowPlaying info;
    info.busName = *bestName;
    info.playing = states[*chosen].playback == mpris::Playback::Playing;
    info.title = joined(metadata.find("xesam:title")->strings());
    if (const DBusValue *artist = metadata.find("xesam:artist"))
        info.artist = joined(artist->strings());
    if (const DBusValue *album = metadata.find("xesam:album"))
        info.album = joined(album->strings());
    if (const DBusValue *length = metadata.find("mpris:length")) {
        // A negative length goes on as it is: the reader decides what it means.
        if (const auto us = length->number(); us && std::isfinite(*us) && *us != 0)
            info.duration = *us / 1e6;
    }
    if (const DBusValue *art = metadata.find("mpris:artUrl"))
        info.artUrl = art->string().value_or("");
    if (const DBusValue *url = metadata.find("xesam:url"))
        info.url = url->string().value_or("");
    // Like playbackRate, but taken from the shown properties, which may be the held ones.
    const auto rateOf = [&]() -> double {
        if (!info.playing)
            return 0;
        const auto rate = properties.find("Rate");
        if (rate != properties.end()) {
            if (const auto r = rate->second.number(); r && std::isfinite(*r))
                return *r;
        }
        return 1.0;
    };
    info.playbackRate = rateOf();
    // The fresh read counts only without a held state, since otherwise it belongs to a song that
    // is not shown yet.
    if (reads.count(*bestName) && !best->held) {
        // Answered: the fresh Position, or none when the player has none.
        if (best->anchor) {
            info.elapsed = best->anchor->elapsed;
            info.timestamp = best->anchor->at;
        }
    } else if (!best->answersWithoutPosition || best->held) {
        // Not answered in time, or what it showed before: where the song was
        // last seen, carried on by the clock; nothing when that was another
        // song.
        const auto &anchor = best->held ? best->held->anchor : best->anchor;
        // A held song is still shown, only without a position, when its anchor does not fit.
        // Otherwise the whole answer is empty until the player says where it is.
        if (!anchor || anchor->title != info.title || anchor->artist != info.artist) {
            if (!best->held)
                return std::nullopt;
        } else {
            const double now = wallClockNow();
            info.elapsed = mpris::carriedElapsed({anchor->elapsed, anchor->at, anchor->rate},
                                                 info.duration, now);
            // elapsed was worked out for this moment, so the time stamp must be the same one.
            info.timestamp = now;
        }
    }
    std::string_view entry;
    // For Spotify the bus name alone settles the id, which saves a question to the player. entry
    // points into best's stored string, which must not change before applicationId below.
    if (applicationId(*bestName, "") != spotifyAppId) {
        const std::string name = *bestName;
        if (const std::string *e = desktopEntry(name, *best, timeout))
            entry = *e;
    }
    info.appId = applicationId(info.busName, entry);
    return info;
}

std::optional<std::uint32_t> MprisClient::processId(const std::string &busName,
                                                    Milliseconds timeout)
{
    if (!isConnected())
        return std::nullopt;
    // The bus itself answers this, not the player, so a hanging player does not delay it. A name
    // without an owner gives an error and so an empty result.
    auto replies = callAll({busCall("GetConnectionUnixProcessID", busName)}, timeout);
    std::optional<std::uint32_t> pid;
    dbus_uint32_t value = 0;
    if (isReply(replies[0]) &&
        dbus_message_get_args(replies[0], nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
        pid = value;
    if (replies[0])
        dbus_message_unref(replies[0]);
    return pid;
}

std::vector<std::string> MprisClient::players() const
{
    std::vector<std::string> names;
    for (const auto &entry : m_players)
        names.push_back(entry.first);
    return names;
}

// The part after the prefix up to the next dot names the player:
// org.mpris.MediaPlayer2.foo.instance7 gives foo. A desktop entry is preferred to that name,
// except for spotify. A name without the prefix is used up to its first dot.
std::string MprisClient::applicationId(std::string_view busName, std::string_view desktopEntry)
{
    std::string_view player = busName;
    if (isPlayerName(busName))
        player = busName.substr(sizeof kNamePrefix - 1);
    player = player.substr(0, player.find('.'));
    if (player == "spotify")
        return spotifyAppId;
    if (!desktopEntry.empty())
        return std::string(desktopEntry);
    return std::string(player);
}
