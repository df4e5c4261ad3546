/*
 * Builds backend options, either from the environment or for a plain-text emulator.
 */
#include "firebase/firestore/grpc/GrpcBackendOptions.h"

#include <QtGlobal>

namespace firebase::firestore {

GrpcBackendOptions GrpcBackendOptions::fromEnvironment(QString projectId, TokenProvider tokenProvider)
{
    // A value of only whitespace counts as unset and selects production.
    const QString emulatorHost = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").trimmed();
    // The emulator's empty project id is replaced on the next line.
    GrpcBackendOptions options = emulatorHost.isEmpty() ? GrpcBackendOptions{} : emulator(QString(), emulatorHost);
    options.projectId = std::move(projectId);
    // Only the production path keeps the token provider; emulator options have useTls false and
    // get none.
    if (options.useTls)
        options.tokenProvider = std::move(tokenProvider);
    return options;
}

GrpcBackendOptions GrpcBackendOptions::emulator(QString projectId, QString host)
{
    GrpcBackendOptions options;
    options.projectId = std::move(projectId);
    options.host = std::move(host);
    options.useTls = false;
    return options;
}

} // namespace firebase::firestore
