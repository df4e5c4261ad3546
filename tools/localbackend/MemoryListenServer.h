#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace firebase::firestore {
class MemoryDatabase;
}

namespace grpc {
class Server;
}

namespace localbackend {

class ListenService;

// The database's Listen service on 127.0.0.1, answering from a MemoryDatabase: the server side
// of the watch protocol that the network backend of listeners speaks. Each query target gets
// its whole current result (ADD, the documents, CURRENT with a resume token, then a global
// consistent point with a read time) and, after every change of the database that touches it,
// what changed followed by a new consistent point. A stream that comes back with a resume token
// is told to reset and gets the whole result again.
//
// Every call must carry "authorization: Bearer owner", as calls to a local emulator do; others
// end with UNAUTHENTICATED. Calls for a database other than the configured one end with
// INVALID_ARGUMENT, and a target whose query the database cannot run is removed with the cause.
class MemoryListenServer {
public:
    struct Options {
        QString projectId = QStringLiteral("demo-marlune");
        QString databaseId = QStringLiteral("(default)");
        int port = 0; // 0: a free one
    };

    // `database` must outlive the server.
    MemoryListenServer(firebase::firestore::MemoryDatabase& database, Options options);
    explicit MemoryListenServer(firebase::firestore::MemoryDatabase& database);
    ~MemoryListenServer();

    // Listens on 127.0.0.1 (the configured port, or a free one; after stop() the same port
    // again); false when that fails.
    bool start();
    // Ends every open stream and stops listening.
    void stop();
    int port() const { return m_port; }
    QString address() const; // "127.0.0.1:PORT", for FIRESTORE_EMULATOR_HOST

    // Streams opened since start, and query targets listened to right now (across streams).
    int openedStreamCount() const;
    int activeTargetCount() const;

    MemoryListenServer(const MemoryListenServer&) = delete;
    MemoryListenServer& operator=(const MemoryListenServer&) = delete;

    struct Shared;

private:
    firebase::firestore::MemoryDatabase& m_database;
    Options m_options;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<ListenService> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::uint64_t m_observer = 0;
    int m_port = 0;
};

} // namespace localbackend
