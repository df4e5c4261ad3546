#pragma once

#include "firebase/app/App.h"
#include "support/FakeAccountService.h"
#include "support/LocalHttpServer.h"

#include <QString>

namespace testsupport {

// A default app of a project of its own whose account service is scripted on a local server,
// so that start-up and pairing can sign in. Undone on destruction.
class SignedInEnvironment {
public:
    SignedInEnvironment();
    ~SignedInEnvironment();

    // Starts the account service and configures the default app; false when that fails.
    bool start();

    LocalHttpServer& server() { return m_server; }
    FakeAccountService& accounts() { return m_accounts; }
    const firebase::FirebaseOptions& options() const { return m_options; }

private:
    LocalHttpServer m_server;
    FakeAccountService m_accounts{m_server};
    firebase::FirebaseOptions m_options;
};

} // namespace testsupport
