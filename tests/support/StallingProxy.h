#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

// A TCP proxy on 127.0.0.1 and a free port in front of a server on 127.0.0.1, for tests of
// connections that die without a word. It forwards both ways until told to stall: from then on
// the connections open at that moment carry nothing more either way and are never closed, as
// when the route under a connection has gone (a laptop's sleep, a new network, a NAT that forgot
// it); connections made later are forwarded as usual. It runs on the event loop of the thread
// that made it.
class StallingProxy : public QObject {
public:
    explicit StallingProxy(quint16 targetPort, QObject* parent = nullptr);
    ~StallingProxy() override;

    bool start();
    quint16 port() const;
    QString address() const; // "127.0.0.1:PORT"

    void stallOpenConnections();
    // Connections taken so far, stalled ones included.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    struct Connection;
    void onNewConnection();

    quint16 m_targetPort;
    QTcpServer* m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace testsupport
