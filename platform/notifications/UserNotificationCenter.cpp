#include "notifications/UserNotificationCenter.h"

#include "notifications/NotificationHints.h"

#include "foundation/Bundle.h"
#include "foundation/MainThread.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace notifications {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kErrorDomain = QStringLiteral("UserNotificationCenter");

std::shared_ptr<UserNotificationCenter>& currentCenter()
{
    static std::shared_ptr<UserNotificationCenter> center;
    return center;
}

// The current center lives until the application object goes, not until static destruction,
// when its bus connection is already gone.
void installCurrent(std::shared_ptr<UserNotificationCenter> center)
{
    static bool isCleanupInstalled = false;
    if (!isCleanupInstalled && QCoreApplication::instance()) {
        qAddPostRoutine([] { currentCenter().reset(); });
        isCleanupInstalled = true;
    }
    currentCenter() = std::move(center);
}

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// The server renders the body as markup when it advertises "body-markup"; escaped, the text
// shows exactly as written and cannot turn into markup or links.
QString escapeMarkup(const QString& text)
{
    return text.toHtmlEscaped();
}

// A D-Bus string is UTF-8 without NUL: a NUL would cut the text short there, and half of a
// surrogate pair has no UTF-8 form. Both become U+FFFD; every other character stays.
QString dbusString(QString text)
{
    QChar* c = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (c[i].isHighSurrogate() && i + 1 < size && c[i + 1].isLowSurrogate())
            ++i;
        else if (c[i].isNull() || c[i].isSurrogate())
            c[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString applicationName()
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    if (auto name = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")); name && !name->isEmpty())
        return *name;
    if (auto name = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleName")); name && !name->isEmpty())
        return *name;
    return QGuiApplication::applicationDisplayName();
}

} // namespace

UserNotificationCenter::UserNotificationCenter(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{
    foundation::assertMainThread();
    auto* watcher = new QDBusServiceWatcher(kService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &UserNotificationCenter::forgetServer);
    // Only the signal of the name's current owner arrives.
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(quint32, quint32)));
}

UserNotificationCenter::~UserNotificationCenter() = default;

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::current()
{
    foundation::assertMainThread();
    if (!currentCenter())
        installCurrent(std::make_shared<UserNotificationCenter>(QDBusConnection::sessionBus()));
    return currentCenter();
}

void UserNotificationCenter::setCurrentConnection(const QDBusConnection& connection)
{
    foundation::assertMainThread();
    installCurrent(std::make_shared<UserNotificationCenter>(connection));
}

void UserNotificationCenter::resetCurrent()
{
    foundation::assertMainThread();
    currentCenter().reset();
}

QDBusPendingCall UserNotificationCenter::callServer(const QDBusMessage& message) const
{
    // A connection that is not connected hands out a pending call that never finishes; answer
    // such a call at once with the error instead.
    if (!m_connection.isConnected())
        return QDBusPendingCall::fromCompletedCall(
            message.createErrorReply(QDBusError::Disconnected, QStringLiteral("Not connected to a message bus.")));
    return m_connection.asyncCall(message);
}

QCoro::Task<UserNotificationCenter::AuthorizationAnswer>
UserNotificationCenter::requestAuthorization(AuthorizationOptions options)
{
    foundation::assertMainThread();
    Q_UNUSED(options);
    const QPointer<UserNotificationCenter> self(this);
    const std::uint64_t generation = m_serverGeneration;
    const QDBusPendingCall call = callServer(methodCall(QStringLiteral("GetCapabilities")));
    co_await call;
    // This center may be gone by now.
    const QDBusPendingReply<QStringList> reply(call);
    if (reply.isValid()) {
        if (self && generation == self->m_serverGeneration && !self->m_capabilities) {
            self->m_capabilities = reply.value();
            self->sendWaitingRequests();
        }
        co_return AuthorizationAnswer{true, std::nullopt};
    }
    const QDBusError error = reply.error();
    co_return AuthorizationAnswer{
        false, foundation::Error(kErrorDomain, static_cast<int>(error.type()),
                                 QStringLiteral("No notification server is available: %1").arg(error.message()))};
}

void UserNotificationCenter::add(const NotificationRequest& request)
{
    foundation::assertMainThread();
    m_waiting.append(request);
    sendWaitingRequests();
}

void UserNotificationCenter::fetchCapabilities()
{
    m_isFetchingCapabilities = true;
    const std::uint64_t generation = m_serverGeneration;
    auto* watcher = new QDBusPendingCallWatcher(callServer(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        m_isFetchingCapabilities = false;
        const QDBusPendingReply<QStringList> reply(*watcher);
        if (generation != m_serverGeneration) {
            // The server changed meanwhile: ask the one there now.
            sendWaitingRequests();
            return;
        }
        if (!reply.isValid()) {
            // No server, or one that fails: the notifications waiting for it are dropped.
            m_waiting.clear();
            return;
        }
        m_capabilities = reply.value();
        sendWaitingRequests();
    });
}

void UserNotificationCenter::sendWaitingRequests()
{
    if (m_waiting.isEmpty())
        return;
    if (!m_capabilities) {
        if (!m_isFetchingCapabilities)
            fetchCapabilities();
        return;
    }
    // Strictly in the order added: a request whose identifier waits for the server's answer
    // holds back itself and everything after it.
    while (!m_waiting.isEmpty() && !m_identifiersInFlight.contains(m_waiting.first().identifier()))
        send(m_waiting.takeFirst());
}

void UserNotificationCenter::send(const NotificationRequest& request)
{
    const NotificationContent& content = request.content();
    // Texts from the user info travel as D-Bus strings like the title and body.
    QVariantMap hints;
    const QVariantMap contentHints = NotificationHints::forContent(content);
    for (auto it = contentHints.cbegin(); it != contentHints.cend(); ++it)
        hints.insert(dbusString(it.key()), it.value().typeId() == QMetaType::QString
                                               ? QVariant(dbusString(it.value().toString()))
                                               : it.value());
    const bool rendersMarkup = m_capabilities->contains(QStringLiteral("body-markup"));
    quint32 replacesId = 0;
    for (const auto& [identifier, id] : std::as_const(m_serverIds))
        if (identifier == request.identifier())
            replacesId = id;

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    message << dbusString(applicationName()) << QVariant::fromValue(replacesId) << NotificationHints::applicationIcon()
            << dbusString(content.title) << dbusString(rendersMarkup ? escapeMarkup(content.body) : content.body)
            << QStringList() << hints << QVariant::fromValue(qint32(-1));

    const QString identifier = request.identifier();
    const std::uint64_t generation = m_serverGeneration;
    m_identifiersInFlight.insert(identifier);
    auto* watcher = new QDBusPendingCallWatcher(callServer(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier, generation] {
        watcher->deleteLater();
        m_identifiersInFlight.remove(identifier);
        const QDBusPendingReply<quint32> reply(*watcher);
        if (reply.isValid() && generation == m_serverGeneration)
            keepServerId(identifier, reply.value());
        sendWaitingRequests();
    });
}

void UserNotificationCenter::keepServerId(const QString& identifier, quint32 id)
{
    m_serverIds.removeIf([&](const auto& entry) { return entry.first == identifier; });
    m_serverIds.append({identifier, id});
    if (m_serverIds.size() > kMaxKeptServerIds)
        m_serverIds.removeFirst();
}

void UserNotificationCenter::onNotificationClosed(quint32 id, quint32 reason)
{
    foundation::assertMainThread();
    Q_UNUSED(reason);
    m_serverIds.removeIf([id](const auto& entry) { return entry.second == id; });
}

void UserNotificationCenter::forgetServer()
{
    // A new server knows nothing of the old one's notifications; its ids may name another
    // application's notification.
    ++m_serverGeneration;
    m_capabilities.reset();
    m_serverIds.clear();
    sendWaitingRequests();
}

} // namespace notifications
