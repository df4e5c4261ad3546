/*
 * Runs a whole local backend in one process. A MemoryDatabase is served to clients by a
 * MemoryListenServer, and a PairingFunction answers the pairing code with the configured user.
 * seed() and writeEvent() write documents straight into that database, and listeners receive them
 * through the listen server. The constructor registers the pairing code before anything starts;
 * start() starts the listen server, then the pairing function, then seeds if asked.
 */
#include "localbackend/LocalBackend.h"

#include "firebase/firestore/Timestamp.h"

#include <QRandomGenerator>
#include <QUuid>

namespace localbackend {

using firebase::firestore::Timestamp;
using firebase::firestore::Value;

namespace {

// Picks a value from 0 to 999999 and zero-pads it to six digits, so 4217 becomes "004217".
QString randomCode()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

Value text(const QString& s)
{
    return Value::string(s);
}

// String literals are read as UTF-8.
Value text(const char* s)
{
    return Value::string(QString::fromUtf8(s));
}

} // namespace

LocalBackend::LocalBackend(Options options)
    : m_options(std::move(options)),
      m_listenServer(m_database, MemoryListenServer::Options{m_options.projectId, QStringLiteral("(default)"),
                                                             m_options.listenPort}),
      m_pairingFunction(m_options.projectId, m_options.functionsRegion)
{
    // An empty pairing code is replaced by a random six-digit one, so addCode always receives a
    // nonempty code.
    if (m_options.pairingCode.isEmpty())
        m_options.pairingCode = randomCode();
    m_pairingFunction.addCode(m_options.pairingCode, m_options.userId);
}

LocalBackend::LocalBackend() : LocalBackend(Options{}) {}

LocalBackend::~LocalBackend() = default;

// Returns false at the first part that fails to start, and seeds only after both have started.
bool LocalBackend::start()
{
    if (!m_listenServer.start() || !m_pairingFunction.start())
        return false;
    if (m_options.seed)
        seed();
    return true;
}

// Both documents use fixed ids, so seeding twice overwrites them rather than adding duplicates.
// Both share one creation time.
void LocalBackend::seed()
{
    const Value now = Value::timestamp(Timestamp::now());
    m_database.setDocument(QStringLiteral("webhooks/%1").arg(kOwnWebhookId),
                           {{QStringLiteral("webhookId"), text(kOwnWebhookId)},
                            {QStringLiteral("userId"), text(m_options.userId)},
                            {QStringLiteral("name"), text("Standard")},
                            {QStringLiteral("iconName"), text("bolt.fill")},
                            {QStringLiteral("colorName"), text("blue")},
                            {QStringLiteral("isPrimary"), Value::boolean(true)},
                            {QStringLiteral("createdAt"), now}});
    m_database.setDocument(QStringLiteral("webhookAccess/%1").arg(kSharedWebhookId),
                           {{QStringLiteral("webhookId"), text(kSharedWebhookId)},
                            {QStringLiteral("webhookName"), text("Team Alerts")},
                            {QStringLiteral("iconName"), text("person.2.fill")},
                            {QStringLiteral("colorName"), text("green")},
                            {QStringLiteral("ownerUserId"), text(kSharingUserId)},
                            {QStringLiteral("viewerUserId"), text(m_options.userId)},
                            {QStringLiteral("grantedAt"), now}});
}

// A shared event is owned by the sharing user, lists both that user and the local user in
// authorizedUids, and goes to the shared webhook. An own event lists only the local user. Each
// event gets a new UUID path, and the path is returned.
QString LocalBackend::writeEvent(const Event& event)
{
    const QString owner = event.shared ? QString::fromLatin1(kSharingUserId) : m_options.userId;
    Value::Array authorized{text(owner)};
    if (event.shared)
        authorized.push_back(text(m_options.userId));
    const QString path = QStringLiteral("events/") + QUuid::createUuid().toString(QUuid::Id128);
    m_database.setDocument(path, {{QStringLiteral("type"), text(event.type)},
                                  {QStringLiteral("title"), text(event.title)},
                                  {QStringLiteral("body"), text(event.body)},
                                  {QStringLiteral("timestamp"), Value::timestamp(Timestamp::now())},
                                  {QStringLiteral("webhookId"), text(event.shared ? kSharedWebhookId : kOwnWebhookId)},
                                  {QStringLiteral("userId"), text(owner)},
                                  {QStringLiteral("authorizedUids"), Value::array(std::move(authorized))}});
    return path;
}

} // namespace localbackend
