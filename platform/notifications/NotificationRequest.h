#pragma once

#include "notifications/NotificationContent.h"

#include <QString>

namespace notifications {

// A notification to show at once, under an identifier: a later request with the same
// identifier replaces the notification of the earlier one.
class NotificationRequest {
public:
    NotificationRequest(QString identifier, NotificationContent content);

    const QString& identifier() const { return m_identifier; }
    const NotificationContent& content() const { return m_content; }

private:
    QString m_identifier;
    NotificationContent m_content;
};

} // namespace notifications
