#pragma once

#include "records/MarluneEvent.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace notifications {
class UserNotificationCenter;
}

// Permission for and posting of the desktop notifications of new events. Main thread only.
class NotificationService {
public:
    // Takes the current notification center.
    NotificationService();
    ~NotificationService();

    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Where permission is asked and notifications are added.
    const std::shared_ptr<notifications::UserNotificationCenter>& center() const { return m_center; }
    bool didRequestAuthorization() const { return m_didRequestAuthorization; }

    // Asks once for permission to post alerts with sound and badge and returns when the answer
    // has come; at once when it has asked before. The answer itself is not looked at.
    QCoro::Task<void> requestAuthorizationIfNeeded();

    // Posts one notification for the event, titled with the webhook's name when there is one.
    // Posts whatever the permission; the outcome is not looked at.
    void notify(const MarluneEvent& event, const std::optional<QString>& webhookName);

    // The identity of an event from one list to the next: its id when present and not empty,
    // else webhookId, type, whole seconds since 1970 (truncated toward zero) and title, joined
    // by "-".
    static QString eventKey(const MarluneEvent& event);
    // "[name] title", "[name] New Event", the title alone, or "New Marlune Event".
    static QString notificationTitle(const MarluneEvent& event, const std::optional<QString>& webhookName);

private:
    std::shared_ptr<notifications::UserNotificationCenter> m_center;
    bool m_didRequestAuthorization = false;
};
