/*
 * Asks the notification center for permission once and posts one notification per event, keeping
 * the center taken at construction for the service's whole life. Each request is identified by
 * "marlune.event." followed by the event key. The title depends on whether a webhook name is
 * given. The userInfo carries the event's webhookId and raw type.
 */
#include "services/NotificationService.h"

#include "notifications/NotificationRequest.h"
#include "notifications/UserNotificationCenter.h"

using notifications::AuthorizationOption;
using notifications::NotificationContent;
using notifications::NotificationRequest;
using notifications::NotificationSound;
using notifications::UserNotificationCenter;

NotificationService::NotificationService() : m_center(UserNotificationCenter::current()) {}

NotificationService::~NotificationService() = default;

QCoro::Task<void> NotificationService::requestAuthorizationIfNeeded()
{
    if (m_didRequestAuthorization)
        co_return;
    // The flag is set before the wait, so a second call made while the first is still waiting
    // returns at once. The flag stays set even if the request fails.
    m_didRequestAuthorization = true;
    // The service is not touched after the wait; the center is kept alive by this copy.
    const std::shared_ptr<UserNotificationCenter> center = m_center;
    co_await center->requestAuthorization(AuthorizationOption::alert | AuthorizationOption::sound |
                                          AuthorizationOption::badge);
}

void NotificationService::notify(const MarluneEvent& event, const std::optional<QString>& webhookName)
{
    NotificationContent content;
    content.title = notificationTitle(event, webhookName);
    content.body = event.body;
    content.sound = NotificationSound::defaultSound();
    content.userInfo.insert(QStringLiteral("webhookId"), event.webhookId);
    content.userInfo.insert(QStringLiteral("type"), rawValue(event.type));
    m_center->add(NotificationRequest(QStringLiteral("marlune.event.") + eventKey(event), std::move(content)));
}

QString NotificationService::eventKey(const MarluneEvent& event)
{
    if (event.id && !event.id->isEmpty())
        return *event.id;
    // The timestamp holds whole seconds rounded down and the nanoseconds after them; before
    // 1970 a fraction makes the rounded-down value one less than the truncated one.
    qint64 seconds = event.timestamp.seconds();
    // For example, seconds -1 with nanoseconds 500000000 stands for -0.5 s. It becomes 0, so the
    // key reads "hook-type-0-Title", as with +0.5 s.
    if (seconds < 0 && event.timestamp.nanoseconds() > 0)
        seconds += 1;
    return event.webhookId + QLatin1Char('-') + rawValue(event.type) + QLatin1Char('-') + QString::number(seconds) +
           QLatin1Char('-') + event.title;
}

QString NotificationService::notificationTitle(const MarluneEvent& event, const std::optional<QString>& webhookName)
{
    if (webhookName) {
        // With a name "Door" and an empty title this gives "[Door] New Event". Without a name, an
        // empty title gives "New Marlune Event".
        const QString title = event.title.isEmpty() ? QStringLiteral("New Event") : event.title;
        return QLatin1Char('[') + *webhookName + QStringLiteral("] ") + title;
    }
    return event.title.isEmpty() ? QStringLiteral("New Marlune Event") : event.title;
}
