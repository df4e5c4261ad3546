/*
 * Keeps one project's current user across runs and hands out that user's ID token. Construction
 * starts restore(), which reads the saved user through UserStore and asks an unreadable secret
 * store again with backoff. setCurrentUser bumps m_userGeneration, so a restore that is still
 * running leaves any newer user in place. Sign-ins go through IdentityToolkit, and persist then
 * saves the new user unless it is an anonymous account whose identifier differs from the saved
 * one. Token requests first await restore() so that a restored user is included; the callback
 * forms are queued onto the event loop before any work.
 */
#include "firebase/auth/Auth.h"

#include "firebase/app/App.h"
#include "firebase/auth/AuthError.h"
#include "firebase/auth/IdentityToolkit.h"
#include "firebase/auth/UserStore.h"

#include "foundation/RetryBackoff.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace firebase::auth {

namespace {
// A function-local static made on first call. QPointer turns null by itself when the Auth it
// points to is destroyed, so a deleted instance reads as absent.
QPointer<Auth>& defaultInstance()
{
    static QPointer<Auth> instance;
    return instance;
}

// A secret store that cannot be read at start (not running yet, locked at login) is asked again
// after 1 s, 2 s, 4 s ... 30 s, for up to three minutes, before the saved user is given up on for
// this run.
constexpr std::chrono::milliseconds kSecretStoreFirstWait{1000};
constexpr std::chrono::milliseconds kSecretStoreLongestWait{30000};
constexpr std::chrono::milliseconds kSecretStoreWait{3 * 60 * 1000};

} // namespace

Auth* Auth::auth()
{
    App* app = App::defaultApp();
    QPointer<Auth>& instance = defaultInstance();
    if (!app)
        return nullptr;
    // The serial tells a newly configured default app from the one this instance was made for. The
    // old instance is deleted on a later event-loop turn, and the slot is cleared at once so that
    // the next check makes a new one.
    if (instance && instance->m_appSerial != app->serial()) {
        instance->deleteLater();
        instance = nullptr;
    }
    if (!instance) {
        // Parented to the application object, so it lives until the application is torn down
        // unless it is replaced above.
        instance = new Auth(app->options(), QCoreApplication::instance());
        instance->m_appSerial = app->serial();
    }
    return instance;
}

Auth::Auth(FirebaseOptions options, QObject* parent, foundation::Clock& clock)
    : QObject(parent), m_options(std::move(options)), m_clock(clock)
{
    // The task starts here and is not awaited; a later restore() call joins it through
    // restoreFinished.
    restore();
}

Auth::~Auth() = default;

QString Auth::appKey() const
{
    // For example, project "demo" with API key "K" gives "demo:K", and a missing project ID gives
    // ":K". The same key names both the saved identifier and the secret-store entry.
    return m_options.projectId.value_or(QString()) + QLatin1Char(':') + m_options.apiKey;
}

QCoro::Task<void> Auth::restore()
{
    if (m_restoreState == RestoreState::Finished)
        co_return;
    // The object may be destroyed during any co_await below; self is null after that, and each
    // later step checks it before touching members.
    QPointer<Auth> self(this);
    // A second caller arriving while a read is running waits for the signal instead of starting a
    // second read.
    if (m_restoreState == RestoreState::Running) {
        co_await qCoro(this, &Auth::restoreFinished);
        co_return;
    }
    m_restoreState = RestoreState::Running;
    // Taken before the first await. Any setCurrentUser call meanwhile makes this differ from
    // m_userGeneration, which ends the wait and discards the loaded user.
    const quint64 generation = m_userGeneration;
    const QString key = appKey();
    UserStore::Loaded loaded = co_await UserStore::load(key);
    foundation::RetryBackoff backoff(kSecretStoreFirstWait, kSecretStoreLongestWait, m_clock);
    const foundation::Clock::TimePoint waitedSince = m_clock.now();
    // A sign-in meanwhile ends the wait: nobody is replaced by a late restore.
    while (self && loaded.isUnreadable && generation == m_userGeneration &&
           m_clock.now() - waitedSince < kSecretStoreWait) {
        co_await backoff.wait(foundation::RetryBackoff::Wake::AfterDelay);
        // Checked again after the delay, because the object or the current user may have changed
        // during it.
        if (self && generation == m_userGeneration)
            loaded = co_await UserStore::load(key);
    }
    if (!self)
        co_return;
    if (loaded.isUnreadable && generation == m_userGeneration)
        qCWarning(foundation::lcAuth, "The secret store could not be read; the saved sign-in is not used in this run.");
    if (loaded.user && generation == m_userGeneration)
        setCurrentUser(new User(m_options.apiKey, loaded.user->uid, loaded.user->refreshToken, this));
    // Finished is set even when the store stayed unreadable or a sign-in ended the wait, so later
    // calls return at once.
    m_restoreState = RestoreState::Finished;
    emit restoreFinished();
}

void Auth::setCurrentUser(User* user)
{
    // Bumped on every change, sign-out included, so that a restore in flight stands down.
    ++m_userGeneration;
    // Deferred deletion, because this can run from inside one of the old user's own signals
    // (invalidated leads here through signOut).
    if (m_currentUser)
        m_currentUser->deleteLater();
    m_currentUser = user;
    if (!user)
        return;
    connect(user, &User::refreshTokenChanged, this, [this, user] { persist(user); });
    connect(user, &User::invalidated, this, [this, user] {
        // Only the current user signs out; a late invalidation from a user who was already
        // replaced changes nothing.
        if (m_currentUser == user)
            signOut();
    });
}

QCoro::Task<void> Auth::persist(QPointer<User> user)
{
    // Skipped for a user who has been replaced and for the session-only anonymous account.
    if (!user || user != m_currentUser || user == m_sessionOnlyUser)
        co_return;
    // The saved identifier changes only once the new refresh token has been stored.
    const QString key = appKey();
    // Copied before the await, so the save uses these values even if the user changes or goes away
    // meanwhile.
    const QString uid = user->uid();
    const QString refreshToken = user->refreshToken();
    co_await UserStore::save(key, uid, refreshToken);
}

QCoro::Task<User*> Auth::signIn(QString method, QString customToken)
{
    QPointer<Auth> self(this);
    const QString apiKey = m_options.apiKey;
    IdentityToolkit::Tokens tokens;
    // Any method string other than "signUp" takes the custom-token path.
    if (method == QLatin1String("signUp"))
        tokens = co_await IdentityToolkit::signUpAnonymously(apiKey);
    else
        tokens = co_await IdentityToolkit::signInWithCustomToken(apiKey, customToken);
    // If the Auth was destroyed during the request, the tokens are dropped and the call fails with
    // notConfigured.
    if (!self)
        throw AuthError::notConfigured();
    auto* user = new User(m_options.apiKey, tokens.uid, tokens.refreshToken, this);
    // The sign-in reply already carries an ID token, so the first getIDToken call needs no
    // refresh.
    user->setIdToken(tokens.idToken, tokens.expiresInSeconds);
    // Set before persist runs, because persist only saves the user that is current.
    setCurrentUser(user);
    // An anonymous account never takes the place of a saved user of another identifier (one
    // whose secret could not be read, say): it lives for this run only. Signing in with a
    // custom token is meant to replace it.
    const std::optional<QString> saved = UserStore::savedUid(appKey());
    if (method == QLatin1String("signUp") && saved && !saved->isEmpty() && *saved != user->uid())
        m_sessionOnlyUser = user;
    else
        persist(user);
    co_return user;
}

QCoro::Task<User*> Auth::signInAnonymously()
{
    return signIn(QStringLiteral("signUp"), QString());
}

QCoro::Task<User*> Auth::signInWithCustomToken(QString customToken)
{
    return signIn(QStringLiteral("signInWithCustomToken"), customToken);
}

void Auth::signOut()
{
    setCurrentUser(nullptr);
    // UserStore removes the saved identifier first, so a later load finds nothing even before the
    // secret-store delete has finished.
    UserStore::clear(appKey());
}

QCoro::Task<std::optional<QString>> Auth::idToken(bool forceRefresh)
{
    QPointer<Auth> self(this);
    // Waiting for the restore means that a token request made at start sees the saved user rather
    // than nobody.
    co_await restore();
    if (!self || !m_currentUser)
        co_return std::nullopt;
    co_return co_await m_currentUser->getIDToken(forceRefresh);
}

void Auth::fetchIdToken(bool forceRefresh, IdTokenCallback done)
{
    // Queued onto this object's thread. Qt drops the queued call if the object is destroyed first,
    // which is why done may never run.
    QMetaObject::invokeMethod(
        this, [this, forceRefresh, done = std::move(done)]() mutable { deliverIdToken(forceRefresh, std::move(done)); },
        Qt::QueuedConnection);
}

Auth::IdTokenProvider Auth::defaultAppIdTokenProvider()
{
    return [](bool forceRefresh, IdTokenCallback done) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [forceRefresh, done = std::move(done)]() mutable {
                // The default instance is looked up when the queued call runs, not when the
                // provider is made, so a replaced default app is followed.
                if (Auth* auth = Auth::auth())
                    auth->deliverIdToken(forceRefresh, std::move(done));
                else
                    done(std::nullopt, std::nullopt);
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<void> Auth::deliverIdToken(bool forceRefresh, IdTokenCallback done)
{
    // Only foundation::Error is turned into a callback error; other exception types are not caught
    // here.
    try {
        const std::optional<QString> token = co_await idToken(forceRefresh);
        done(token, std::nullopt);
    } catch (const foundation::Error& error) {
        done(std::nullopt, error);
    }
}

} // namespace firebase::auth
