#pragma once

#include "notifications/NotificationSound.h"

#include <QMap>
#include <QString>

#include <optional>

namespace notifications {

// What a notification shows. Title and body are plain text: they are shown exactly as given.
struct NotificationContent {
    QString title;
    QString body;
    std::optional<NotificationSound> sound; // absent: silent
    QMap<QString, QString> userInfo;        // travels with the notification, is not shown
};

} // namespace notifications
