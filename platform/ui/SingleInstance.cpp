/*
 * Claims a session-bus name for the application and exports this object's scriptable Activate slot
 * at a path derived from that name. A later launch that finds the name taken calls Activate on the
 * holder instead. The destructor gives back the name and object only if claim took the name.
 */
#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace ui {

namespace {
constexpr int kActivateTimeoutMs = 10000;
const QString kInterface = QStringLiteral("org.freedesktop.Application");
} // namespace

SingleInstance::SingleInstance(QString identifier, QObject* parent)
    : QObject(parent), m_identifier(std::move(identifier))
{}

SingleInstance::~SingleInstance()
{
    if (!m_isRegistered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(m_identifier);
    bus.unregisterObject(objectPath(m_identifier));
}

QString SingleInstance::objectPath(const QString& identifier)
{
    QString path = identifier;
    // "com.example.my-app" becomes "/com/example/my_app"; dashes become underscores because object
    // path elements allow only letters, digits and underscores.
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return QLatin1Char('/') + path;
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without an identifier or a usable bus, this launch simply runs.
    if (m_identifier.isEmpty() || !bus.isConnected() || !bus.interface())
        return true;
    // The object first, so that whoever sees the name taken can call it.
    if (!bus.registerObject(objectPath(m_identifier), this, QDBusConnection::ExportScriptableSlots))
        return true;
    // DontQueueService makes the request fail at once when the name is taken, rather than wait in
    // line for it.
    const auto reply = bus.interface()->registerService(m_identifier, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        bus.unregisterObject(objectPath(m_identifier));
        return false;
    }
    // A bus that refuses the name for another reason keeps nobody from running.
    m_isRegistered = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return true;
}

bool SingleInstance::activateRunning() const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_identifier, objectPath(m_identifier), kInterface, QStringLiteral("Activate"));
    call << QVariantMap();
    // Blocks for up to ten seconds; an error reply or a timeout returns false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kActivateTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap& platformData)
{
    Q_UNUSED(platformData);
    if (m_activate)
        m_activate();
}

} // namespace ui
