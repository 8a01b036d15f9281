#pragma once

#include "systemmonitor.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The sampler's figures as the system widget shows them: the texts of the
// four sections and the header, the two bar levels and the network graph's
// scale. Follows `system` and publishes `figuresChanged` only when one of
// them really changed, so a tick that moves nothing on screen redraws
// nothing. Main thread only.
class SystemFigures : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SystemMonitor *system READ system WRITE setSystem NOTIFY systemChanged)
    Q_PROPERTY(QString uptime READ uptime NOTIFY figuresChanged)
    Q_PROPERTY(QString cpu READ cpu NOTIFY figuresChanged)
    Q_PROPERTY(QString memory READ memory NOTIFY figuresChanged)
    Q_PROPERTY(QString memoryDetail READ memoryDetail NOTIFY figuresChanged)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString disk READ disk NOTIFY figuresChanged)
    Q_PROPERTY(QString diskDetail READ diskDetail NOTIFY figuresChanged)
    Q_PROPERTY(double diskFraction READ diskFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString download READ download NOTIFY figuresChanged)
    Q_PROPERTY(QString upload READ upload NOTIFY figuresChanged)
    Q_PROPERTY(double networkMaximum READ networkMaximum NOTIFY figuresChanged)
public:
    struct Figures {
        QString uptime = QStringLiteral("up 0m");
        QString cpu = QStringLiteral("0%");
        QString memory = QStringLiteral("0%");
        QString memoryDetail;
        double memoryFraction = 0;
        QString disk = QStringLiteral("0 GB free");
        QString diskDetail = QStringLiteral("of 0 GB");
        double diskFraction = 1;
        QString download = QStringLiteral("\u2193 0 KB/s");
        QString upload = QStringLiteral("\u2191 0 KB/s");
        double networkMaximum = 100'000;

        friend bool operator==(const Figures &, const Figures &) = default;
    };

    explicit SystemFigures(QObject *parent = nullptr);

    // The figures for the sampler's current values.
    static Figures of(const SystemMonitor &system);

    SystemMonitor *system() const { return m_system; }
    void setSystem(SystemMonitor *system);

    QString uptime() const { return m_figures.uptime; }
    QString cpu() const { return m_figures.cpu; }
    QString memory() const { return m_figures.memory; }
    QString memoryDetail() const { return m_figures.memoryDetail; }
    double memoryFraction() const { return m_figures.memoryFraction; }
    QString disk() const { return m_figures.disk; }
    QString diskDetail() const { return m_figures.diskDetail; }
    double diskFraction() const { return m_figures.diskFraction; }
    QString download() const { return m_figures.download; }
    QString upload() const { return m_figures.upload; }
    double networkMaximum() const { return m_figures.networkMaximum; }

signals:
    void systemChanged();
    void figuresChanged();

private:
    void update();

    QPointer<SystemMonitor> m_system;
    Figures m_figures;
};
