#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// One HTTP GET: the narrow seam between the lyrics service and the network.
// The program uses network(); tests put a fake behind it that records the
// requests and answers from a script.
class HttpClient
{
public:
    struct Request {
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds timeout{60000}; // of each transfer
        qint64 maximumBodySize = 8 * 1024 * 1024; // a larger body is a failed transfer
    };

    struct Response {
        // A whole HTTP answer arrived, whatever its status. False for a
        // transport failure: no connection, a timeout, a transfer cut short,
        // a body over the limit, a redirect that could not be followed.
        bool received = false;
        int status = 0;
        QByteArray body;
        QString error; // why it failed, for the log
    };

    using Completion = std::function<void(Response)>;

    virtual ~HttpClient() = default;

    // Sends one GET and follows redirects that name their target. The
    // completion runs exactly once, on the main thread, after get() returns.
    // Main thread only.
    virtual void get(const Request &request, Completion completion) = 0;

    // The real client over Qt's network access, one for the whole program.
    static std::shared_ptr<HttpClient> network();
};
