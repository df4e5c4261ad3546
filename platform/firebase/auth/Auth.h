#pragma once

#include "firebase/app/FirebaseOptions.h"
#include "firebase/auth/User.h"
#include "foundation/Clock.h"
#include "foundation/Error.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace firebase::auth {

// The account service of one project: the current user, anonymous sign-in, sign-in with a
// custom token and the current user's ID token, over the account service's REST interface.
// The current user survives a restart (UserStore); an Auth reads the saved user back when it
// is made, and restore() waits for that. Main thread only, except fetchIdToken.
class Auth : public QObject {
    Q_OBJECT

public:
    // The ID-token callback of the database transport: a token, or no token and no error when
    // nobody is signed in, or an error.
    using IdTokenCallback = std::function<void(std::optional<QString> token, std::optional<foundation::Error> error)>;
    // The shape of the database transport's token provider.
    using IdTokenProvider = std::function<void(bool forceRefresh, IdTokenCallback done)>;

    // The account service of the default app, made on first use; null while there is no
    // default app. A default app configured anew gets a new one, which restores the saved user
    // as at a start.
    static Auth* auth();

    // The wait for a secret store that is not up yet runs on `clock`.
    explicit Auth(FirebaseOptions options, QObject* parent = nullptr,
                  foundation::Clock& clock = foundation::Clock::system());
    ~Auth() override;

    const FirebaseOptions& options() const { return m_options; }

    // The signed-in user, or null. Until restore() has finished, a saved user may still be on
    // its way from the secret store.
    User* currentUser() const { return m_currentUser; }
    // Returns once the saved user has been read back (at once after that). A secret store that
    // cannot be read is waited for, up to a few minutes, before it returns without the saved
    // user; a sign-in meanwhile ends the wait.
    QCoro::Task<void> restore();

    // Both replace the current user with the new one and return it. They throw AuthError for
    // what the service answered and foundation::NetworkError for a failed request. The new
    // user is saved, except an anonymous one while another user is saved: it is kept for this
    // run only, so that the saved user comes back at the next start.
    QCoro::Task<User*> signInAnonymously();
    QCoro::Task<User*> signInWithCustomToken(QString customToken);
    // Forgets the current user, here and in the saved state.
    void signOut();

    // The current user's ID token (restored user included), or none when nobody is signed in.
    QCoro::Task<std::optional<QString>> idToken(bool forceRefresh);
    // The same for callers without coroutines (the database transport's token provider).
    // Callable from any thread; `done` runs later on this object's thread, and not at all when
    // this object is gone by then.
    void fetchIdToken(bool forceRefresh, IdTokenCallback done);
    // A token provider for the default app's account service, whichever it is when asked:
    // callable from any thread; `done` runs on the main thread, with no token and no error
    // while there is no default app or nobody is signed in.
    static IdTokenProvider defaultAppIdTokenProvider();

signals:
    void restoreFinished();

private:
    std::uint64_t m_appSerial = 0; // the default app this instance belongs to
    enum class RestoreState { NotStarted, Running, Finished };

    QCoro::Task<User*> signIn(QString method, QString customToken);
    QCoro::Task<void> deliverIdToken(bool forceRefresh, IdTokenCallback done);
    QCoro::Task<void> persist(QPointer<User> user);
    void setCurrentUser(User* user);
    QString appKey() const;

    FirebaseOptions m_options;
    foundation::Clock& m_clock;
    QPointer<User> m_currentUser;
    QPointer<User> m_sessionOnlyUser; // signed in, never saved
    RestoreState m_restoreState = RestoreState::NotStarted;
    // Counts changes of the current user, so that a late restore replaces nobody.
    quint64 m_userGeneration = 0;
};

} // namespace firebase::auth
