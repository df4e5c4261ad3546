#include "notifications/NotificationSound.h"

namespace notifications {

// The sound theme's name for a newly arrived instant message.
NotificationSound NotificationSound::defaultSound()
{
    return NotificationSound(QStringLiteral("message-new-instant"));
}

} // namespace notifications
