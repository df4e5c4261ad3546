#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests. Each request is recorded and
// answered by the handler (by default 404). One request per connection.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // with the query string
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        // When true the connection is closed without an answer.
        bool dropConnection = false;
        // When true the answer waits until releaseHeldAnswers(), so that a test can look at
        // the client while it waits.
        bool held = false;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 with a free port; false when that fails.
    bool start();
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }

    // Sends every held answer whose client is still connected.
    void releaseHeldAnswers();
    qsizetype heldAnswerCount() const { return m_held.size(); }

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const Response& response);

    QTcpServer* m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, Response>> m_held;
};

} // namespace testsupport
