// cantorel-nowplaying [--player BUSNAME]: what the MPRIS players are
// playing, as JSON lines.
//
// Prints 600 lines on standard output, one a second, then exits with status
// 0; the widget program starts it again, naming with --player the player the
// last line was about, so among players that play alike the new run keeps
// it. Each line is one compact JSON object with these members, in this order
// (NowPlayingLine):
//
//   {"app":"mpv","title":"Song","artist":"A, B","album":"Record",
//    "duration":215.3,"elapsed":12.5,"rate":1,"ts":1718000000.123,"art":"",
//    "player":"org.mpris.MediaPlayer2.mpv"}
//
//   app       the player's application id ("com.spotify.client" for Spotify)
//   duration  seconds, 0 when unknown
//   elapsed   seconds at `ts`, 0 when the player has no Position; a player
//             that does not answer in time keeps the position last read for
//             the song, carried on by the clock
//   rate      playback rate while playing, 0 while paused
//   ts        seconds since 1970 (UTC, with fraction) at which `elapsed` was
//             read; the current time when it was not
//   art       Base64 of the cover file, on the first line of a song (its song
//             key) on which the cover is at hand; "" on every other
//   player    the player's MPRIS bus name
//
// A line is exactly "{}" when nothing plays or anything fails. Besides the
// line every second, a line goes out at once when the song, the playing
// player or play/pause changes, on a seek, when a player appears or leaves,
// and when a cover that was being loaded arrives; these do not count toward
// the 600. A new song goes out once it has stood for a moment, and a player
// that stops showing a song while it stays on the bus is "{}" only after a
// grace (MprisClient). Standard error carries nothing.
#include "artworkworker.h"
#include "base64.h"
#include "coverdownload.h"
#include "jsonwriter.h"
#include "mprisclient.h"
#include "nowplayingline.h"
#include "songkey.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <strings.h>
#include <poll.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 600;
constexpr auto kInterval = 1s;
// Bounds every D-Bus call, so a hung player cannot stall a line past its second.
constexpr auto kCallTimeout = 500ms;
// How long a line waits for a cover it has just asked for: enough for a
// local file or a quick server, so the cover rides on the song's first line.
constexpr auto kCoverWait = 150ms;
// A cover that failed to load is tried again after this long, then after
// twice as long each time, at most once a minute. A data: URL carries its
// bytes itself and is never tried again.
constexpr auto kCoverRetry = 15s;
constexpr auto kLongestCoverRetry = 60s;
// Signals come in bursts (mpv sends metadata, then status); one line for all.
constexpr auto kSettle = 30ms;
// A PropertiesChanged that changed nothing may hide a seek; it is looked at
// no more often than this.
constexpr auto kTouchedReads = 250ms;

double wallClockNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool writeLine(std::string line)
{
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class NowPlayingPrinter
{
public:
    explicit NowPlayingPrinter(std::string preferredPlayer)
        : m_worker(mpris::ArtworkLimits{coverdownload::kTimeout})
        , m_preferredPlayer(std::move(preferredPlayer))
    {
    }

    int run();

private:
    struct Cover {
        std::string songKey;
        std::string url;
        std::optional<std::string> bytes;
        bool pending = false;
        bool failed = false;
        int failures = 0;
        Clock::time_point retryAt;
    };

    std::optional<MprisNowPlaying> read();
    bool print(const std::optional<MprisNowPlaying> &info);
    std::string coverFor(const std::string &songKey, const std::string &url);
    void collectCover();
    bool coverWaiting() const;
    static std::string stateOf(const std::optional<MprisNowPlaying> &info);

    MprisClient m_client;
    ArtworkWorker m_worker;
    Cover m_cover;
    std::string m_coverSentFor; // the song key whose cover went out last
    std::string m_lastState;
    std::string m_currentKey;
    bool m_writeFailed = false;
    Clock::time_point m_touchedReadAt;
    std::string m_preferredPlayer; // chosen by the run before this one
};

std::optional<MprisNowPlaying> NowPlayingPrinter::read()
{
    if (!m_client.isConnected())
        return std::nullopt;
    return m_client.nowPlaying(kCallTimeout);
}

std::string NowPlayingPrinter::stateOf(const std::optional<MprisNowPlaying> &info)
{
    if (!info)
        return "{}";
    mpris::JsonWriter w;
    w.add("bus", info->busName);
    w.add("app", info->appId);
    w.add("title", info->title);
    w.add("artist", info->artist);
    w.add("album", info->album);
    w.add("duration", info->duration.value_or(0));
    w.add("rate", info->playbackRate);
    // A data: URL can be megabytes: its length and hash tell a change.
    const std::string &art = info->artUrl;
    w.add("art", art.size() <= 256 ? art
                                   : std::to_string(art.size()) + ":" +
                                         std::to_string(std::hash<std::string>{}(art)));
    return w.finish();
}

void NowPlayingPrinter::collectCover()
{
    auto result = m_worker.take();
    if (!result || result->songKey != m_cover.songKey || result->url != m_cover.url)
        return;
    m_cover.pending = false;
    m_cover.bytes = std::move(result->bytes);
    if (!m_cover.bytes) {
        m_cover.failed = true;
        auto wait = std::chrono::duration_cast<Clock::duration>(kCoverRetry);
        for (int i = 0; i < m_cover.failures && wait < kLongestCoverRetry; ++i)
            wait *= 2;
        ++m_cover.failures;
        m_cover.retryAt = Clock::now() + std::min<Clock::duration>(wait, kLongestCoverRetry);
    }
}

bool NowPlayingPrinter::coverWaiting() const
{
    return m_cover.bytes && m_cover.songKey == m_currentKey && m_cover.songKey != m_coverSentFor;
}

std::string NowPlayingPrinter::coverFor(const std::string &songKey, const std::string &url)
{
    if (songKey == m_coverSentFor || url.empty())
        return {};
    collectCover();
    const bool same = m_cover.songKey == songKey && m_cover.url == url;
    const bool isData = url.size() >= 5 && strncasecmp(url.c_str(), "data:", 5) == 0;
    const bool retry = same && m_cover.failed && !isData && Clock::now() >= m_cover.retryAt;
    if (!same || retry) {
        const int failures = same ? m_cover.failures : 0;
        m_cover = Cover{};
        m_cover.failures = failures;
        m_cover.songKey = songKey;
        m_cover.url = url;
        m_cover.pending = true;
        m_worker.request(songKey, url);
        pollfd p{m_worker.readyDescriptor(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kCoverWait.count())) > 0)
            collectCover();
    }
    if (m_cover.songKey != songKey || m_cover.url != url || !m_cover.bytes)
        return {};
    std::string art = mpris::base64Encode(*m_cover.bytes);
    m_cover.bytes.reset(); // sent once; the bytes are not needed any more
    m_coverSentFor = songKey;
    return art;
}

bool NowPlayingPrinter::print(const std::optional<MprisNowPlaying> &info)
{
    std::string line = "{}";
    m_currentKey.clear();
    if (info) {
        m_currentKey = songKey(info->artist, info->title);
        NowPlayingLine out;
        out.app = info->appId;
        out.title = info->title;
        out.artist = info->artist;
        out.album = info->album;
        out.duration = info->duration.value_or(0);
        out.elapsed = info->elapsed.value_or(0);
        out.rate = info->playbackRate;
        out.timestamp = info->timestamp.value_or(wallClockNow());
        out.art = coverFor(m_currentKey, info->artUrl);
        out.player = info->busName;
        // Only a local file: its lyrics may lie beside it or in its tags.
        if (info->url.rfind("file://", 0) == 0)
            out.url = info->url;
        line = out.format();
    }
    m_lastState = stateOf(info);
    if (!writeLine(std::move(line)))
        m_writeFailed = true;
    return !m_writeFailed;
}

int NowPlayingPrinter::run()
{
    m_client.connect(kCallTimeout);
    m_client.preferPlayer(m_preferredPlayer);
    auto next = Clock::now();
    int printed = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= next) {
            // The last line is followed by one more interval, as every line is.
            if (printed == kLines)
                return 0;
            if (!m_client.isConnected())
                m_client.connect(kCallTimeout);
            if (!print(read()))
                return 0;
            ++printed;
            next += kInterval;
            if (next <= Clock::now())
                next = Clock::now() + kInterval;
            continue;
        }

        // Signals queued while a call was waiting do not show on the socket.
        m_client.processIncoming();
        unsigned events = m_client.takeEvents();
        const auto settle = m_client.nextSettle();
        bool settling = settle && *settle <= now;
        if (events == 0 && !settling) {
            pollfd fds[2] = {{m_worker.readyDescriptor(), POLLIN, 0}, {-1, POLLIN, 0}};
            fds[1].fd = m_client.fileDescriptor();
            const auto until = settle && *settle < next ? *settle : next;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            ::poll(fds, fds[1].fd >= 0 ? 2 : 1,
                   static_cast<int>(std::max<long long>(0, wait.count())));
            if (fds[0].revents) {
                collectCover();
                if (coverWaiting() && !print(read()))
                    return 0;
            }
            m_client.processIncoming();
            events = m_client.takeEvents();
            settling = settle && *settle <= Clock::now();
        }
        if (events == MprisClient::Touched && !settling) {
            if (Clock::now() - m_touchedReadAt < kTouchedReads)
                continue;
            m_touchedReadAt = Clock::now();
        }
        if (events != 0 || settling) {
            if (events != 0)
                m_client.dispatch(kSettle);
            events |= m_client.takeEvents();
            const auto info = read();
            events |= m_client.takeEvents(); // a jump of Position counts as a seek
            const bool announced = events & (MprisClient::Seeked | MprisClient::PlayerAppeared |
                                             MprisClient::PlayerVanished);
            if ((announced || stateOf(info) != m_lastState) && !print(info))
                return 0;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that went away ends the program through a failed write, not
    // through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::string preferredPlayer;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--player") == 0)
            preferredPlayer = argv[++i];
    }
    NowPlayingPrinter printer(std::move(preferredPlayer));
    return printer.run();
}
