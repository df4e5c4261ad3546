#include "foundation/Log.h"

namespace foundation {

// Defines the categories declared in the header; QtWarningMsg lets each one log warnings and above
// unless logging rules say otherwise.
Q_LOGGING_CATEGORY(lcFirestore, "marlune.firestore", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuth, "marlune.auth", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNotifications, "marlune.notifications", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdate, "marlune.update", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "marlune.app", QtWarningMsg)

} // namespace foundation
