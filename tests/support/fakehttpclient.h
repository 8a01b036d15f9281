#pragma once

#include "httpclient.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <utility>

// An HttpClient for tests: records every request and answers from a script,
// the queued answers first, in order, then the fallback. Answers arrive on
// the main thread's event loop, never inside get(); with holdAnswers set
// they wait until release().
class FakeHttpClient : public HttpClient
{
public:
    static Response answer(int status, const QByteArray &body)
    {
        return Response{true, status, body, {}};
    }
    static Response failure(const QString &why = QStringLiteral("connection refused"))
    {
        return Response{false, 0, {}, why};
    }

    void get(const Request &request, Completion completion) override
    {
        m_requests.append(request);
        const Response response = m_script.isEmpty() ? fallback : m_script.takeFirst();
        m_waiting.append({std::move(completion), response});
        if (!holdAnswers)
            release();
    }

    // Hands every waiting answer over, each in its own event-loop turn.
    void release()
    {
        for (auto &[completion, response] : std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(
                &m_context, [completion, response] { completion(response); }, Qt::QueuedConnection);
    }

    void enqueue(const Response &response) { m_script.append(response); }
    QList<Request> requests() const { return m_requests; }
    qsizetype requestCount() const { return m_requests.size(); }
    qsizetype waitingCount() const { return m_waiting.size(); }

    Response fallback = answer(200, "[]");
    bool holdAnswers = false;

private:
    QObject m_context;
    QList<Request> m_requests;
    QList<Response> m_script;
    QList<std::pair<Completion, Response>> m_waiting;
};
