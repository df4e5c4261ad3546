/*
 * Tests UserNotificationCenter over a private D-Bus against a recording notification server. add
 * turns a request into a Notify call whose arguments and hints are checked: app name and icon,
 * user info under the vendor prefix, texts with what D-Bus cannot carry replaced, and bodies
 * escaped only for servers that render markup. Further tests cover authorization with and without
 * a server, replacing by identifier in the order of adding, asking capabilities once, how many
 * server ids are kept, a restarted server, and the main-thread check. startServer starts the
 * fixture and takes UserNotificationCenter::current(); calls reads what the server recorded, and
 * waitForCalls spins the event loop until enough calls have arrived.
 */
#include "notifications/UserNotificationCenter.h"

#include "foundation/Bundle.h"
#include "notifications/NotificationHints.h"
#include "support/OffMainThread.h"
#include "support/PrivateNotificationServer.h"
#include "support/QtPrinters.h"

#include <QCoroTask>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

using notifications::AuthorizationOption;
using notifications::NotificationContent;
using notifications::NotificationRequest;
using notifications::NotificationSound;
using notifications::UserNotificationCenter;
using testsupport::PrivateNotificationServer;
using testsupport::RecordingNotificationServer;

namespace {

// All three options, used by every authorization request here.
const notifications::AuthorizationOptions kAllOptions =
    AuthorizationOption::alert | AuthorizationOption::sound | AuthorizationOption::badge;

// A request with a title and an optional body and nothing else, so no sound hint and no user info.
NotificationRequest request(const QString& identifier, const QString& title, const QString& body = QString())
{
    NotificationContent content;
    content.title = title;
    content.body = body;
    return NotificationRequest(identifier, content);
}

class UserNotificationCenterTest : public ::testing::Test {
protected:
    // With false the bus runs with no notification server, as
    // WithoutAServerAuthorizationFailsAndAServerThatComesLaterIsUsed needs.
    void startServer(bool withServer = true)
    {
        ASSERT_TRUE(fixture.start(withServer));
        center = UserNotificationCenter::current();
    }
    const QList<RecordingNotificationServer::NotifyCall>& calls() { return fixture.server().notifyCalls(); }
    bool waitForCalls(qsizetype count)
    {
        // qWaitFor returns false if the count is not reached within its default timeout, and the
        // callers assert on that.
        return QTest::qWaitFor([&] { return calls().size() >= count; });
    }

    PrivateNotificationServer fixture;
    std::shared_ptr<UserNotificationCenter> center;
};

} // namespace

TEST_F(UserNotificationCenterTest, AuthorizationIsGrantedWhenAServerAnswers)
{
    startServer();
    const auto answer = QCoro::waitFor(center->requestAuthorization(kAllOptions));
    EXPECT_TRUE(answer.granted);
    EXPECT_FALSE(answer.error.has_value());
}

// The first add has no server to reach and is lost. The same center must then find the server
// started afterwards without being made again.
TEST_F(UserNotificationCenterTest, WithoutAServerAuthorizationFailsAndAServerThatComesLaterIsUsed)
{
    startServer(false);
    center->add(request(QStringLiteral("a"), QStringLiteral("lost")));
    const auto answer = QCoro::waitFor(center->requestAuthorization(kAllOptions));
    EXPECT_FALSE(answer.granted);
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_FALSE(answer.error->localizedDescription().isEmpty());

    ASSERT_TRUE(fixture.server().start());
    center->add(request(QStringLiteral("b"), QStringLiteral("shown")));
    EXPECT_TRUE(fixture.waitForSummary(QStringLiteral("shown")));
}

// No bus listens at this address, so the connection fails. It is disconnected by name at the end
// so that it does not stay registered.
TEST(UserNotificationCenterWithoutBus, AuthorizationFailsAndAddingDoesNothing)
{
    UserNotificationCenter center(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    center.add(request(QStringLiteral("a"), QStringLiteral("lost")));
    const auto answer = QCoro::waitFor(center.requestAuthorization(kAllOptions));
    EXPECT_FALSE(answer.granted);
    EXPECT_TRUE(answer.error.has_value());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(UserNotificationCenterTest, NotifySendsTitleBodySoundAndUserInfo)
{
    startServer();
    NotificationContent content;
    content.title = QStringLiteral("[Default] Door opened");
    content.body = QStringLiteral("Front door");
    content.sound = NotificationSound::defaultSound();
    content.userInfo = {{QStringLiteral("webhookId"), QStringLiteral("abc")},
                        {QStringLiteral("type"), QStringLiteral("push")}};
    center->add(NotificationRequest(QStringLiteral("id-1"), content));

    ASSERT_TRUE(waitForCalls(1));
    const auto& call = calls().first();
    EXPECT_EQ(call.appName,
              foundation::Bundle::main().stringForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")));
    // 0 because no notification of this identifier was shown before.
    EXPECT_EQ(call.replacesId, 0u);
    // The application's icon and desktop entry, by the name the installation gives both.
    EXPECT_EQ(call.appIcon, QStringLiteral("app.marlune.Marlune"));
    EXPECT_EQ(call.summary, QStringLiteral("[Default] Door opened"));
    EXPECT_EQ(call.body, QStringLiteral("Front door"));
    EXPECT_EQ(call.actions, QStringList());
    // -1 leaves the expiry to the server, as the notification specification defines it.
    EXPECT_EQ(call.expireTimeout, -1);
    // The user info goes under the vendor prefix: it names no standard hint.
    const QVariantMap expectedHints{{QStringLiteral("desktop-entry"), QStringLiteral("app.marlune.Marlune")},
                                    {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
                                    {QStringLiteral("x-marlune-webhookId"), QStringLiteral("abc")},
                                    {QStringLiteral("x-marlune-type"), QStringLiteral("push")}};
    // The default sound becomes the sound-name hint "message-new-instant"; the user info keys
    // appear only with the "x-marlune-" prefix.
    EXPECT_EQ(call.hints, expectedHints);
}

// An installation whose prefix the icon theme does not search (/opt/...) still shows its icon:
// the notification names the installed file.
TEST_F(UserNotificationCenterTest, InstalledIconIsSentAsItsFile)
{
    // The resources directory is share/MarluneMac, and the icon sits beside it under
    // share/icons/hicolor, so the center finds it by going from the resources directory.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QDir share(prefix.filePath(QStringLiteral("share")));
    ASSERT_TRUE(share.mkpath(QStringLiteral("MarluneMac")));
    ASSERT_TRUE(share.mkpath(QStringLiteral("icons/hicolor/128x128/apps")));
    const QString icon = share.filePath(QStringLiteral("icons/hicolor/128x128/apps/app.marlune.Marlune.png"));
    QFile file(icon);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough: only its existence counts.
    file.close();
    qputenv("MARLUNE_RESOURCES_DIR", share.filePath(QStringLiteral("MarluneMac")).toUtf8());
    startServer();
    center->add(request(QStringLiteral("a"), QStringLiteral("with icon")));
    const bool arrived = waitForCalls(1);
    // Unset before the assert, so a failure does not leave the variable set for later tests.
    qunsetenv("MARLUNE_RESOURCES_DIR");
    ASSERT_TRUE(arrived);
    // The canonical path is expected, because the temporary directory may be reached through a
    // link.
    EXPECT_EQ(calls().first().appIcon, QUrl::fromLocalFile(QFileInfo(icon).canonicalFilePath()).toString());
}

TEST(NotificationHints, VendorPrefixIsTheIdentifiersVendor)
{
    foundation::Bundle& bundle = foundation::Bundle::main();
    const QVariantMap saved = bundle.infoDictionary();
    // The prefix is taken from the identifier's second segment, or from the whole identifier when
    // it has a single one, or from CFBundleName when there is none, always lowercased.
    const std::pair<QVariantMap, QString> cases[] = {
        {{{"CFBundleIdentifier", "org.example.Tool"}}, "x-example-"},
        {{{"CFBundleIdentifier", "Single"}}, "x-single-"},
        {{{"CFBundleName", "NamedOnly"}}, "x-namedonly-"},
    };
    for (const auto& [info, prefix] : cases) {
        bundle.setInfoDictionary(info);
        EXPECT_EQ(notifications::NotificationHints::vendorPrefix(), prefix) << info.firstKey().toStdString();
    }
    // The saved dictionary is restored, because Bundle::main is shared with the other tests.
    bundle.setInfoDictionary(saved);
}

TEST_F(UserNotificationCenterTest, NoSoundMeansNoSoundHint)
{
    startServer();
    center->add(request(QStringLiteral("a"), QStringLiteral("quiet")));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_FALSE(calls().first().hints.contains(QStringLiteral("sound-name")));
}

// Every text of a notification reaches the server whole: what a D-Bus string cannot hold (NUL,
// a half of a surrogate pair) becomes U+FFFD, and everything else arrives as it was.
TEST_F(UserNotificationCenterTest, TextsArriveWholeWithWhatDBusCannotCarryReplaced)
{
    // 0xD83D is a high surrogate half and 0xDE00 a low one; each alone is what D-Bus cannot carry.
    const QString replacement(QChar(0xFFFD));
    const QString nul(QChar(0));
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    struct Case {
        const char* name;
        QString text;
        QString sent;
    };
    const QList<Case> cases = {
        {"NUL in the middle", "nul" + nul + "after", "nul" + replacement + "after"},
        {"NUL at both ends", nul + "x" + nul, replacement + "x" + replacement},
        {"lone high surrogate", "a" + high + "b", "a" + replacement + "b"},
        {"lone low surrogate at the end", "a" + low, "a" + replacement},
        {"halves in the wrong order", low + high, replacement + replacement},
        {"a pair stays", high + low, high + low},
        {"non-characters", QString::fromUcs4(U"\uFDD0\uFFFE\uFFFF\U0010FFFF"),
         QString::fromUcs4(U"\uFDD0\uFFFE\uFFFF\U0010FFFF")},
        {"control characters", QString::fromUtf8("tab\tbell\adel\x7f"), QString::fromUtf8("tab\tbell\adel\x7f")},
    };
    startServer();
    // Without body-markup the body is not escaped, so the body can be compared to the title's
    // expected text.
    fixture.server().setCapabilities({QStringLiteral("body")});
    // All are added before any wait, and call i is matched with case i, which relies on the server
    // seeing them in the order of adding.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        NotificationContent content;
        content.title = cases[i].text;
        content.body = cases[i].text;
        content.userInfo = {{QStringLiteral("webhookId"), cases[i].text}};
        center->add(NotificationRequest(QString::number(i), content));
    }
    ASSERT_TRUE(waitForCalls(cases.size()));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& call = calls().at(i);
        EXPECT_EQ(call.summary, cases[i].sent);
        EXPECT_EQ(call.body, cases[i].sent);
        EXPECT_EQ(call.hints.value(QStringLiteral("x-marlune-webhookId")).toString(), cases[i].sent);
    }
}

struct BodyCase {
    const char* name;
    QStringList capabilities;
    QString body;
    QString sent;
};

class UserNotificationCenterBodyTest : public UserNotificationCenterTest,
                                       public ::testing::WithParamInterface<BodyCase> {};

// A server that renders markup gets the body escaped, so it shows exactly as written; one that
// shows plain text gets it as it is.
TEST_P(UserNotificationCenterBodyTest, BodyShowsAsWritten)
{
    // Capabilities are set before the first add, which is when the center asks for them.
    startServer();
    fixture.server().setCapabilities(GetParam().capabilities);
    center->add(request(QStringLiteral("a"), QStringLiteral("t"), GetParam().body));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls().first().body, GetParam().sent);
}

// Each case's name becomes the suffix of its test's name. "EntityEscaped" shows that an entity
// already written is escaped again, so it shows literally.
INSTANTIATE_TEST_SUITE_P(
    Markup, UserNotificationCenterBodyTest,
    ::testing::Values(
        BodyCase{"MarkupEscaped",
                 {QStringLiteral("body"), QStringLiteral("body-markup")},
                 QStringLiteral("Tom & \"Jerry\" <b>bold</b> <a href=\"x\">link</a>"),
                 QStringLiteral(
                     "Tom &amp; &quot;Jerry&quot; &lt;b&gt;bold&lt;/b&gt; &lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;")},
        BodyCase{"EntityEscaped",
                 {QStringLiteral("body"), QStringLiteral("body-markup")},
                 QStringLiteral("&amp; stays text"),
                 QStringLiteral("&amp;amp; stays text")},
        BodyCase{"PlainServer",
                 {QStringLiteral("body")},
                 QStringLiteral("Tom & \"Jerry\" <b>bold</b>"),
                 QStringLiteral("Tom & \"Jerry\" <b>bold</b>")},
        BodyCase{"NoCapabilities", {}, QStringLiteral("a < b"), QStringLiteral("a < b")}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

// "b" is new and replaces nothing; the second "a" replaces the id the server gave the first one,
// and the two ids differ.
TEST_F(UserNotificationCenterTest, RepeatedIdentifierReplacesItsNotification)
{
    startServer();
    center->add(request(QStringLiteral("a"), QStringLiteral("first")));
    ASSERT_TRUE(waitForCalls(1));
    center->add(request(QStringLiteral("b"), QStringLiteral("other")));
    center->add(request(QStringLiteral("a"), QStringLiteral("second")));
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(calls()[1].replacesId, 0u);
    EXPECT_EQ(calls()[2].summary, QStringLiteral("second"));
    EXPECT_EQ(calls()[2].replacesId, calls()[0].answeredId);
    EXPECT_NE(calls()[0].answeredId, calls()[1].answeredId);
}

// A repeated identifier goes out only once the server has named the first one's notification,
// and what was added after it waits too, so the server sees the order of adding.
TEST_F(UserNotificationCenterTest, RepeatedIdentifierAddedAtOnceStillReplacesInOrder)
{
    // All four are added without waiting, so the second "a" must be held until the server answers
    // the first with its id, and "b" and the third "a" wait behind it.
    startServer();
    center->add(request(QStringLiteral("a"), QStringLiteral("first")));
    center->add(request(QStringLiteral("a"), QStringLiteral("second")));
    center->add(request(QStringLiteral("b"), QStringLiteral("other")));
    center->add(request(QStringLiteral("a"), QStringLiteral("third")));
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(fixture.summariesBefore(QStringLiteral("none")),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("other"),
                           QStringLiteral("third")}));
    EXPECT_EQ(calls()[0].replacesId, 0u);
    EXPECT_EQ(calls()[1].replacesId, calls()[0].answeredId);
    EXPECT_EQ(calls()[2].replacesId, 0u);
    EXPECT_EQ(calls()[3].replacesId, calls()[0].answeredId);
}

// The server answers nothing while the test runs; were a call to wait for its answer, the
// second notification would not arrive.
TEST_F(UserNotificationCenterTest, AddingWaitsForNoAnswerAndKeepsOrder)
{
    startServer();
    // The server answers nothing, so any add that waited for an answer would stop the calls after
    // it.
    fixture.server().setHoldsNotifyReplies(true);
    center->add(request(QStringLiteral("a"), QStringLiteral("one")));
    center->add(request(QStringLiteral("b"), QStringLiteral("two")));
    center->add(request(QStringLiteral("c"), QStringLiteral("three")));
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(fixture.summariesBefore(QStringLiteral("none")),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // The held replies are released so that no call is left waiting after the test.
    fixture.server().releaseHeldReplies();
}

// Also the permission request's answer serves: the first notification does not ask again.
TEST_F(UserNotificationCenterTest, CapabilitiesAreAskedOnce)
{
    startServer();
    for (const bool asksPermissionFirst : {false, true}) {
        SCOPED_TRACE(asksPermissionFirst ? "after the permission request" : "without it");
        // A fresh center on the same connection starts with no capabilities, so each round counts
        // its own question.
        UserNotificationCenter fresh(fixture.centerConnection());
        const int asked = fixture.server().capabilityRequests();
        if (asksPermissionFirst) {
            EXPECT_TRUE(QCoro::waitFor(fresh.requestAuthorization(kAllOptions)).granted);
        }
        const qsizetype before = calls().size();
        fresh.add(request(QStringLiteral("a"), QStringLiteral("one")));
        ASSERT_TRUE(waitForCalls(before + 1));
        fresh.add(request(QStringLiteral("b"), QStringLiteral("two")));
        ASSERT_TRUE(waitForCalls(before + 2));
        // One question in all, whether it came with the authorization request or with the first
        // add.
        EXPECT_EQ(fixture.server().capabilityRequests(), asked + 1);
    }
}

// The server ids kept for replacing: a closed notification's is dropped, and only the newest
// ones are kept, so the table does not grow with every notification.
TEST_F(UserNotificationCenterTest, ClosedAndOldNotificationsAreForgotten)
{
    startServer();
    center->add(request(QStringLiteral("closed"), QStringLiteral("1")));
    center->add(request(QStringLiteral("open"), QStringLiteral("2")));
    ASSERT_TRUE(waitForCalls(2));
    // The first notification is closed on the server side, so its id must be forgotten.
    fixture.server().closeNotification(calls()[0].answeredId);
    // The server's messages arrive in order: the close before this probe's answer.
    QCoro::waitFor(center->requestAuthorization(kAllOptions));
    // "closed" now starts afresh, while "open" still replaces its earlier notification.
    center->add(request(QStringLiteral("closed"), QStringLiteral("3")));
    center->add(request(QStringLiteral("open"), QStringLiteral("4")));
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(calls()[2].replacesId, 0u) << "a closed notification is not replaced";
    EXPECT_EQ(calls()[3].replacesId, calls()[1].answeredId);

    // As many newer notifications as are kept push the older ones out. In rounds: the private
    // bus takes at most 128 calls awaiting their answers.
    const qsizetype kept = UserNotificationCenter::kMaxKeptServerIds;
    const qsizetype before = calls().size();
    for (qsizetype i = 0; i < kept; ++i) {
        center->add(request(QStringLiteral("n%1").arg(i), QStringLiteral("n")));
        // Every 64 adds the test waits, keeping the calls awaiting answers below the bus's limit.
        if (i % 64 == 63) {
            ASSERT_TRUE(waitForCalls(before + i + 1));
        }
    }
    ASSERT_TRUE(waitForCalls(before + kept));
    QCoro::waitFor(center->requestAuthorization(kAllOptions)); // every answer is in
    // The last call is n(kept-1), the newest of the kept ids.
    const quint32 newestId = calls().last().answeredId;
    // "open" has been pushed out by kept newer notifications, so it replaces nothing, while
    // n(kept-1) still replaces its own.
    center->add(request(QStringLiteral("open"), QStringLiteral("5")));
    center->add(request(QStringLiteral("n%1").arg(kept - 1), QStringLiteral("6")));
    ASSERT_TRUE(waitForCalls(before + kept + 2));
    EXPECT_EQ(calls()[calls().size() - 2].replacesId, 0u);
    EXPECT_EQ(calls().last().replacesId, newestId);
}

// Ids belong to the server that gave them: after a restart of the server the same id may name
// another application's notification.
TEST_F(UserNotificationCenterTest, ANewServerGetsNoIdsOfTheOldOne)
{
    startServer();
    center->add(request(QStringLiteral("a"), QStringLiteral("first")));
    ASSERT_TRUE(waitForCalls(1));

    fixture.server().stop();
    // The new server takes the same service name on the fixture's bus after the old one is
    // stopped.
    RecordingNotificationServer newServer(fixture.bus().connect());
    newServer.setCapabilities({QStringLiteral("body")});
    bool hasNewOwner = false;
    // The watcher listens on the center's own connection, so when it hears the registration, that
    // message is in the center's queue too.
    QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.Notifications"), fixture.centerConnection(),
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { hasNewOwner = true; });
    ASSERT_TRUE(newServer.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasNewOwner; }));
    // The center heard of the change with the same message as this watcher.
    QCoreApplication::processEvents();

    // Under a server that renders markup the body "<i>" would be escaped, so the plain text
    // received shows the capabilities were asked again.
    center->add(request(QStringLiteral("a"), QStringLiteral("again"), QStringLiteral("<i>")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newServer.notifyCalls().size() == 1; }));
    // 0: the id of the first "a" came from the old server and is not reused.
    EXPECT_EQ(newServer.notifyCalls().first().replacesId, 0u);
    // Its capabilities are asked afresh: this one shows plain text.
    EXPECT_EQ(newServer.notifyCalls().first().body, QStringLiteral("<i>"));
}

TEST(UserNotificationCenterDeathTest, AddingFromAnotherThreadIsCaught)
{
    // No connection by this name was made here; the test only needs a center whose add is called
    // off the main thread.
    UserNotificationCenter center(QDBusConnection(QStringLiteral("no-bus")));
    testsupport::expectCaughtOffMainThread([&center] { center.add(request("id", "Title")); },
                                           "UserNotificationCenter::add");
}
