#pragma once

#include "foundation/Error.h"

#include <QString>

#include <functional>
#include <optional>

namespace firebase::firestore {

// Hands a fetched ID token back: the token, or nothing when nobody is signed in, or the error
// that kept it from being fetched. Called once, on the main thread.
using TokenCompletion = std::function<void(std::optional<QString> token, std::optional<foundation::Error> error)>;

// Fetches the signed-in user's ID token for the database's calls. Called on the main thread;
// `forceRefresh` asks for a new token even when the cached one has not expired yet (the server
// has just refused the cached one). `done` may be called before the provider returns.
using TokenProvider = std::function<void(bool forceRefresh, TokenCompletion done)>;

} // namespace firebase::firestore
