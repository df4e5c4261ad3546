#include "support/StallingProxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// One client connection and its own connection to the target.
struct StallingProxy::Connection {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    bool stalled = false;
};

StallingProxy::StallingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent), m_targetPort(targetPort), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &StallingProxy::onNewConnection);
}

StallingProxy::~StallingProxy() = default; // the sockets are children of this object

bool StallingProxy::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 StallingProxy::port() const
{
    return m_server->serverPort();
}

QString StallingProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void StallingProxy::stallOpenConnections()
{
    for (const auto& connection : m_connections)
        connection->stalled = true;
}

void StallingProxy::onNewConnection()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        client->setParent(this);
        auto connection = std::make_unique<Connection>();
        Connection* pair = connection.get();
        pair->client = client;
        pair->upstream = new QTcpSocket(this);
        // Bytes that arrive while stalled stay unread; a socket that closes then is left alone,
        // so that the other side never hears of it.
        const auto forward = [pair](QTcpSocket* from, QTcpSocket* to) {
            if (!pair->stalled)
                to->write(from->readAll());
        };
        const auto close = [pair](QTcpSocket* other) {
            if (!pair->stalled)
                other->disconnectFromHost();
        };
        connect(client, &QTcpSocket::readyRead, this, [=] { forward(pair->client, pair->upstream); });
        connect(pair->upstream, &QTcpSocket::readyRead, this, [=] { forward(pair->upstream, pair->client); });
        connect(client, &QTcpSocket::disconnected, this, [=] { close(pair->upstream); });
        connect(pair->upstream, &QTcpSocket::disconnected, this, [=] { close(pair->client); });
        // Qt keeps what is written before the connection stands and sends it once it does.
        pair->upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        m_connections.push_back(std::move(connection));
    }
}

} // namespace testsupport
