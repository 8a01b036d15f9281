/*
 * Turns the raw readings of a system monitor into the texts and bar fractions a view shows.
 * setSystem() connects the monitor's change signals to update(), which works out the whole set
 * anew through of() and publishes it only if something differs. of() keeps no state, so it can be
 * used on a monitor without connecting to it.
 */
#include "systemfigures.h"

#include "systemformat.h"
#include "systemmonitor.h"

#include <algorithm>

SystemFigures::SystemFigures(QObject *parent)
    : QObject(parent)
{
}

SystemFigures::Figures SystemFigures::of(const SystemMonitor &system)
{
    Figures figures;
    figures.uptime = QLatin1String("up ") + SystemFormat::uptime(system.uptime());
    figures.cpu = SystemFormat::percent(system.cpu());

    // A machine that reports no memory divides by 1 instead of 0.
    const quint64 total = system.memoryTotal();
    // For example, 4 used of 16 gives 0.25. The text below is made from the same fraction, so bar
    // and label agree.
    figures.memoryFraction = double(system.memoryUsed()) / double(std::max<quint64>(total, 1));
    figures.memory = SystemFormat::percent(figures.memoryFraction);
    figures.memoryDetail = SystemFormat::memory(system.memoryUsed()) + QLatin1String(" of ") +
                           SystemFormat::memory(total);

    // The bar shows the used share; with no disk figures it reads full.
    figures.disk = SystemFormat::gigabytes(system.diskFree()) + QLatin1String(" free");
    figures.diskDetail = QLatin1String("of ") + SystemFormat::gigabytes(system.diskTotal());
    // Computed from the free space: 100 free of 400 gives 1 - 0.25 = 0.75.
    figures.diskFraction =
        1 - double(system.diskFree()) / double(std::max<qint64>(system.diskTotal(), 1));

    figures.download = QStringLiteral("\u2193 ") + SystemFormat::speed(system.download());
    figures.upload = QStringLiteral("\u2191 ") + SystemFormat::speed(system.upload());
    // Taken from the download history alone; uploads do not affect the scale.
    figures.networkMaximum = SystemFormat::networkGraphMaximum(system.downloadHistory());
    return figures;
}

void SystemFigures::setSystem(SystemMonitor *system)
{
    if (m_system == system)
        return;
    // Otherwise the former monitor would go on triggering updates.
    if (m_system)
        disconnect(m_system, nullptr, this, nullptr);
    m_system = system;
    if (m_system) {
        // Every published value may change a figure; only real changes go on.
        for (const auto signal :
             {&SystemMonitor::cpuChanged, &SystemMonitor::memoryUsedChanged,
              &SystemMonitor::diskFreeChanged, &SystemMonitor::diskTotalChanged,
              &SystemMonitor::downloadChanged, &SystemMonitor::uploadChanged,
              &SystemMonitor::downloadHistoryChanged, &SystemMonitor::uptimeChanged})
            connect(m_system, signal, this, &SystemFigures::update);
    }
    // Shows the new monitor's values at once, without waiting for its next change.
    update();
    emit systemChanged();
}

void SystemFigures::update()
{
    // Without a monitor the figures fall back to their defaults, so old readings do not linger.
    const Figures figures = m_system ? of(*m_system) : Figures();
    if (figures == m_figures)
        return;
    m_figures = figures;
    emit figuresChanged();
}
