#include "systemmonitor.h"

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <string_view>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSystem, "velloran.system", QtWarningMsg)

namespace
{

// /proc files are a few KB; anything far larger is not what we expect to read.
constexpr std::size_t maxFileSize = 1 << 20;

// The next line without its newline; `complete` tells whether it had one (a
// line without it is where a read was cut short).
std::string_view nextLine(std::string_view &text, bool *complete = nullptr)
{
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (complete)
        *complete = end != std::string_view::npos;
    return line;
}

void skipSpaces(std::string_view &text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
}

// Reads one unsigned decimal number after optional blanks.
std::optional<quint64> nextNumber(std::string_view &text)
{
    skipSpaces(text);
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(end - text.data());
    return value;
}

struct CpuLine {
    quint64 busy = 0;
    quint64 total = 0;
    int fields = 0; // how many of the eight counted fields the line had
};

// The aggregate "cpu" line of /proc/stat:
//   cpu  user nice system idle iowait irq softirq steal guest guest_nice
// (in USER_HZ ticks; guest time is already inside user). Kernels before 2.6.11
// stop after idle or iowait; missing fields count as 0. A line cut short (no
// newline) is no reading.
std::optional<CpuLine> parseCpuTicks(std::string_view text)
{
    while (!text.empty()) {
        bool complete = false;
        std::string_view line = nextLine(text, &complete);
        if (!line.starts_with("cpu ") && !line.starts_with("cpu\t"))
            continue;
        if (!complete)
            return std::nullopt;
        line.remove_prefix(3);
        quint64 fields[8] = {};
        int count = 0;
        for (; count < 8; ++count) {
            const auto value = nextNumber(line);
            if (!value)
                break;
            fields[count] = *value;
        }
        if (count < 4)
            return std::nullopt;
        const auto [user, nice, system, idle, iowait, irq, softirq, steal] = fields;
        const quint64 busy = user + nice + system + irq + softirq + steal;
        return CpuLine{busy, busy + idle + iowait, count};
    }
    return std::nullopt;
}

// MemTotal and MemAvailable of /proc/meminfo, in bytes ("MemTotal:  16318128 kB").
struct MemInfo {
    std::optional<quint64> total;
    std::optional<quint64> available;
};

MemInfo parseMemInfo(std::string_view text)
{
    MemInfo info;
    while (!text.empty() && !(info.total && info.available)) {
        std::string_view line = nextLine(text);
        std::optional<quint64> *target = nullptr;
        if (line.starts_with("MemTotal:"))
            target = &info.total;
        else if (line.starts_with("MemAvailable:"))
            target = &info.available;
        else
            continue;
        line.remove_prefix(line.find(':') + 1);
        const auto kib = nextNumber(line);
        if (kib && *kib <= std::numeric_limits<quint64>::max() / 1024)
            *target = *kib * 1024;
    }
    return info;
}

// Wired ("en…", "eth…") and wireless ("wl…") interfaces; loopback, bridges,
// tunnels and containers' virtual links are not the machine's traffic.
bool isCountedInterface(std::string_view name)
{
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}

// Sums the 64-bit byte counters of /proc/net/dev:
//   Inter-|   Receive ...
//    face |bytes packets errs drop fifo frame compressed multicast|bytes packets ...
//     eth0: 1234 5 0 0 0 0 0 0 5678 6 0 0 0 0 0 0
// The name ends at the colon, which may touch the first number. A counted
// interface's line that is cut short (fewer numbers, or no newline) makes the
// whole reading fail: leaving that interface out would lower the sums.
std::optional<std::pair<quint64, quint64>> parseNetDev(std::string_view text)
{
    quint64 received = 0;
    quint64 sent = 0;
    bool sawHeader = false;
    while (!text.empty()) {
        bool complete = false;
        std::string_view line = nextLine(text, &complete);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            sawHeader = sawHeader || line.find("|bytes") != std::string_view::npos;
            continue;
        }
        std::string_view name = line.substr(0, colon);
        skipSpaces(name);
        if (!isCountedInterface(name))
            continue;
        line.remove_prefix(colon + 1);
        quint64 fields[9] = {};
        int count = 0;
        for (; count < 9; ++count) {
            const auto value = nextNumber(line);
            if (!value)
                break;
            fields[count] = *value;
        }
        if (count < 9 || !complete)
            return std::nullopt;
        received += fields[0];
        sent += fields[8];
    }
    if (!sawHeader)
        return std::nullopt;
    return std::pair{received, sent};
}

std::optional<DiskSpace> statRootVolume()
{
    struct statvfs info {
    };
    if (::statvfs("/", &info) != 0)
        return std::nullopt;
    const auto unit = static_cast<qint64>(info.f_frsize ? info.f_frsize : info.f_bsize);
    return DiskSpace{static_cast<qint64>(info.f_blocks) * unit,
                     static_cast<qint64>(info.f_bavail) * unit};
}

std::optional<double> readClock(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return std::nullopt;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename T> void appendCapped(QList<T> &list, T value, int cap)
{
    if (list.size() >= cap)
        list.remove(0, list.size() - cap + 1);
    list.append(value);
}

} // namespace

SystemMonitor::SystemMonitor(QObject *parent)
    : SystemMonitor(SystemSources{}, parent)
{
}

SystemMonitor::SystemMonitor(SystemSources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    if (!m_sources.disk)
        m_sources.disk = statRootVolume;
    if (!m_sources.uptime)
        m_sources.uptime = [] { return readClock(CLOCK_BOOTTIME); };
    if (!m_sources.monotonicSeconds)
        m_sources.monotonicSeconds = [] { return readClock(CLOCK_MONOTONIC).value_or(0); };

    std::string root = m_sources.root.toStdString();
    if (root.empty() || root.back() != '/')
        root += '/';
    m_statPath = root + "proc/stat";
    m_meminfoPath = root + "proc/meminfo";
    m_netDevPath = root + "proc/net/dev";
    m_buffer.reserve(16 * 1024);
    m_cpuHistory.reserve(historyLength);
    m_downloadHistory.reserve(historyLength);

    // Installed memory is read once: it does not change while we run.
    if (readFile(m_meminfoPath))
        m_memoryTotal = parseMemInfo(m_buffer).total.value_or(0);

    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SystemMonitor::sample);
}

void SystemMonitor::start()
{
    if (m_timer.isActive())
        return;
    sample();
    m_timer.start();
}

void SystemMonitor::sample()
{
    sampleCPU();
    sampleMemory();
    sampleDisk();
    sampleNetwork();
    sampleUptime();
}

// /proc files report a size of 0, so read until end of file. Plain read(2)
// into a buffer that keeps its capacity between ticks.
bool SystemMonitor::readFile(const std::string &path)
{
    m_buffer.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCDebug(lcSystem) << "cannot open" << path.c_str() << strerror(errno);
        return false;
    }
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (m_buffer.size() + static_cast<std::size_t>(n) > maxFileSize) {
            ok = false;
            break;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        qCDebug(lcSystem) << "cannot read" << path.c_str();
    return ok;
}

void SystemMonitor::sampleCPU()
{
    if (!readFile(m_statPath))
        return;
    const auto ticks = parseCpuTicks(m_buffer);
    if (!ticks) {
        qCDebug(lcSystem) << "no cpu line in" << m_statPath.c_str();
        return;
    }
    // A line with fewer fields than the last one was cut short: its sums are
    // too low, and re-basing on them would show a spike at the next reading.
    // It is a failed sample. More fields than before start a new base.
    if (m_previousCPUTicks && ticks->fields < m_previousCPUTicks->fields) {
        qCDebug(lcSystem) << "short cpu line in" << m_statPath.c_str();
        return;
    }
    const auto [busy, total, fields] = *ticks;
    if (m_previousCPUTicks && fields == m_previousCPUTicks->fields &&
        total > m_previousCPUTicks->total && busy >= m_previousCPUTicks->busy) {
        // iowait may step backwards on Linux, so busy can outgrow total.
        const double load = std::clamp(double(busy - m_previousCPUTicks->busy) /
                                           double(total - m_previousCPUTicks->total),
                                       0.0, 1.0);
        if (load != m_cpu) {
            m_cpu = load;
            emit cpuChanged();
        }
        appendCapped(m_cpuHistory, load, historyLength);
        emit cpuHistoryChanged();
    }
    m_previousCPUTicks = CpuTicks{busy, total, fields};
}

void SystemMonitor::sampleMemory()
{
    if (!readFile(m_meminfoPath))
        return;
    const MemInfo info = parseMemInfo(m_buffer);
    if (!info.total || !info.available)
        return;
    const quint64 used = *info.total > *info.available ? *info.total - *info.available : 0;
    if (used != m_memoryUsed) {
        m_memoryUsed = used;
        emit memoryUsedChanged();
    }
}

void SystemMonitor::sampleDisk()
{
    const auto space = m_sources.disk();
    if (!space)
        return;
    if (space->total != m_diskTotal) {
        m_diskTotal = space->total;
        emit diskTotalChanged();
    }
    if (space->free != m_diskFree) {
        m_diskFree = space->free;
        emit diskFreeChanged();
    }
}

void SystemMonitor::sampleNetwork()
{
    if (!readFile(m_netDevPath))
        return;
    const auto sums = parseNetDev(m_buffer);
    if (!sums)
        return;
    const auto [received, sent] = *sums;
    const double now = m_sources.monotonicSeconds();
    if (m_previousNetwork && received >= m_previousNetwork->received &&
        sent >= m_previousNetwork->sent) {
        // A timer catching up can fire twice in a few milliseconds; never
        // divide by less than a tenth of a second.
        const double elapsed = std::max(now - m_previousNetwork->time, 0.1);
        const double download = double(received - m_previousNetwork->received) / elapsed;
        const double upload = double(sent - m_previousNetwork->sent) / elapsed;
        if (download != m_download) {
            m_download = download;
            emit downloadChanged();
        }
        if (upload != m_upload) {
            m_upload = upload;
            emit uploadChanged();
        }
        appendCapped(m_downloadHistory, download, historyLength);
        emit downloadHistoryChanged();
    }
    m_previousNetwork = NetworkSample{received, sent, now};
}

void SystemMonitor::sampleUptime()
{
    const auto uptime = m_sources.uptime();
    if (uptime && *uptime != m_uptime) {
        m_uptime = *uptime;
        emit uptimeChanged();
    }
}
