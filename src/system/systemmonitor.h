#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Size of the start-up volume, in bytes.
struct DiskSpace {
    qint64 total = 0;
    qint64 free = 0; // what an ordinary user may still write
};

// Where the sampler reads the machine. The defaults read the running system;
// tests point `root` at a folder with fixture proc/stat, proc/meminfo and
// proc/net/dev files and replace the three functions.
struct SystemSources {
    QString root = QStringLiteral("/");
    std::function<std::optional<DiskSpace>()> disk; // default: statvfs("/")
    std::function<std::optional<double>()> uptime;  // default: CLOCK_BOOTTIME
    std::function<double()> monotonicSeconds;       // default: CLOCK_MONOTONIC
};

// Samples the machine once a second for the system widget: processor load,
// memory in use, free and total disk space, network rates of the wired and
// wireless interfaces, and uptime. Only reads; every failed read leaves the
// values it would have set as they were. Main thread only.
class SystemMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double cpu READ cpu NOTIFY cpuChanged)
    Q_PROPERTY(QList<double> cpuHistory READ cpuHistory NOTIFY cpuHistoryChanged)
    Q_PROPERTY(quint64 memoryUsed READ memoryUsed NOTIFY memoryUsedChanged)
    Q_PROPERTY(quint64 memoryTotal READ memoryTotal CONSTANT)
    Q_PROPERTY(qint64 diskFree READ diskFree NOTIFY diskFreeChanged)
    Q_PROPERTY(qint64 diskTotal READ diskTotal NOTIFY diskTotalChanged)
    Q_PROPERTY(double download READ download NOTIFY downloadChanged)
    Q_PROPERTY(double upload READ upload NOTIFY uploadChanged)
    Q_PROPERTY(QList<double> downloadHistory READ downloadHistory NOTIFY downloadHistoryChanged)
    Q_PROPERTY(double uptime READ uptime NOTIFY uptimeChanged)
public:
    static constexpr int historyLength = 60;
    static constexpr int intervalMs = 1000;

    explicit SystemMonitor(QObject *parent = nullptr);
    explicit SystemMonitor(SystemSources sources, QObject *parent = nullptr);

    double cpu() const { return m_cpu; }
    QList<double> cpuHistory() const { return m_cpuHistory; }
    quint64 memoryUsed() const { return m_memoryUsed; }
    quint64 memoryTotal() const { return m_memoryTotal; }
    qint64 diskFree() const { return m_diskFree; }
    qint64 diskTotal() const { return m_diskTotal; }
    double download() const { return m_download; }
    double upload() const { return m_upload; }
    QList<double> downloadHistory() const { return m_downloadHistory; }
    double uptime() const { return m_uptime; }

    // Samples once now, then every second for the life of the object.
    Q_INVOKABLE void start();
    bool isRunning() const { return m_timer.isActive(); }

    // One sampling step: processor, memory, disk, network, uptime.
    void sample();

signals:
    void cpuChanged();
    void cpuHistoryChanged();
    void memoryUsedChanged();
    void diskFreeChanged();
    void diskTotalChanged();
    void downloadChanged();
    void uploadChanged();
    void downloadHistoryChanged();
    void uptimeChanged();

private:
    struct CpuTicks {
        quint64 busy = 0;
        quint64 total = 0;
        int fields = 0; // fields of the cpu line they were read from
    };
    struct NetworkSample {
        quint64 received = 0;
        quint64 sent = 0;
        double time = 0;
    };

    void sampleCPU();
    void sampleMemory();
    void sampleDisk();
    void sampleNetwork();
    void sampleUptime();
    bool readFile(const std::string &path);

    SystemSources m_sources;
    std::string m_statPath;
    std::string m_meminfoPath;
    std::string m_netDevPath;
    std::string m_buffer; // reused by every read, so a tick allocates nothing once warm

    double m_cpu = 0;
    QList<double> m_cpuHistory;
    quint64 m_memoryUsed = 0;
    quint64 m_memoryTotal = 0;
    qint64 m_diskFree = 0;
    qint64 m_diskTotal = 0;
    double m_download = 0;
    double m_upload = 0;
    QList<double> m_downloadHistory;
    double m_uptime = 0;

    std::optional<CpuTicks> m_previousCPUTicks;
    std::optional<NetworkSample> m_previousNetwork;
    QTimer m_timer;
};
