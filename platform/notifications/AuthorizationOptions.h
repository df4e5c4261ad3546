#pragma once

#include <QFlags>

namespace notifications {

// What the application asks permission for.
enum class AuthorizationOption {
    alert = 0x1,
    sound = 0x2,
    badge = 0x4,
};
Q_DECLARE_FLAGS(AuthorizationOptions, AuthorizationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AuthorizationOptions)

} // namespace notifications
