#pragma once

#include <QLoggingCategory>

// The logging categories, one per layer; every log line goes through one of them
// (qCWarning(foundation::lcFirestore) ...), none to standard output or through bare qWarning.
// Each is on from warnings up, as qWarning is; QT_LOGGING_RULES turns one up or down for a run
// ("marlune.firestore.debug=true", "marlune.*.warning=false").
//
// A log line never holds a token, a refresh token, an ID token or a pairing code: log the
// failure, not the request or the value that failed.
namespace foundation {

Q_DECLARE_LOGGING_CATEGORY(lcFirestore)     // "marlune.firestore": the database and its watch transport
Q_DECLARE_LOGGING_CATEGORY(lcAuth)          // "marlune.auth": sign-in, tokens, the secret store
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // "marlune.notifications": desktop notifications
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)        // "marlune.update": the update checker
Q_DECLARE_LOGGING_CATEGORY(lcApp)           // "marlune.app": start-up, settings, tasks, the windows

} // namespace foundation
