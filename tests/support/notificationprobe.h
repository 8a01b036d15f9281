#pragma once

#include "notificationcenter.h"

#include <QHash>
#include <QTest>

// Counts the notifications seen on the bus.
//
// settle() proves a negative: it posts a sentinel and waits until it comes
// back. The bus keeps each sender's messages in order, so everything this
// process posted before, and everything the bus routed to us before, has been
// handled by then.
class NotificationProbe
{
public:
    explicit NotificationProbe(NotificationCenter &center)
        : m_center(center)
    {
    }

    void watch(const QString &name)
    {
        m_center.observe(name, &m_context, [this, name] { ++m_counts[name]; });
    }

    int count(const QString &name) const { return m_counts.value(name); }

    [[nodiscard]] bool settle()
    {
        const QString sentinel = QStringLiteral("test.sentinel.%1").arg(++m_sentinels);
        bool seen = false;
        QObject context;
        m_center.observe(sentinel, &context, [&seen] { seen = true; });
        if (!m_center.flush() || !m_center.post(sentinel))
            return false;
        return QTest::qWaitFor([&seen] { return seen; }, 5000);
    }

private:
    NotificationCenter &m_center;
    QObject m_context; // ends the observers with the probe
    QHash<QString, int> m_counts;
    int m_sentinels = 0;
};
