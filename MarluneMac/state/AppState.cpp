#include "state/AppState.h"

#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/MainThread.h"
#include "foundation/RetryBackoff.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <source_location>
#include <type_traits>
#include <utility>

using foundation::Bundle;
using foundation::optionalTextEqual;
using foundation::UserDefaults;

namespace {

// The observation rule: store the value; tell the field's readers only when it changed. Main
// thread only: `where` is the setter's call.
template <typename T, typename Equal>
void assign(T& field, const T& value, Equal equal, AppState* self, void (AppState::*changed)(),
            std::source_location where = std::source_location::current())
{
    foundation::assertMainThread(where);
    const bool same = equal(field, value);
    field = value;
    if (!same)
        emit(self->*changed)();
}

template <typename T>
void assign(T& field, const T& value, AppState* self, void (AppState::*changed)(),
            std::source_location where = std::source_location::current())
{
    assign(field, value, std::equal_to<T>(), self, changed, where);
}

} // namespace

AppState::AppState(QObject* parent, foundation::Clock& clock) : QObject(parent), m_clock(clock)
{
    m_pairedUserId = UserDefaults::standard().string(QString::fromLatin1(pairedUserIdKey));
    m_isPaired = m_pairedUserId.has_value();
    setupUpdateService();
}

AppState::~AppState() = default;

void AppState::setIsReady(bool v)
{
    assign(m_isReady, v, this, &AppState::isReadyChanged);
}
void AppState::setIsPaired(bool v)
{
    assign(m_isPaired, v, this, &AppState::isPairedChanged);
}
void AppState::setPairedUserId(const std::optional<QString>& v)
{
    assign(m_pairedUserId, v, optionalTextEqual, this, &AppState::pairedUserIdChanged);
}
void AppState::setEvents(const QList<MarluneEvent>& v)
{
    assign(m_events, v, this, &AppState::eventsChanged);
}
void AppState::setWebhooks(const QList<UserWebhook>& v)
{
    assign(m_webhooks, v, this, &AppState::webhooksChanged);
    updateCurrentWebhook();
}
void AppState::setSharedWebhooks(const QList<SharedWebhook>& v)
{
    assign(m_sharedWebhooks, v, this, &AppState::sharedWebhooksChanged);
    updateCurrentWebhook();
}
void AppState::setSelectedWebhookId(const std::optional<QString>& v)
{
    assign(m_selectedWebhookId, v, optionalTextEqual, this, &AppState::selectedWebhookIdChanged);
    updateCurrentWebhook();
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
void AppState::setEventsTask(const std::optional<async::Task>& v)
{
    assign(m_eventsTask, v, this, &AppState::eventsTaskChanged);
}
void AppState::setWebhooksTask(const std::optional<async::Task>& v)
{
    assign(m_webhooksTask, v, this, &AppState::webhooksTaskChanged);
}
void AppState::setSharedWebhooksTask(const std::optional<async::Task>& v)
{
    assign(m_sharedWebhooksTask, v, this, &AppState::sharedWebhooksTaskChanged);
}
void AppState::setIsInitialized(bool v)
{
    assign(m_isInitialized, v, this, &AppState::isInitializedChanged);
}
void AppState::setHasReceivedInitialEventSnapshot(bool v)
{
    assign(m_hasReceivedInitialEventSnapshot, v, this, &AppState::hasReceivedInitialEventSnapshotChanged);
}

QCoro::Task<void> AppState::initialize()
{
    if (m_isInitialized)
        co_return;
    setIsInitialized(true);

    QPointer<AppState> self(this);
    // A sign-in that fails for a passing reason (no network yet at login, a timeout, the
    // service failing) is tried again after 1 s, 2 s, 4 s ... up to 5 min, and at once when the
    // network comes back; a refusal ends start-up. Every failure is told in errorMessage, and
    // start-up counts as ready from the first one on.
    foundation::RetryBackoff backoff(std::chrono::seconds(1), std::chrono::minutes(5), m_clock);
    for (;;) {
        std::optional<QString> failure;
        bool isPassing = false;
        try {
            co_await m_authService.ensureSignedIn();
        } catch (const foundation::Error& error) {
            failure = error.localizedDescription();
            isPassing = firebase::auth::AuthError::isPassing(error);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        if (!failure)
            break;
        setErrorMessage(failure);
        setIsReady(true);
        if (!isPassing)
            co_return;
        co_await backoff.wait(foundation::RetryBackoff::Wake::WhenNetworkComesBack);
        if (!self)
            co_return;
    }

    co_await m_notificationService.requestAuthorizationIfNeeded();
    if (!self)
        co_return;

    if (m_isPaired && m_pairedUserId) {
        const QString userId = *m_pairedUserId;
        startListeningToWebhooks(userId);
        startListeningToSharedWebhooks(userId);
    }
    if (m_updateService)
        m_updateService->startBackgroundCheck();
    setIsReady(true);
}

void AppState::disconnect()
{
    if (m_eventsTask)
        m_eventsTask->cancel();
    setEventsTask(std::nullopt);
    if (m_webhooksTask)
        m_webhooksTask->cancel();
    setWebhooksTask(std::nullopt);
    if (m_sharedWebhooksTask)
        m_sharedWebhooksTask->cancel();
    setSharedWebhooksTask(std::nullopt);
    setPairedUserId(std::nullopt);
    setIsPaired(false);
    setEvents({});
    setWebhooks({});
    setSharedWebhooks({});
    setSelectedWebhookId(std::nullopt);
    setHasReceivedInitialEventSnapshot(false);
    m_eventsListWebhookIds.reset();
    UserDefaults::standard().removeObject(QString::fromLatin1(pairedUserIdKey));
}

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

namespace {

std::optional<AppState::CurrentWebhook> findCurrentWebhook(const std::optional<QString>& selection,
                                                           const QList<UserWebhook>& own,
                                                           const QList<SharedWebhook>& shared)
{
    using Current = AppState::CurrentWebhook;
    if (selection) {
        for (const UserWebhook& w : own)
            if (foundation::textEqual(w.webhookId, *selection))
                return Current{w.webhookId, w.iconName};
        for (const SharedWebhook& w : shared)
            if (foundation::textEqual(w.webhookId, *selection))
                return Current{w.webhookId, w.iconName};
        return std::nullopt;
    }
    if (!own.isEmpty())
        return Current{own.first().webhookId, own.first().iconName};
    if (!shared.isEmpty())
        return Current{shared.first().webhookId, shared.first().iconName};
    return std::nullopt;
}

} // namespace

void AppState::updateCurrentWebhook()
{
    // Compared exactly: another spelling of the identifier is another address.
    assign(m_currentWebhook, findCurrentWebhook(m_selectedWebhookId, m_webhooks, m_sharedWebhooks), this,
           &AppState::currentWebhookChanged);
}

std::optional<QString> AppState::webhookURL() const
{
    const std::optional<CurrentWebhook>& current = m_currentWebhook;
    if (!current)
        return std::nullopt;
    // The identifier, which another user may have chosen for a shared webhook, is one path
    // segment whatever it holds: everything but letters, digits and "-._~" is percent-encoded.
    // "." and ".." remain steps up the path however they are written, so they have no address.
    if (current->webhookId == u"." || current->webhookId == u"..")
        return std::nullopt;
    const QString base =
        Bundle::main().stringForInfoDictionaryKey(QStringLiteral("MarluneWebhookBaseURL")).value_or(QString());
    return base + QStringLiteral("/webhook/") + QString::fromLatin1(QUrl::toPercentEncoding(current->webhookId));
}

QString AppState::menuBarIconName() const
{
    return m_currentWebhook ? m_currentWebhook->iconName : QStringLiteral("bolt.fill");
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
    if (shortVersion && build)
        return QStringLiteral("v") + *shortVersion + QStringLiteral(" (") + *build + QStringLiteral(")");
    if (shortVersion)
        return QStringLiteral("v") + *shortVersion;
    if (build)
        return QStringLiteral("Build ") + *build;
    return QStringLiteral("Version unknown");
}

// ---- Listener tasks -------------------------------------------------------------------------

namespace {

// The most events the list holds.
constexpr int kEventsLimit = 50;

QString normalFormC(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// The webhooks whose events the queries of an events task can deliver.
QSet<QString> coveredWebhookIds(const QStringList& webhookIds, const QStringList& sharedWebhookIds)
{
    QSet<QString> covered;
    for (const QString& id : webhookIds)
        covered.insert(normalFormC(id));
    for (const QString& id : sharedWebhookIds.mid(0, FirestoreService::kMaxSharedWebhookIds))
        covered.insert(normalFormC(id));
    return covered;
}

} // namespace

void AppState::startListeningToWebhooks(const QString& userId)
{
    if (m_webhooksTask)
        m_webhooksTask->cancel();
    setWebhooksTask(async::Task::start([self = QPointer<AppState>(this), userId](async::Task task) {
        return runWebhooksTask(std::move(task), self, userId);
    }));
}

void AppState::startListeningToSharedWebhooks(const QString& userId)
{
    if (m_sharedWebhooksTask)
        m_sharedWebhooksTask->cancel();
    setSharedWebhooksTask(async::Task::start([self = QPointer<AppState>(this), userId](async::Task task) {
        return runSharedWebhooksTask(std::move(task), self, userId);
    }));
}

void AppState::restartEventsListener()
{
    QStringList webhookIds;
    for (const UserWebhook& webhook : m_webhooks)
        webhookIds.append(webhook.webhookId);
    QStringList sharedWebhookIds;
    for (const SharedWebhook& webhook : m_sharedWebhooks)
        sharedWebhookIds.append(webhook.webhookId);
    startListeningToEvents(webhookIds, sharedWebhookIds);
}

void AppState::startListeningToEvents(const QStringList& webhookIds, const QStringList& sharedWebhookIds)
{
    if (!m_pairedUserId)
        return;
    if (m_eventsTask)
        m_eventsTask->cancel();
    setHasReceivedInitialEventSnapshot(false);
    m_eventsTaskWebhookIds = coveredWebhookIds(webhookIds, sharedWebhookIds);
    setEventsTask(async::Task::start(
        [self = QPointer<AppState>(this), userId = *m_pairedUserId, webhookIds, sharedWebhookIds](async::Task task) {
            return runEventsTask(std::move(task), self, userId, webhookIds, sharedWebhookIds);
        }));
}

// Reads the stream until it ends, the task is cancelled or the state object is gone. An element
// that arrives after the task was cancelled is dropped whole. Leaving lets go of the stream,
// which removes its database listeners.
template <typename T, typename Apply>
QCoro::Task<void> AppState::consume(async::Task task, QPointer<AppState> self, FirestoreService::Stream<T> stream,
                                    Apply apply)
{
    for (;;) {
        std::optional<ListenerResult<T>> result = co_await stream.next(task);
        if (!result || task.isCancelled() || !self)
            break;
        if (const auto* error = result->error())
            self->setErrorMessage(error->localizedDescription());
        else if constexpr (std::is_invocable_v<Apply, AppState*, const QList<T>&, const QList<T>&>)
            std::invoke(apply, self.data(), *result->list(), result->baseline());
        else
            std::invoke(apply, self.data(), *result->list());
    }
}

QCoro::Task<void> AppState::runWebhooksTask(async::Task task, QPointer<AppState> self, QString userId)
{
    if (!self)
        co_return;
    co_await consume(task, self, self->m_firestoreService.listenToWebhooks(userId), &AppState::applyWebhooks);
}

QCoro::Task<void> AppState::runSharedWebhooksTask(async::Task task, QPointer<AppState> self, QString userId)
{
    if (!self)
        co_return;
    co_await consume(task, self, self->m_firestoreService.listenToSharedWebhooks(userId),
                     &AppState::applySharedWebhooks);
}

QCoro::Task<void> AppState::runEventsTask(async::Task task, QPointer<AppState> self, QString userId,
                                          QStringList webhookIds, QStringList sharedWebhookIds)
{
    if (!self)
        co_return;
    FirestoreService& service = self->m_firestoreService;
    auto stream = webhookIds.isEmpty() && sharedWebhookIds.isEmpty()
                      ? service.yieldNoEvents()
                      : service.listenToEvents(userId, webhookIds, sharedWebhookIds, kEventsLimit);
    co_await consume(task, self, std::move(stream), &AppState::applyEventsUpdate);
}

void AppState::applyWebhooks(const QList<UserWebhook>& webhooks)
{
    setWebhooks(webhooks);
    restartEventsListener();
}

void AppState::applySharedWebhooks(const QList<SharedWebhook>& webhooks)
{
    setSharedWebhooks(webhooks);
    restartEventsListener();
}

// ---- Pairing --------------------------------------------------------------------------------

QCoro::Task<void> AppState::pair(QString code)
{
    QPointer<AppState> self(this);
    const PairingReply reply = co_await m_firestoreService.pairDevice(code);
    if (!self)
        co_return;

    firebase::auth::Auth* auth = firebase::auth::Auth::auth();
    if (!auth)
        throw firebase::auth::AuthError::notConfigured();
    // The account signed in now is not compared with the reply: the paired user is the one
    // the phone named.
    co_await auth->signInWithCustomToken(reply.token);
    if (!self)
        co_return;

    // From here on nothing suspends, so no other work sees a half-made pairing.
    setPairedUserId(reply.userId);
    UserDefaults::standard().setString(QString::fromLatin1(pairedUserIdKey), reply.userId);
    setIsPaired(true);
    startListeningToWebhooks(reply.userId);
    startListeningToSharedWebhooks(reply.userId);
}

// ---- Updates --------------------------------------------------------------------------------

void AppState::setupUpdateService()
{
    // The callback holds the state object weakly: the updater may report from a worker thread
    // at any time, also after the state object is gone.
    auto service = std::make_shared<UpdateService>(
        [state = QPointer<AppState>(this)](bool available, std::optional<QString> version) {
            handleUpdateStateChange(state, available, std::move(version));
        });
    // The updater starts now, not at the first check.
    service->updaterController();
    setUpdateService(std::move(service));
}

void AppState::handleUpdateStateChange(const QPointer<AppState>& state, bool available, std::optional<QString> version)
{
    if (!state || !QCoreApplication::instance())
        return;
    // The task is queued on the application object, which outlives every state object, so
    // posting it cannot race with the state object's destruction on the main thread; the
    // pointer is checked again where it is safe to, on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, available, version = std::move(version)] {
            if (!state)
                return;
            state->setIsUpdateAvailable(available);
            state->setAvailableUpdateVersion(version);
        },
        Qt::QueuedConnection);
}

// ---- New-event notifications ----------------------------------------------------------------

namespace {

// Keys are texts and compare under canonical equivalence: compared in normal form C.
QString comparableEventKey(const MarluneEvent& event)
{
    return normalFormC(NotificationService::eventKey(event));
}

} // namespace

void AppState::applyEventsUpdate(const QList<MarluneEvent>& events, const QList<MarluneEvent>& baseline)
{
    PreviousEvents previous;
    previous.keys.reserve(m_events.size());
    previous.count = m_events.size();
    if (!m_events.isEmpty())
        previous.newest = previous.oldest = m_events.first().timestamp;
    for (const MarluneEvent& event : std::as_const(m_events)) {
        previous.keys.insert(comparableEventKey(event));
        previous.newest = std::max(previous.newest, event.timestamp);
        previous.oldest = std::min(previous.oldest, event.timestamp);
    }
    // A baseline counts as known, as if it had been in the list before.
    for (const MarluneEvent& event : baseline)
        previous.keys.insert(comparableEventKey(event));
    previous.webhookIds = std::exchange(m_eventsListWebhookIds, m_eventsTaskWebhookIds);
    setEvents(events);
    notifyNewEvents(events, previous);
}

void AppState::notifyNewEvents(const QList<MarluneEvent>& events, const PreviousEvents& previous)
{
    const bool isFirstListOfTask = !m_hasReceivedInitialEventSnapshot;
    setHasReceivedInitialEventSnapshot(true);
    // Keys are compared with the previous list only, not with each other: two events of one
    // list with the same key are both fresh.
    QList<MarluneEvent> fresh;
    for (const MarluneEvent& event : events)
        if (isFresh(event, previous, isFirstListOfTask))
            fresh.append(event);
    if (fresh.isEmpty())
        return;
    // Oldest first, so the newest notification comes last; equal times keep the list's order.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const MarluneEvent& a, const MarluneEvent& b) { return a.timestamp < b.timestamp; });
    for (const MarluneEvent& event : std::as_const(fresh))
        m_notificationService.notify(event, notificationWebhookName(event.webhookId));
}

bool AppState::isFresh(const MarluneEvent& event, const PreviousEvents& previous, bool isFirstListOfTask)
{
    if (previous.keys.contains(comparableEventKey(event)))
        return false;
    if (isFirstListOfTask) {
        // Nothing to compare with at start-up, after Disconnect, or after an empty list.
        return previous.webhookIds && previous.count > 0 && event.timestamp > previous.newest &&
               previous.webhookIds->contains(normalFormC(event.webhookId));
    }
    return previous.count < kEventsLimit || event.timestamp > previous.oldest;
}

std::optional<QString> AppState::notificationWebhookName(const QString& webhookId) const
{
    std::optional<QString> name;
    for (const UserWebhook& webhook : m_webhooks) {
        if (foundation::textEqual(webhook.webhookId, webhookId)) {
            name = webhook.name;
            break;
        }
    }
    if (!name) {
        for (const SharedWebhook& webhook : m_sharedWebhooks) {
            if (foundation::textEqual(webhook.webhookId, webhookId)) {
                name = webhook.webhookName;
                break;
            }
        }
    }
    if (name && *name == QLatin1String("Standard"))
        return QStringLiteral("Default");
    return name;
}
