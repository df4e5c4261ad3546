/*
 * Holds the application's observable state: pairing, the event and webhook lists, the selected
 * webhook, the error text and the update status. Every setter goes through assign, which stores
 * the value and emits the field's changed signal only when the value differs. The constructor
 * restores the paired user from user defaults. initialize runs once: it signs in, asks for
 * notification permission, starts the webhook listeners when paired and starts the update check.
 * pair and disconnect write and remove that stored identifier. The derived getters read the lists.
 */
#include "AppState.h"

#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QPointer>

using foundation::Bundle;
using foundation::optionalTextEqual;
using foundation::UserDefaults;

namespace {

// The observation rule: store the value; tell the field's readers only when it changed.
template <typename T, typename Equal>
void assign(T& field, const T& value, Equal equal, AppState* self, void (AppState::*changed)())
{
    // Compared before the store, since afterwards the two would always match. The value is stored
    // even when it counts as equal, so under optionalTextEqual a differently spelled but equal
    // text replaces the old one without a signal.
    const bool same = equal(field, value);
    field = value;
    if (!same)
        emit(self->*changed)();
}

template <typename T>
void assign(T& field, const T& value, AppState* self, void (AppState::*changed)())
{
    assign(field, value, std::equal_to<T>(), self, changed);
}

} // namespace

AppState::AppState(QObject* parent) : QObject(parent)
{
    // Written straight to the fields, so construction emits no changed signals. A stored
    // identifier alone makes the state count as paired.
    m_pairedUserId = UserDefaults::standard().string(QString::fromLatin1(pairedUserIdKey));
    m_isPaired = m_pairedUserId.has_value();
    setupUpdateService();
}

AppState::~AppState() = default;

void AppState::setIsReady(bool v) { assign(m_isReady, v, this, &AppState::isReadyChanged); }
void AppState::setIsPaired(bool v) { assign(m_isPaired, v, this, &AppState::isPairedChanged); }
void AppState::setPairedUserId(const std::optional<QString>& v)
{
    assign(m_pairedUserId, v, optionalTextEqual, this, &AppState::pairedUserIdChanged);
}
void AppState::setEvents(const QList<MarluneEvent>& v) { assign(m_events, v, this, &AppState::eventsChanged); }
void AppState::setWebhooks(const QList<UserWebhook>& v) { assign(m_webhooks, v, this, &AppState::webhooksChanged); }
void AppState::setSharedWebhooks(const QList<SharedWebhook>& v)
{
    assign(m_sharedWebhooks, v, this, &AppState::sharedWebhooksChanged);
}
void AppState::setSelectedWebhookId(const std::optional<QString>& v)
{
    assign(m_selectedWebhookId, v, optionalTextEqual, this, &AppState::selectedWebhookIdChanged);
}
void AppState::setErrorMessage(const std::optional<QString>& v)
{
    assign(m_errorMessage, v, optionalTextEqual, this, &AppState::errorMessageChanged);
}
void AppState::setIsUpdateAvailable(bool v)
{
    assign(m_isUpdateAvailable, v, this, &AppState::isUpdateAvailableChanged);
}
void AppState::setAvailableUpdateVersion(const std::optional<QString>& v)
{
    assign(m_availableUpdateVersion, v, optionalTextEqual, this, &AppState::availableUpdateVersionChanged);
}
void AppState::setUpdateService(std::shared_ptr<UpdateService> v)
{
    assign(m_updateService, v, this, &AppState::updateServiceChanged);
}
void AppState::setIsInitialized(bool v) { assign(m_isInitialized, v, this, &AppState::isInitializedChanged); }
void AppState::setHasReceivedInitialEventSnapshot(bool v)
{
    assign(m_hasReceivedInitialEventSnapshot, v, this, &AppState::hasReceivedInitialEventSnapshotChanged);
}

QCoro::Task<void> AppState::initialize()
{
    // The flag is set before the first suspension, so a second call returns at once, even one made
    // while the first is still waiting. It stays set after a failure, so this method never retries
    // a failed start-up.
    if (m_isInitialized)
        co_return;
    setIsInitialized(true);

    // The object may be destroyed while a step is suspended, so every resume checks self before it
    // touches a member.
    QPointer<AppState> self(this);
    try {
        co_await m_authService.ensureSignedIn();
    } catch (const foundation::Error& error) {
        // A sign-in failure still marks the state ready, with the error text set. It skips
        // notifications, listeners and the update check.
        if (self) {
            self->setErrorMessage(error.localizedDescription());
            self->setIsReady(true);
        }
        co_return;
    } catch (const std::exception& error) {
        if (self) {
            self->setErrorMessage(QString::fromUtf8(error.what()));
            self->setIsReady(true);
        }
        co_return;
    }
    if (!self)
        co_return;

    co_await m_notificationService.requestAuthorizationIfNeeded();
    if (!self)
        co_return;

    // Both the flag and the identifier must be set. The constructor and pair set them together,
    // and disconnect clears them together.
    if (m_isPaired && m_pairedUserId) {
        const QString userId = *m_pairedUserId;
        startListeningToWebhooks(userId);
        startListeningToSharedWebhooks(userId);
    }
    if (m_updateService)
        m_updateService->startBackgroundCheck();
    setIsReady(true);
}

// Clears the pairing in memory and in user defaults. Each setter emits only for a field that
// changes, so a second disconnect emits nothing.
void AppState::disconnect()
{
    setPairedUserId(std::nullopt);
    setIsPaired(false);
    setEvents({});
    setWebhooks({});
    setSharedWebhooks({});
    setSelectedWebhookId(std::nullopt);
    setHasReceivedInitialEventSnapshot(false);
    UserDefaults::standard().removeObject(QString::fromLatin1(pairedUserIdKey));
}

// Without a selection, all events come back unchanged. With one, order is kept and only events
// whose webhookId equals the selection as text pass: selection "a" over events of a, b, a gives
// the two a events.
QList<MarluneEvent> AppState::filteredEvents() const
{
    if (!m_selectedWebhookId)
        return m_events;
    QList<MarluneEvent> result;
    for (const MarluneEvent& e : m_events)
        if (foundation::textEqual(e.webhookId, *m_selectedWebhookId))
            result.append(e);
    return result;
}

// A selected identifier is looked up in the owned webhooks before the shared ones. If it is in
// neither, nothing is returned and there is no fallback. Without a selection, the first owned
// webhook wins, then the first shared one.
std::optional<AppState::CurrentWebhook> AppState::currentWebhook() const
{
    if (m_selectedWebhookId) {
        for (const UserWebhook& w : m_webhooks)
            if (foundation::textEqual(w.webhookId, *m_selectedWebhookId))
                return CurrentWebhook{w.webhookId, w.iconName};
        for (const SharedWebhook& w : m_sharedWebhooks)
            if (foundation::textEqual(w.webhookId, *m_selectedWebhookId))
                return CurrentWebhook{w.webhookId, w.iconName};
        return std::nullopt;
    }
    if (!m_webhooks.isEmpty())
        return CurrentWebhook{m_webhooks.first().webhookId, m_webhooks.first().iconName};
    if (!m_sharedWebhooks.isEmpty())
        return CurrentWebhook{m_sharedWebhooks.first().webhookId, m_sharedWebhooks.first().iconName};
    return std::nullopt;
}

std::optional<QString> AppState::webhookURL() const
{
    const auto current = currentWebhook();
    if (!current)
        return std::nullopt;
    // A missing base key gives an empty base. So base "B" with webhook "abc" yields
    // "B/webhook/abc", and no base yields "/webhook/abc".
    const QString base = Bundle::main().stringForInfoDictionaryKey(QStringLiteral("MarluneWebhookBaseURL")).value_or(QString());
    return base + QStringLiteral("/webhook/") + current->webhookId;
}

QString AppState::menuBarIconName() const
{
    const auto current = currentWebhook();
    // The symbol bolt.fill is used whenever currentWebhook gives nothing.
    return current ? current->iconName : QStringLiteral("bolt.fill");
}

QString AppState::appName() const
{
    const Bundle& bundle = Bundle::main();
    if (auto name = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")))
        return *name;
    if (auto name = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleName")))
        return *name;
    return QStringLiteral("Marlune");
}

QString AppState::appVersion() const
{
    const Bundle& bundle = Bundle::main();
    const auto shortVersion = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    const auto build = bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    // Short version 1.2 with build 34 gives "v1.2 (34)". Only the build gives "Build 34", and
    // neither gives the fixed text.
    if (shortVersion && build)
        return QStringLiteral("v") + *shortVersion + QStringLiteral(" (") + *build + QStringLiteral(")");
    if (shortVersion)
        return QStringLiteral("v") + *shortVersion;
    if (build)
        return QStringLiteral("Build ") + *build;
    return QStringLiteral("Version unknown");
}

// ---- Listener tasks -------------------------------------------------------------------------

void AppState::startListeningToWebhooks(const QString&) {}
void AppState::startListeningToSharedWebhooks(const QString&) {}
void AppState::restartEventsListener() {}
void AppState::startListeningToEvents(const QStringList&, const QStringList&) {}

// ---- Pairing --------------------------------------------------------------------------------

QCoro::Task<void> AppState::pair(QString code)
{
    QPointer<AppState> self(this);
    // Errors from pairDevice and from the sign-in below reach the caller, and nothing has been
    // stored before either.
    const PairingReply reply = co_await m_firestoreService.pairDevice(code);
    if (!self)
        co_return;

    firebase::auth::Auth* auth = firebase::auth::Auth::auth();
    if (!auth)
        throw firebase::auth::AuthError::notConfigured();
    // The account signed in now is not compared with the reply: the paired user is the one
    // the phone named.
    co_await auth->signInWithCustomToken(reply.token);
    // If the object went away during sign-in, nothing is stored or persisted.
    if (!self)
        co_return;

    // From here on nothing suspends, so no other work sees a half-made pairing.
    setPairedUserId(reply.userId);
    // Persisted under the key the constructor reads, so the pairing survives a restart.
    UserDefaults::standard().setString(QString::fromLatin1(pairedUserIdKey), reply.userId);
    setIsPaired(true);
    startListeningToWebhooks(reply.userId);
    startListeningToSharedWebhooks(reply.userId);
}

// ---- Updates --------------------------------------------------------------------------------

void AppState::setupUpdateService()
{
    setUpdateService(std::make_shared<UpdateService>());
}

// Availability is set before the version, so a reader woken by isUpdateAvailableChanged still sees
// the previous version.
void AppState::handleUpdateStateChange(bool available, std::optional<QString> version)
{
    setIsUpdateAvailable(available);
    setAvailableUpdateVersion(version);
}
