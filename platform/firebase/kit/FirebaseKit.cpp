/*
 * Sets up the default app, then the default database, with a gRPC backend whose options come from
 * the environment and the app's ID-token provider.
 */
#include "firebase/kit/FirebaseKit.h"

#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/grpc/GrpcBackend.h"

#include <memory>

namespace firebase {

void configureKit()
{
    if (!App::configure())
        return;
    const auto& projectId = App::defaultApp()->options().projectId;
    // An absent or empty project identifier leaves the database unconfigured.
    if (!projectId || projectId->isEmpty())
        return;
    auto options = firestore::GrpcBackendOptions::fromEnvironment(*projectId, auth::Auth::defaultAppIdTokenProvider());
    firestore::Firestore::configure(*projectId, std::make_shared<firestore::GrpcBackend>(std::move(options)));
}

} // namespace firebase
