#pragma once

#include "firebase/firestore/grpc/TokenProvider.h"
#include "foundation/Clock.h"
#include "foundation/ExponentialBackoff.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace firebase::firestore {

using foundation::ExponentialBackoff;

// Where and how the network backend reaches the database.
struct GrpcBackendOptions {
    static constexpr const char* kProductionHost = "firestore.googleapis.com:443";

    QString projectId;
    QString databaseId = QStringLiteral("(default)");
    // host:port of the server.
    QString host = QString::fromLatin1(kProductionHost);
    // TLS with the system's roots (or `rootCertificates`), and the user's ID token from
    // `tokenProvider`. Without TLS the server is a local emulator: every call carries
    // "Bearer owner" and the user's token never leaves the machine in the clear.
    bool useTls = true;
    QByteArray rootCertificates; // PEM; empty: the system's roots
    TokenProvider tokenProvider; // none: no authorization header over TLS
    // The waits before a listener opens its stream again.
    ExponentialBackoff::Policy backoff;
    // What the listeners' waits (the backoff, the answer timeout) run on; it outlives the backend.
    foundation::Clock* clock = &foundation::Clock::system();
    // How soon gRPC tries a broken connection again; nothing leaves gRPC's own default.
    std::optional<std::chrono::milliseconds> connectionBackoff;
    // HTTP/2 keepalive: a ping after this long without a frame from the server, and a connection
    // whose ping has no answer within the timeout counts as dead (its streams end UNAVAILABLE).
    // Google's front ends accept a ping every 30 s.
    std::chrono::milliseconds keepaliveTime{30000};
    std::chrono::milliseconds keepaliveTimeout{10000};
    // A stream that has heard nothing from the server this long after it opened counts as dead:
    // the server took the call and hangs, or the connection never came up.
    std::chrono::milliseconds answerTimeout{15000};

    // The production database of `projectId`, or the emulator that FIRESTORE_EMULATOR_HOST
    // ("host:port") names.
    static GrpcBackendOptions fromEnvironment(QString projectId, TokenProvider tokenProvider);
    // A local emulator (plain text) at host:port.
    static GrpcBackendOptions emulator(QString projectId, QString host);
};

} // namespace firebase::firestore
