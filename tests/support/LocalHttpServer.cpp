/*
 * Serves HTTP on loopback for tests: onNewConnection wires each accepted socket, and onReadyRead
 * gathers its bytes in m_buffers until the headers and the Content-Length body are in, then
 * parses, records and hands the request to the handler. The answer goes out at once through
 * send(), or waits in m_held behind a guarded pointer until releaseHeldAnswers(). send() closes
 * the connection after each answer, so each connection carries one request.
 */
#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace testsupport {

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    // Only the phrase comes from this table; other codes, such as 400, go out with their own
    // number and "Status".
    default: return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_handler = [](const Request&) { return Response{404, "{}", "application/json", {}, false}; };
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::start()
{
    // Port 0 lets the system pick a free port; port() reads it back afterwards.
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 LocalHttpServer::port() const
{
    return m_server->serverPort();
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LocalHttpServer::onNewConnection()
{
    // Loops because one signal may stand for several waiting connections.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops any partial request; deleteLater because the socket is still inside its own
            // signal here.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // No blank line yet means the headers are incomplete; the buffer is kept and more data
    // awaited.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    // Splitting on '\n' leaves '\r' at each line end, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length counts as 0; the lookup key is lower case because
    // names were lowered above.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // E.g. headers ending at offset 100 with length 20 need 124 bytes before the request is whole.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // The buffer is cleared once a request is complete, so later bytes on this socket start
    // afresh.
    m_buffers.remove(socket);
    m_requests.append(request);

    const Response response = m_handler(request);
    if (response.held)
        m_held.append({QPointer<QTcpSocket>(socket), response});
    else
        send(socket, response);
    // Emitted after the answer is sent or held, so a listener already finds the request in
    // requests().
    emit requestReceived();
}

void LocalHttpServer::releaseHeldAnswers()
{
    // The list is swapped out first, so each held answer is sent once even if sending leads to new
    // held answers.
    const auto held = std::exchange(m_held, {});
    // A QPointer turns null once its socket is deleted after a disconnect, so clients that left
    // are skipped.
    for (const auto& [socket, response] : held)
        if (socket)
            send(socket, response);
}

void LocalHttpServer::send(QTcpSocket* socket, const Response& response)
{
    if (response.dropConnection) {
        // abort() closes at once with nothing written, so the client gets no reply.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // Connection: close plus disconnectFromHost, which waits for pending writes, end the exchange
    // after the body.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

} // namespace testsupport
