#pragma once

#include "firebase/firestore/grpc/ExponentialBackoff.h"
#include "firebase/firestore/grpc/TokenProvider.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace firebase::firestore {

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
    ExponentialBackoff::Policy backoff;
    // How soon gRPC tries a broken connection again; nothing leaves gRPC's own default.
    std::optional<std::chrono::milliseconds> connectionBackoff;

    // The production database of `projectId`, or the emulator that FIRESTORE_EMULATOR_HOST
    // ("host:port") names.
    static GrpcBackendOptions fromEnvironment(QString projectId, TokenProvider tokenProvider);
    // A local emulator (plain text) at host:port.
    static GrpcBackendOptions emulator(QString projectId, QString host);
};

} // namespace firebase::firestore
