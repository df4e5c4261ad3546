#include "services/AuthService.h"

#include "firebase/auth/Auth.h"
#include "firebase/auth/AuthError.h"

#include <QPointer>

using firebase::auth::Auth;
using firebase::auth::AuthError;

QCoro::Task<QString> AuthService::ensureSignedIn()
{
    Auth* auth = Auth::auth();
    if (!auth)
        throw AuthError::notConfigured();
    QPointer<Auth> guard(auth);
    // A saved user counts as signed in, so wait until it has been read back.
    co_await auth->restore();
    if (!guard)
        throw AuthError::notConfigured();
    if (const firebase::auth::User* user = auth->currentUser())
        co_return user->uid();
    const firebase::auth::User* user = co_await auth->signInAnonymously();
    co_return user->uid();
}
