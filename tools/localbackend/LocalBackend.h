#pragma once

#include "localbackend/MemoryListenServer.h"
#include "localbackend/PairingFunction.h"

#include "firebase/firestore/memory/MemoryDatabase.h"

#include <QString>

#include <memory>

namespace localbackend {

// Everything the application needs from the cloud, on 127.0.0.1, apart from the Auth
// emulator: an in-memory database behind a Listen server, and the pairing function with one
// code for one user. Started, the database holds that user's webhook and one webhook another
// user shares with them, so the application has something to show once paired.
class LocalBackend {
public:
    struct Options {
        QString projectId = QStringLiteral("demo-marlune");
        QString functionsRegion = QStringLiteral("us-central1");
        QString pairingCode; // empty: six random digits
        QString userId = QStringLiteral("local-user");
        int listenPort = 0; // 0: a free one
        bool seed = true;
    };

    // The seeded webhooks.
    static constexpr const char* kOwnWebhookId = "local-standard";
    static constexpr const char* kSharedWebhookId = "local-shared";
    static constexpr const char* kSharingUserId = "local-friend";

    // One event to write. `shared`: an event of the shared webhook, owned by the sharing user
    // and authorized for the paired one; otherwise an event of the paired user's own webhook.
    struct Event {
        QString type = QStringLiteral("push");
        QString title;
        QString body;
        bool shared = false;
    };

    explicit LocalBackend(Options options);
    LocalBackend();
    ~LocalBackend();

    // Starts the Listen server and the pairing function and seeds the database; false when a
    // server does not start.
    bool start();

    const Options& options() const { return m_options; }
    const QString& pairingCode() const { return m_options.pairingCode; }
    const QString& userId() const { return m_options.userId; }
    QString firestoreHost() const { return m_listenServer.address(); }        // FIRESTORE_EMULATOR_HOST
    QString functionsHost() const { return m_pairingFunction.hostAndPort(); } // FIREBASE_FUNCTIONS_EMULATOR_HOST

    firebase::firestore::MemoryDatabase& database() { return m_database; }
    MemoryListenServer& listenServer() { return m_listenServer; }
    PairingFunction& pairingFunction() { return m_pairingFunction; }

    // Writes the seeded webhook documents ("webhooks/local-standard",
    // "webhookAccess/local-shared") again, created now.
    void seed();
    // Writes a new event document timed now; returns its path ("events/ID").
    QString writeEvent(const Event& event);

    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

private:
    Options m_options;
    firebase::firestore::MemoryDatabase m_database;
    MemoryListenServer m_listenServer;
    PairingFunction m_pairingFunction;
};

} // namespace localbackend
