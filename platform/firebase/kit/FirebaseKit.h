#pragma once

namespace firebase {

// Configures the kit once at start: the default app from the options file, then the default
// database of its project, served over gRPC (the emulator that FIRESTORE_EMULATOR_HOST names,
// else the production service over TLS) with the current user's ID token. Without an options
// file, or without a project identifier, there is no default app or no database, and the
// parts that need them report it when they are used.
void configureKit();

} // namespace firebase
