/*
 * Turns each loopback connection into one recorded request and at most one scripted reply, driven
 * by socket signals. accept() hooks each new socket to readFrom(), which waits for the blank line
 * that ends the head, parses and stores the request, picks a response and closes the connection.
 * The response queue is shared by all connections, so replies go out in the order in which heads
 * become complete, not in the order of connecting. Request bodies are not recorded.
 */
#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace
{

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

constexpr qsizetype maximumHeaderBytes = 64 * 1024;

} // namespace

QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port, so parallel tests do not collide; port() reports
    // the one chosen.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

LocalHttpServer::Response LocalHttpServer::json(int status, const QByteArray &body)
{
    return Response{status, body};
}

LocalHttpServer::Response LocalHttpServer::neverAnswering()
{
    Response r;
    r.neverAnswer = true;
    return r;
}

quint16 LocalHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because serverPort() is 0 once the server stops listening.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::readFrom(QTcpSocket *socket)
{
    // The request head is buffered in the socket until it is complete.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // peek() leaves the bytes in place, so a head that arrives in pieces is searched again from
    // its start on the next readyRead.
    const QByteArray buffered = socket->peek(maximumHeaderBytes);
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffered.size() >= maximumHeaderBytes)
            socket->abort();
        return;
    }
    const QByteArray head = socket->read(headEnd + 4);
    // Bytes that arrive later, such as a body, are then discarded instead of being parsed as a
    // second request.
    socket->setProperty("answered", true);

    Request request;
    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype question = request.target.indexOf('?');
    // For "/a?b=1" the path is "/a" and the query "b=1".
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_requests.append(request);

    // Taken before the signal, so a response enqueued by a slot of requestReceived serves the next
    // request.
    const Response response = m_queue.isEmpty() ? m_defaultResponse : m_queue.takeFirst();
    emit requestReceived();
    if (response.neverAnswer)
        return;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    for (const Header &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // Pending output is still sent before the socket closes.
    socket->disconnectFromHost();
}
