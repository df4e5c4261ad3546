/*
 * Start brings up the scripted account service, then configures the default app with a fresh
 * project identifier; the destructor signs out any user and deletes the default app, so the next
 * environment configures from scratch.
 */
#include "support/SignedInEnvironment.h"

#include "firebase/auth/Auth.h"

#include <QUuid>

namespace testsupport {

SignedInEnvironment::SignedInEnvironment() = default;

SignedInEnvironment::~SignedInEnvironment()
{
    if (firebase::auth::Auth* auth = firebase::auth::Auth::auth())
        auth->signOut();
    firebase::App::deleteDefaultApp();
}

bool SignedInEnvironment::start()
{
    if (!m_accounts.start())
        return false;
    m_options.apiKey = QStringLiteral("test-key");
    // A random UUID gives each environment its own project identifier.
    m_options.projectId = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128);
    firebase::App::configure(m_options);
    return true;
}

} // namespace testsupport
