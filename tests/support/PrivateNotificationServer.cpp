/*
 * Sets up notifications over a private bus for tests: start() brings up the bus, a recording
 * server on one bus connection, then a second connection made current for the notification center,
 * in that order. The destructor resets the center before destroying the server. The wait and query
 * methods read the server's recorded Notify calls in arrival order.
 */
#include "support/PrivateNotificationServer.h"

#include "notifications/UserNotificationCenter.h"

#include <QTest>

namespace testsupport {

PrivateNotificationServer::PrivateNotificationServer() = default;

PrivateNotificationServer::~PrivateNotificationServer()
{
    notifications::UserNotificationCenter::resetCurrent();
    m_server.reset();
}

bool PrivateNotificationServer::start(bool withServer)
{
    if (!m_bus.start())
        return false;
    m_server = std::make_unique<RecordingNotificationServer>(m_bus.connect());
    // With withServer false the server object exists but is not started, so server() still works.
    if (withServer && !m_server->start())
        return false;
    m_centerConnection = m_bus.connect();
    if (!m_centerConnection.isConnected())
        return false;
    notifications::UserNotificationCenter::setCurrentConnection(m_centerConnection);
    return true;
}

bool PrivateNotificationServer::waitForSummary(const QString& summary)
{
    // Polls with QTest's default timeout, running events between checks.
    return QTest::qWaitFor([&] {
        for (const auto& call : m_server->notifyCalls())
            if (call.summary == summary)
                return true;
        return false;
    });
}

QStringList PrivateNotificationServer::summariesBefore(const QString& summary) const
{
    QStringList summaries;
    for (const auto& call : m_server->notifyCalls()) {
        // Stops at the first match; if none matches, every summary is returned.
        if (call.summary == summary)
            break;
        summaries.append(call.summary);
    }
    return summaries;
}

} // namespace testsupport
