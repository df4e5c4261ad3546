#include "AppState.h"

#include "foundation/UserDefaults.h"
#include "support/PrivateNotificationServer.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using firebase::firestore::Timestamp;

// Reaches the events update, which only the events task calls in the application.
class AppStateTestAccess {
public:
    static void applyEventsUpdate(AppState& state, const QList<MarluneEvent>& events)
    {
        state.applyEventsUpdate(events);
    }
};

namespace {

MarluneEvent event(const QString& id, const QString& title, std::int64_t seconds,
                   const QString& webhookId = QStringLiteral("w-none"))
{
    MarluneEvent e;
    e.id = id;
    e.type = EventType::push;
    e.title = title;
    e.body = QStringLiteral("body of ") + title;
    e.timestamp = Timestamp::fromValidParts(seconds, 0);
    e.webhookId = webhookId;
    return e;
}

UserWebhook ownWebhook(const QString& webhookId, const QString& name)
{
    UserWebhook w;
    w.id = QStringLiteral("doc-") + webhookId;
    w.webhookId = webhookId;
    w.name = name;
    return w;
}

SharedWebhook sharedWebhook(const QString& webhookId, const QString& name)
{
    SharedWebhook w;
    w.id = QStringLiteral("access-") + webhookId;
    w.webhookId = webhookId;
    w.webhookName = name;
    return w;
}

class NewEventNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(defaults.isValid());
        foundation::UserDefaults::setStandardDirectory(defaults.path());
        ASSERT_TRUE(notificationServer.start());
        state = std::make_unique<AppState>();
    }
    void TearDown() override
    {
        state.reset();
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    void update(const QList<MarluneEvent>& events) { AppStateTestAccess::applyEventsUpdate(*state, events); }

    // The titles of the notifications posted since the last call. A marker notification added
    // after them arrives after them, so once it is there nothing else is on its way.
    QStringList postedTitles()
    {
        const QString marker = QStringLiteral("marker %1").arg(++markers);
        state->notificationService().notify(event(marker, marker, 0), std::nullopt);
        EXPECT_TRUE(notificationServer.waitForSummary(marker));
        QStringList titles;
        const auto& calls = notificationServer.server().notifyCalls();
        for (qsizetype i = seen; i < calls.size() && calls[i].summary != marker; ++i)
            titles.append(calls[i].summary);
        seen = calls.size();
        return titles;
    }

    QTemporaryDir defaults;
    testsupport::PrivateNotificationServer notificationServer;
    std::unique_ptr<AppState> state;
    int markers = 0;
    qsizetype seen = 0;
};

QList<MarluneEvent> fiftyEvents()
{
    QList<MarluneEvent> events;
    for (int i = 50; i > 0; --i)
        events.append(event(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i), 1000 + i));
    return events;
}

} // namespace

TEST_F(NewEventNotificationTest, FirstListIsShownButNotNotified)
{
    QSignalSpy eventsChanged(state.get(), &AppState::eventsChanged);
    const QList<MarluneEvent> events = fiftyEvents();
    update(events);
    EXPECT_EQ(state->events(), events);
    EXPECT_EQ(eventsChanged.count(), 1);
    EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
    EXPECT_EQ(postedTitles(), QStringList());
}

// What a new events task does: the flag goes back to false, and its first list is not notified
// however new its events are.
TEST_F(NewEventNotificationTest, FirstListAfterTheFlagIsResetIsNotNotified)
{
    update({event(QStringLiteral("a"), QStringLiteral("A"), 1)});
    state->setHasReceivedInitialEventSnapshot(false);
    update({event(QStringLiteral("b"), QStringLiteral("B"), 2), event(QStringLiteral("a"), QStringLiteral("A"), 1)});
    EXPECT_TRUE(state->hasReceivedInitialEventSnapshot());
    EXPECT_EQ(postedTitles(), QStringList());

    update({event(QStringLiteral("c"), QStringLiteral("C"), 3), event(QStringLiteral("b"), QStringLiteral("B"), 2)});
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("C")});
}

TEST_F(NewEventNotificationTest, EqualListPostsNothingAndTellsNoObserver)
{
    update(fiftyEvents());
    QSignalSpy eventsChanged(state.get(), &AppState::eventsChanged);
    update(fiftyEvents());
    EXPECT_EQ(eventsChanged.count(), 0);
    EXPECT_EQ(postedTitles(), QStringList());
}

// Keys are texts: an id written with a combining accent is the same key as the precomposed one.
TEST_F(NewEventNotificationTest, CanonicallyEquivalentKeyIsNotFresh)
{
    update({event(QStringLiteral("caf\u00e9"), QStringLiteral("Coffee"), 1)});
    update({event(QStringLiteral("cafe\u0301"), QStringLiteral("Coffee"), 1)});
    EXPECT_EQ(postedTitles(), QStringList());
}

// The list is newest first; the notifications go out oldest first, and events of one time keep
// their order in the list (enough of them that an unstable sort would reorder them).
TEST_F(NewEventNotificationTest, FreshEventsArePostedOldestFirstKeepingListOrderOnEqualTimes)
{
    const MarluneEvent old = event(QStringLiteral("old"), QStringLiteral("old"), 10);
    update({old});

    QList<MarluneEvent> events;
    QStringList expected[3];
    for (int i = 0; i < 24; ++i) {
        const int age = i % 3; // 0 newest
        const QString name = QStringLiteral("e%1").arg(i);
        events.append(event(name, name, 100 - age));
        expected[2 - age].append(name);
    }
    events.append(old);
    update(events);

    EXPECT_EQ(state->events(), events);
    EXPECT_EQ(postedTitles(), expected[0] + expected[1] + expected[2]);
}

TEST_F(NewEventNotificationTest, OlderEventBackInTheListIsFresh)
{
    const MarluneEvent newer = event(QStringLiteral("n"), QStringLiteral("newer"), 20);
    const MarluneEvent older = event(QStringLiteral("o"), QStringLiteral("older"), 10);
    update({newer});
    update({older});
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("older")});
}

// Fresh means not in the previous list; two events of one list with the same key are both
// posted, under the same identifier, and neither is fresh in the next list.
TEST_F(NewEventNotificationTest, TwoFreshEventsWithOneKeyAreBothPosted)
{
    update({});
    MarluneEvent first = event(QString(), QStringLiteral("Hi"), 90, QStringLiteral("abc"));
    MarluneEvent second = first;
    second.id.reset();
    second.body = QStringLiteral("second body");
    update({first, second});
    EXPECT_EQ(postedTitles(), (QStringList{QStringLiteral("Hi"), QStringLiteral("Hi")}));
    const auto& calls = notificationServer.server().notifyCalls();
    EXPECT_EQ(calls[1].body, QStringLiteral("second body"));
    EXPECT_EQ(calls[1].replacesId, calls[0].answeredId);

    update({first, second, event(QStringLiteral("x"), QStringLiteral("X"), 80)});
    EXPECT_EQ(postedTitles(), QStringList{QStringLiteral("X")});
}

// Own webhooks before shared ones; "Standard", exactly, shows as "Default" for both; a webhook in
// neither list gives no name.
TEST_F(NewEventNotificationTest, TitlesNameTheEventsWebhook)
{
    state->setWebhooks({ownWebhook(QStringLiteral("w1"), QStringLiteral("Alarms")),
                        ownWebhook(QStringLiteral("w2"), QStringLiteral("Standard")),
                        ownWebhook(QStringLiteral("w4"), QStringLiteral("standard")),
                        ownWebhook(QStringLiteral("w1"), QStringLiteral("Second own"))});
    state->setSharedWebhooks({sharedWebhook(QStringLiteral("w1"), QStringLiteral("Shared alarms")),
                              sharedWebhook(QStringLiteral("w3"), QStringLiteral("Standard")),
                              sharedWebhook(QStringLiteral("w5"), QStringLiteral("Garden"))});
    update({});
    update({event(QStringLiteral("6"), QString(), 6, QStringLiteral("w9")),
            event(QStringLiteral("5"), QString(), 5, QStringLiteral("w5")),
            event(QStringLiteral("4"), QStringLiteral("four"), 4, QStringLiteral("w4")),
            event(QStringLiteral("3"), QStringLiteral("three"), 3, QStringLiteral("w3")),
            event(QStringLiteral("2"), QStringLiteral("two"), 2, QStringLiteral("w2")),
            event(QStringLiteral("1"), QStringLiteral("one"), 1, QStringLiteral("w1"))});
    EXPECT_EQ(postedTitles(), (QStringList{QStringLiteral("[Alarms] one"), QStringLiteral("[Default] two"),
                                           QStringLiteral("[Default] three"), QStringLiteral("[standard] four"),
                                           QStringLiteral("[Garden] New Event"), QStringLiteral("New Marlune Event")}));
}
