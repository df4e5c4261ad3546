/*
 * Checks NotificationService in two layers. Parameterized tables pin down the pure helpers
 * eventKey and notificationTitle. Fixture cases call notify and requestAuthorizationIfNeeded
 * against a PrivateNotificationServer that records every call it receives. The key table fixes a
 * rule: a non-empty event id is the key as it stands, while an empty or absent id gives webhookId,
 * type name, whole seconds and title joined by dashes. Each fixture case must start the server
 * before making the service, then wait until the server has recorded the expected calls before
 * reading them.
 */
#include "services/NotificationService.h"

#include "support/PrivateNotificationServer.h"
#include "support/QtPrinters.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using firebase::firestore::Timestamp;
using testsupport::PrivateNotificationServer;

namespace {

// Builds an event whose body is always "body" and whose webhookId defaults to "abc", so every
// fallback key in the table below starts with "abc-" unless a case passes its own webhook id.
MarluneEvent event(std::optional<QString> id, EventType type, const QString& title, Timestamp timestamp,
                   const QString& webhookId = QStringLiteral("abc"))
{
    MarluneEvent e;
    e.id = std::move(id);
    e.type = type;
    e.title = title;
    e.body = QStringLiteral("body");
    e.timestamp = timestamp;
    e.webhookId = webhookId;
    return e;
}

struct KeyCase {
    const char* name;
    MarluneEvent event;
    QString key;
};

class EventKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EventKeyTest, Key)
{
    EXPECT_EQ(NotificationService::eventKey(GetParam().event), GetParam().key);
}

// This is 90 seconds plus 0.9 s. The keys below show "90", so the fraction is dropped rather than
// rounded up to 91.
const Timestamp k90_9 = Timestamp::fromValidParts(90, 900000000);

// Each case name becomes the test's suffix through the lambda at the end. Worked values: -2 s plus
// 0.5 s is -1.5 s and gives "-1"; -1 s plus 1 ns is just under zero and gives "0"; exactly -2 s
// stays "-2". Seconds are therefore truncated toward zero, not floored. The last case shows that
// dashes inside the webhook id are kept as they are, and that an empty title leaves the key ending
// in a dash.
INSTANTIATE_TEST_SUITE_P(
    NotificationService, EventKeyTest,
    ::testing::Values(
        KeyCase{"PresentId", event(QStringLiteral("doc-1"), EventType::push, QStringLiteral("Hi"), k90_9),
                QStringLiteral("doc-1")},
        KeyCase{"EmptyId", event(QString(), EventType::push, QStringLiteral("Hi"), k90_9),
                QStringLiteral("abc-push-90-Hi")},
        KeyCase{"AbsentId", event(std::nullopt, EventType::push, QStringLiteral("Hi"), k90_9),
                QStringLiteral("abc-push-90-Hi")},
        KeyCase{"BeforeEpochTruncatesTowardZero",
                event(std::nullopt, EventType::feed, QStringLiteral("Hi"), Timestamp::fromValidParts(-2, 500000000)),
                QStringLiteral("abc-feed--1-Hi")},
        KeyCase{"JustBeforeEpochIsZero",
                event(std::nullopt, EventType::widget, QStringLiteral("Hi"), Timestamp::fromValidParts(-1, 1)),
                QStringLiteral("abc-widget-0-Hi")},
        KeyCase{"WholeSecondsBeforeEpoch",
                event(std::nullopt, EventType::unknown, QStringLiteral("Hi"), Timestamp::fromValidParts(-2, 0)),
                QStringLiteral("abc-unknown--2-Hi")},
        KeyCase{"EmptyTitleAndDashes",
                event(std::nullopt, EventType::push, QString(), Timestamp::fromValidParts(1700000000, 0),
                      QStringLiteral("a-b")),
                QStringLiteral("a-b-push-1700000000-")}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct TitleCase {
    const char* name;
    std::optional<QString> webhookName;
    QString eventTitle;
    QString title;
};

class NotificationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(NotificationTitleTest, Title)
{
    // The id "x" and a zero timestamp are fixed because, per the table, the title depends only on
    // the event title and the webhook name.
    const MarluneEvent e = event(QStringLiteral("x"), EventType::push, GetParam().eventTitle, Timestamp());
    EXPECT_EQ(NotificationService::notificationTitle(e, GetParam().webhookName), GetParam().title);
}

// The rows fix the rule. A present name, even an empty one, puts "[name] " before the event title,
// or before "New Event" when the title is empty. Without a name the event title stands alone, or
// is "New Marlune Event" when empty. A title made of spaces counts as non-empty.
INSTANTIATE_TEST_SUITE_P(
    NotificationService, NotificationTitleTest,
    ::testing::Values(
        TitleCase{"NameAndTitle", QStringLiteral("Home"), QStringLiteral("Door"), QStringLiteral("[Home] Door")},
        TitleCase{"NameWithoutTitle", QStringLiteral("Home"), QString(), QStringLiteral("[Home] New Event")},
        TitleCase{"TitleWithoutName", std::nullopt, QStringLiteral("Door"), QStringLiteral("Door")},
        TitleCase{"NeitherNameNorTitle", std::nullopt, QString(), QStringLiteral("New Marlune Event")},
        TitleCase{"BlankTitleIsNotEmpty", std::nullopt, QStringLiteral("  "), QStringLiteral("  ")},
        TitleCase{"EmptyNameIsPresent", QString(), QString(), QStringLiteral("[] New Event")}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// Each test gets a fresh server and must call start itself, which lets one case start it with
// false.
class NotificationServiceTest : public ::testing::Test {
protected:
    PrivateNotificationServer fixture;
};

} // namespace

TEST_F(NotificationServiceTest, NotifyPostsTitleBodySoundAndUserInfo)
{
    ASSERT_TRUE(fixture.start());
    fixture.server().setCapabilities({QStringLiteral("body")});
    NotificationService service;
    MarluneEvent e = event(QStringLiteral("doc-1"), EventType::widget, QStringLiteral("Door"), k90_9);
    // A body with markup characters must reach the server byte for byte, as the assertion on
    // call.body checks.
    e.body = QStringLiteral("Front <door> & more");
    service.notify(e, QStringLiteral("Home"));

    // Waits until a notification with this summary arrives; only the first recorded call is
    // inspected after that.
    ASSERT_TRUE(fixture.waitForSummary(QStringLiteral("[Home] Door")));
    const auto& call = fixture.server().notifyCalls().first();
    EXPECT_EQ(call.body, QStringLiteral("Front <door> & more"));
    // The hints must match exactly, so any extra or missing hint fails. The event type travels as
    // its name, here "widget".
    const QVariantMap expectedHints{{QStringLiteral("desktop-entry"), QStringLiteral("app.marlune.Marlune")},
                                    {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                                    {QStringLiteral("x-marlune-webhookId"), QStringLiteral("abc")},
                                    {QStringLiteral("x-marlune-type"), QStringLiteral("widget")}};
    EXPECT_EQ(call.hints, expectedHints);
    EXPECT_EQ(call.appIcon, QStringLiteral("app.marlune.Marlune"));
}

// The notification's identifier is made of the event key: an event notified again replaces its
// notification, another event gets its own.
TEST_F(NotificationServiceTest, SameEventKeyReplacesTheNotification)
{
    ASSERT_TRUE(fixture.start());
    NotificationService service;
    const MarluneEvent first = event(std::nullopt, EventType::push, QStringLiteral("Hi"), k90_9);
    // sameKey clears its id to an empty string, so its key falls back to "abc-push-90-Hi", the
    // same as first. The id of other differs only by a "-x" suffix, so it is a different key.
    MarluneEvent sameKey = first;
    sameKey.id = QString();
    sameKey.body = QStringLiteral("changed");
    const MarluneEvent other = event(QStringLiteral("abc-push-90-Hi-x"), EventType::push, QStringLiteral("Hi"), k90_9);

    service.notify(first, std::nullopt);
    service.notify(sameKey, std::nullopt);
    service.notify(other, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.server().notifyCalls().size() == 3; }));
    const auto& calls = fixture.server().notifyCalls();
    EXPECT_EQ(calls[1].body, QStringLiteral("changed"));
    // The second call must replace the notification id the server answered for the first. The
    // third must pass 0, which asks for a new notification.
    EXPECT_EQ(calls[1].replacesId, calls[0].answeredId);
    EXPECT_EQ(calls[2].replacesId, 0u);
}

TEST_F(NotificationServiceTest, AuthorizationIsRequestedOnce)
{
    ASSERT_TRUE(fixture.start());
    NotificationService service;
    // Authorization counts as requested only once the coroutine finishes, and the server sees one
    // capability query; the second call must not query again.
    EXPECT_FALSE(service.didRequestAuthorization());
    QCoro::waitFor(service.requestAuthorizationIfNeeded());
    EXPECT_TRUE(service.didRequestAuthorization());
    EXPECT_EQ(fixture.server().capabilityRequests(), 1);

    QCoro::waitFor(service.requestAuthorizationIfNeeded());
    EXPECT_EQ(fixture.server().capabilityRequests(), 1);
}

TEST_F(NotificationServiceTest, WithoutAServerAuthorizationStillFinishesAndNotifyIsSilent)
{
    // With start(false) the case expects no server to answer. A notify made before authorization
    // must record nothing, and authorization must still complete and set its flag.
    ASSERT_TRUE(fixture.start(false));
    NotificationService service;
    service.notify(event(QStringLiteral("doc-1"), EventType::push, QStringLiteral("Hi"), k90_9), std::nullopt);
    QCoro::waitFor(service.requestAuthorizationIfNeeded());
    EXPECT_TRUE(service.didRequestAuthorization());
    EXPECT_TRUE(fixture.server().notifyCalls().isEmpty());
}
