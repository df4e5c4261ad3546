#include "StatusNotifierWatcher.h"

#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
constexpr int kCallTimeoutMs = 5000;
} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{}

bool StatusNotifierWatcher::start()
{
    return m_connection.registerObject(kPath, this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                           QDBusConnection::ExportAllSignals) &&
           m_connection.registerService(kService);
}

bool StatusNotifierWatcher::activateItem()
{
    if (m_items.isEmpty())
        return false;
    // An item names its service, and sometimes its path after it.
    QString service = m_items.front();
    QString path = kItemPath;
    if (const qsizetype slash = service.indexOf(u'/'); slash > 0) {
        path = service.mid(slash);
        service = service.left(slash);
    }
    QDBusMessage click = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                        QStringLiteral("Activate"));
    click << 0 << 0;
    return m_connection.call(click, QDBus::BlockWithGui, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    m_items.append(service);
    emit StatusNotifierItemRegistered(service);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}
