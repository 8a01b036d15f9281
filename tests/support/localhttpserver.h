#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients.
//
// Answers every request with scripted responses: the queued ones first, in
// order, then the default one. Records each request (method, target, path,
// query, headers) so tests can assert on what the client sent. A response can
// also hold the connection open and never answer, for timeout tests.
// Every answer closes its connection.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Response {
        int status = 200;
        QByteArray body;
        QList<Header> headers{{"Content-Type", "application/json"}};
        bool neverAnswer = false;
    };

    struct Request {
        QByteArray method;
        QByteArray target; // as sent: path and query, still percent-encoded
        QByteArray path;
        QByteArray query;
        QList<Header> headers;

        // The value of the first header with that name (case-insensitive), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const;

    static Response json(int status, const QByteArray &body);
    static Response neverAnswering();
    // A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
    static quint16 closedPort();

    void setDefaultResponse(const Response &response) { m_defaultResponse = response; }
    void enqueue(const Response &response) { m_queue.append(response); }

    QList<Request> requests() const { return m_requests; }
    qsizetype requestCount() const { return m_requests.size(); }

signals:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket *socket);

    QTcpServer m_server;
    QList<Response> m_queue;
    Response m_defaultResponse{200, "[]"};
    QList<Request> m_requests;
};
