#include "notifications/NotificationRequest.h"

namespace notifications {

// Both parts are taken by value and moved into the members.
NotificationRequest::NotificationRequest(QString identifier, NotificationContent content)
    : m_identifier(std::move(identifier)), m_content(std::move(content))
{}

} // namespace notifications
