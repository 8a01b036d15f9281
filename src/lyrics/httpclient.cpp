/*
 * Performs HTTP GETs and hands each outcome to the caller's completion, following redirects
 * itself. A shared Transfer carries the request, the completion, the redirect count and the body
 * gathered so far through the reply's signal handlers. Every hop goes through send() and ends in
 * finished(), which fails the transfer, sends it again to a new address or delivers the answer.
 * Both handlers depend on the tooLarge flag, because aborting a reply also makes it finish.
 */
#include "httpclient.h"

#include "lyricslog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace
{

constexpr int maximumRedirects = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

// Errors after which the body may be missing or cut short: the connection,
// the transfer, the proxy in between. Every other error Qt raises for an
// answer that came whole (401, 404, 407, 500...) only restates its status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = error;
    if (code == QNetworkReply::NoError)
        return false;
    // Must come before the range test below: this error's value lies under 200 and would otherwise
    // count as a failed connection.
    if (code == QNetworkReply::ProxyAuthenticationRequiredError)
        return false; // an answer with status 407
    // Qt numbers connection and proxy errors below 200 and content errors from 201. A 404
    // (ContentNotFoundError, 203) is therefore no transport error, while the two named exceptions
    // lie above the limit and have to be listed.
    return code < 200 || code == QNetworkReply::ContentReSendError ||
           code == QNetworkReply::ProtocolFailure;
}

// Qt's network access on the main thread. Redirects are followed here rather
// than by Qt, which drops the body of a redirect status without a Location.
class NetworkHttpClient final : public HttpClient
{
public:
    void get(const Request &request, Completion completion) override
    {
        auto transfer = std::make_shared<Transfer>();
        transfer->request = request;
        transfer->completion = std::move(completion);
        send(transfer);
    }

private:
    struct Transfer {
        Request request;
        Completion completion;
        int redirects = 0;
        QByteArray body;
        bool tooLarge = false;
    };

    QNetworkAccessManager *manager()
    {
        // The application owns the manager, while this client is a static that can outlive it. The
        // QPointer turns null when the manager is destroyed, so no dangling pointer is used.
        if (!m_manager)
            m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        return m_manager;
    }

    static void fail(const std::shared_ptr<Transfer> &transfer, const QString &why)
    {
        Response response;
        response.error = why;
        transfer->completion(std::move(response));
    }

    void send(const std::shared_ptr<Transfer> &transfer)
    {
        QNetworkRequest request(transfer->request.url);
        for (const auto &[name, value] : std::as_const(transfer->request.headers))
            request.setRawHeader(name, value);
        // Set anew for each hop, so a redirected request can take longer in total than one
        // timeout.
        request.setTransferTimeout(int(transfer->request.timeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Drops the body of the redirect answer before, which would otherwise be glued to the
        // front of the next one.
        transfer->body.clear();
        QNetworkReply *reply = manager()->get(request);
        const qint64 limit = transfer->request.maximumBodySize;

        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limit] {
            if (transfer->tooLarge)
                return;
            transfer->body += reply->readAll();
            if (transfer->body.size() > limit) {
                // Set before abort(), which emits finished: that handler must already see the flag
                // to report the size and not the cancelled transfer.
                transfer->tooLarge = true;
                transfer->body.clear();
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, transfer, limit] {
            reply->deleteLater();
            // Picks up bytes that no readyRead announced, then applies the limit again. A body of
            // exactly the limit passes.
            if (!transfer->tooLarge && reply->isOpen()) {
                transfer->body += reply->readAll();
                transfer->tooLarge = transfer->body.size() > limit;
            }
            finished(reply, transfer);
        });
    }

    void finished(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer)
    {
        // Checked ahead of the reply's own error, which after an abort would only say that the
        // operation was cancelled.
        if (transfer->tooLarge)
            return fail(transfer, QStringLiteral("answer too large"));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isTransportError(reply->error()))
            return fail(transfer, reply->errorString());

        const QByteArray location = reply->rawHeader("Location").trimmed();
        // A redirect status without a Location falls through and is delivered as an ordinary
        // answer with its body.
        if (isRedirect(status.toInt()) && !location.isEmpty()) {
            const QUrl from = reply->url();
            const QUrl to = from.resolved(QUrl::fromEncoded(location));
            const bool allowed =
                to.isValid() &&
                (to.scheme() == QLatin1String("https") ||
                 (to.scheme() == QLatin1String("http") && from.scheme() == QLatin1String("http")));
            if (!allowed)
                return fail(transfer,
                            QStringLiteral("redirect not followed to ") + to.toDisplayString());
            // Counts before comparing: the tenth redirect is still followed, the eleventh fails.
            if (++transfer->redirects > maximumRedirects)
                return fail(transfer, QStringLiteral("too many redirects"));
            transfer->request.url = to;
            return send(transfer);
        }

        Response response;
        response.received = true;
        response.status = status.toInt();
        response.body = std::exchange(transfer->body, {});
        transfer->completion(std::move(response));
    }

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace

std::shared_ptr<HttpClient> HttpClient::network()
{
    static const std::shared_ptr<HttpClient> client = std::make_shared<NetworkHttpClient>();
    return client;
}
