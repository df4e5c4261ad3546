/*
 * Checks AppState's own state without listeners: what it restores from user defaults at
 * construction, which writes emit change signals, and what disconnect clears or keeps. It also
 * checks the values derived from that state: filtered events, the current webhook with its URL and
 * menu bar icon, and the app name and version read from the bundle. SignalCounter spies on
 * thirteen change signals at once, so a test can assert that a write notified nobody else.
 * Table-driven cases run as parameterised suites named through caseName, and a death test checks
 * that a setter called off the main thread is caught.
 */
#include "state/AppState.h"

#include "support/AppStateFixture.h"
#include "support/CaseName.h"
#include "support/OffMainThread.h"
#include "support/RecordBuilders.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace testsupport;

namespace {

// Own webhook whose document id defaults to the webhook id; passing docId gives the same webhook
// another document.
UserWebhook webhook(const QString& webhookId, const QString& icon = "bell", const QString& docId = {})
{
    return ownWebhook({.webhookId = webhookId, .iconName = icon}, docId.isEmpty() ? webhookId : docId);
}

// Shared webhook whose document id is its webhook id.
SharedWebhook shared(const QString& webhookId, const QString& icon = "star")
{
    return sharedWebhook({.webhookId = webhookId, .iconName = icon}, webhookId);
}

// Counts the change signals of every observed field.
class SignalCounter {
public:
    explicit SignalCounter(AppState& s)
    {
        add(s, &AppState::isReadyChanged);
        add(s, &AppState::isPairedChanged);
        add(s, &AppState::pairedUserIdChanged);
        add(s, &AppState::eventsChanged);
        add(s, &AppState::webhooksChanged);
        add(s, &AppState::sharedWebhooksChanged);
        add(s, &AppState::selectedWebhookIdChanged);
        add(s, &AppState::errorMessageChanged);
        add(s, &AppState::isUpdateAvailableChanged);
        add(s, &AppState::availableUpdateVersionChanged);
        add(s, &AppState::updateServiceChanged);
        add(s, &AppState::isInitializedChanged);
        add(s, &AppState::hasReceivedInitialEventSnapshotChanged);
    }
    // Sums the signals caught since construction; signals emitted before the counter exists are
    // not counted, so tests can set up state first.
    int total() const
    {
        int n = 0;
        for (const auto& spy : m_spies)
            n += static_cast<int>(spy->count());
        return n;
    }

private:
    // QSignalSpy is a QObject and cannot be copied, so each spy is held through a unique_ptr.
    template <typename Signal> void add(AppState& s, Signal signal)
    {
        m_spies.push_back(std::make_unique<QSignalSpy>(&s, signal));
    }
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

class AppStateTest : public AppStateFixture {};

TEST_F(AppStateTest, StartsUnpairedWhenNothingIsStored)
{
    AppState state;
    EXPECT_FALSE(state.isPaired());
    EXPECT_FALSE(state.pairedUserId().has_value());
    EXPECT_FALSE(state.isReady());
    EXPECT_FALSE(state.isInitialized());
    EXPECT_TRUE(state.events().isEmpty());
    EXPECT_NE(state.updateService(), nullptr) << "construction sets up the update service";
}

TEST_F(AppStateTest, RestoresTheStoredPairingEvenWhenEmpty)
{
    // An empty stored string still counts as paired; only an absent key leaves the state unpaired.
    for (const QString& stored : {QString("user-42"), QString("")}) {
        defaults().setString(AppState::pairedUserIdKey, stored);
        AppState state;
        EXPECT_TRUE(state.isPaired()) << qPrintable(stored);
        ASSERT_TRUE(state.pairedUserId().has_value());
        EXPECT_EQ(*state.pairedUserId(), stored);
    }
}

TEST_F(AppStateTest, EqualWritesNotifyNobody)
{
    AppState state;
    state.setWebhooks({webhook("a")});
    state.setSelectedWebhookId(QString("a"));
    state.setErrorMessage(QString::fromUtf8("Caf\u00e9"));
    SignalCounter counter(state);

    // Each write repeats the current value or a default: an equal list, the same selection, an
    // equivalent error string, and false, empty or absent for the readiness flag, the events and
    // the update version of a fresh state.
    state.setWebhooks({webhook("a")});
    state.setSelectedWebhookId(QString("a"));
    state.setErrorMessage(QString::fromUtf8("Cafe\u0301")); // canonically equivalent
    state.setIsReady(false);
    state.setEvents({});
    state.setAvailableUpdateVersion(std::nullopt);
    EXPECT_EQ(counter.total(), 0);

    // This spy duplicates one of the counter's spies, so the counter's total must equal its count.
    QSignalSpy selection(&state, &AppState::selectedWebhookIdChanged);
    state.setSelectedWebhookId(QString("b"));
    state.setSelectedWebhookId(std::nullopt);
    state.setSelectedWebhookId(QString(""));
    EXPECT_EQ(selection.count(), 3) << "each changing write notifies once; empty differs from absent";
    EXPECT_EQ(counter.total(), 3) << "no other field is notified";
}

TEST_F(AppStateTest, AChangedRecordFieldNotifiesTheList)
{
    AppState state;
    state.setWebhooks({webhook("a", "bell")});
    QSignalSpy spy(&state, &AppState::webhooksChanged);
    // Lists compare by record content: the same id with another icon counts as a change.
    state.setWebhooks({webhook("a", "bolt")});
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(AppStateTest, DisconnectClearsThePairingAndKeepsTheRest)
{
    // Stored before construction, so the state starts paired.
    defaults().setString(AppState::pairedUserIdKey, "user-1");
    AppState state;
    state.setWebhooks({webhook("a")});
    state.setSharedWebhooks({shared("s")});
    state.setEvents({event("e1", {.webhookId = "a"})});
    state.setSelectedWebhookId(QString("a"));
    state.setErrorMessage(QString("boom"));
    state.setIsReady(true);
    state.setHasReceivedInitialEventSnapshot(true);

    state.disconnect();
    EXPECT_FALSE(state.isPaired());
    EXPECT_FALSE(state.pairedUserId().has_value());
    EXPECT_TRUE(state.webhooks().isEmpty());
    EXPECT_TRUE(state.sharedWebhooks().isEmpty());
    EXPECT_TRUE(state.events().isEmpty());
    EXPECT_FALSE(state.selectedWebhookId().has_value());
    EXPECT_FALSE(state.hasReceivedInitialEventSnapshot());
    EXPECT_FALSE(defaults().string(AppState::pairedUserIdKey).has_value());
    // The error message and readiness survive disconnect.
    EXPECT_EQ(state.errorMessage(), QString("boom"));
    EXPECT_TRUE(state.isReady());

    SignalCounter counter(state);
    state.disconnect();
    EXPECT_EQ(counter.total(), 0) << "a second disconnect notifies nobody";
}

TEST_F(AppStateTest, DisconnectWhileUnpairedNotifiesNobody)
{
    AppState state;
    SignalCounter counter(state);
    state.disconnect();
    EXPECT_EQ(counter.total(), 0);
}

TEST_F(AppStateTest, FilteredEventsFollowTheSelectionOnly)
{
    AppState state;
    state.setEvents(
        {event("e1", {.webhookId = "a"}), event("e2", {.webhookId = "b"}), event("e3", {.webhookId = "a"})});
    // With no selection every event shows; a selection keeps only the matching events, in their
    // original order.
    EXPECT_EQ(state.filteredEvents().size(), 3);
    state.setSelectedWebhookId(QString("a"));
    const auto filtered = state.filteredEvents();
    ASSERT_EQ(filtered.size(), 2);
    EXPECT_EQ(filtered[0].id, QString("e1"));
    EXPECT_EQ(filtered[1].id, QString("e3"));
    state.setSelectedWebhookId(QString("nobody"));
    EXPECT_TRUE(state.filteredEvents().isEmpty()) << "a selection naming no webhook filters all out";
}

// One row of the table: the two lists, the selection, the expected URL (absent for none) and the
// expected icon.
struct CurrentWebhookCase {
    const char* name;
    QList<UserWebhook> own;
    QList<SharedWebhook> shared;
    std::optional<QString> selection;
    std::optional<QString> url;
    QString icon;
};

// gtest prints a parameter through PrintTo, found by argument-dependent lookup; printing only the
// name keeps failure output short.
void PrintTo(const CurrentWebhookCase& c, std::ostream* os)
{
    *os << c.name;
}

class CurrentWebhook : public AppStateFixture, public ::testing::WithParamInterface<CurrentWebhookCase> {};

TEST_P(CurrentWebhook, DecidesUrlAndIcon)
{
    const auto& c = GetParam();
    AppState state;
    state.setWebhooks(c.own);
    state.setSharedWebhooks(c.shared);
    state.setSelectedWebhookId(c.selection);
    EXPECT_EQ(state.webhookURL(), c.url);
    EXPECT_EQ(state.menuBarIconName(), c.icon);
}

// Each expected address is this prefix followed by the webhook id.
const QString kBase = "https://hooks.marlune.app/webhook/";

// With no selection, the first own webhook wins, and the first shared one when there is no own
// webhook. A selected id matching both lists takes the own webhook. A selection naming no webhook
// gives no URL and the fallback icon, even when the lists are not empty.
INSTANTIATE_TEST_SUITE_P(
    Table, CurrentWebhook,
    ::testing::Values(
        CurrentWebhookCase{"nothing", {}, {}, std::nullopt, std::nullopt, "bolt.fill"},
        CurrentWebhookCase{"first own",
                           {webhook("a", "bell"), webhook("b", "cart")},
                           {shared("s")},
                           std::nullopt,
                           kBase + "a",
                           "bell"},
        CurrentWebhookCase{"first shared without own",
                           {},
                           {shared("s1", "star"), shared("s2", "flag")},
                           std::nullopt,
                           kBase + "s1",
                           "star"},
        CurrentWebhookCase{"own before shared for the same id",
                           {webhook("x", "bell")},
                           {shared("x", "star")},
                           QString("x"),
                           kBase + "x",
                           "bell"},
        CurrentWebhookCase{"selected shared", {webhook("a")}, {shared("s", "star")}, QString("s"), kBase + "s", "star"},
        CurrentWebhookCase{
            "selection naming no webhook", {webhook("a")}, {shared("s")}, QString("zzz"), std::nullopt, "bolt.fill"},
        CurrentWebhookCase{"empty icon kept", {webhook("a", "")}, {}, std::nullopt, kBase + "a", ""}),
    caseName<CurrentWebhookCase>);

// The current webhook's readers (the copy button, the status item) follow one signal, which
// tells of a change of the current webhook's identifier or icon and of nothing else.
TEST_F(AppStateTest, CurrentWebhookChangedTellsOfTheCurrentWebhookOnly)
{
    using Current = AppState::CurrentWebhook;
    // A write, the current webhook expected after it, and whether currentWebhookChanged must fire
    // exactly once for it.
    struct Step {
        const char* name;
        std::function<void(AppState&)> write;
        std::optional<Current> current;
        bool tells;
    };
    const std::optional<Current> none;
    // Steps run in order on one state, each starting from where the previous one left it.
    const QList<Step> steps = {
        {"an own list makes its first webhook current", [](AppState& s) { s.setWebhooks({webhook("a", "bell")}); },
         Current{"a", "bell"}, true},
        {"a shared list behind it", [](AppState& s) { s.setSharedWebhooks({shared("s", "star")}); },
         Current{"a", "bell"}, false},
        {"events", [](AppState& s) { s.setEvents({event("e1", {.webhookId = "a"})}); }, Current{"a", "bell"}, false},
        {"pairing, errors, updates",
         [](AppState& s) {
             s.setIsPaired(true);
             s.setErrorMessage(QString("boom"));
             s.setIsUpdateAvailable(true);
         },
         Current{"a", "bell"}, false},
        {"selecting the shared one", [](AppState& s) { s.setSelectedWebhookId(QString("s")); }, Current{"s", "star"},
         true},
        {"the selected webhook's icon", [](AppState& s) { s.setSharedWebhooks({shared("s", "flag")}); },
         Current{"s", "flag"}, true},
        {"another shared webhook",
         [](AppState& s) {
             s.setSharedWebhooks({shared("s", "flag"), shared("t")});
         },
         Current{"s", "flag"}, false},
        {"an own webhook that is not selected", [](AppState& s) { s.setWebhooks({webhook("a", "cart")}); },
         Current{"s", "flag"}, false},
        {"the selection cleared", [](AppState& s) { s.setSelectedWebhookId(std::nullopt); }, Current{"a", "cart"},
         true},
        {"the current webhook's document, not its icon",
         [](AppState& s) {
             // Only the document id of a changes, and b is added behind it; the current identifier
             // and icon stay the same.
             s.setWebhooks({webhook("a", "cart", "other-doc"), webhook("b")});
         },
         Current{"a", "cart"}, false},
        {"the first own webhook gone", [](AppState& s) { s.setWebhooks({webhook("b", "bell")}); }, Current{"b", "bell"},
         true},
        {"a selection naming no webhook", [](AppState& s) { s.setSelectedWebhookId(QString("zzz")); }, none, true},
        {"another such selection", [](AppState& s) { s.setSelectedWebhookId(QString("yyy")); }, none, false},
        {"the lists emptied while nothing is current",
         [](AppState& s) {
             // Nothing was current before these writes and nothing is after, so there is no
             // signal.
             s.setWebhooks({});
             s.setSharedWebhooks({});
         },
         none, false},
        {"a shared list with nothing selected",
         [](AppState& s) {
             // Clearing the selection alone changes nothing while both lists are empty; the shared
             // list then makes t current.
             s.setSelectedWebhookId(std::nullopt);
             s.setSharedWebhooks({shared("t", "star")});
         },
         Current{"t", "star"}, true},
        {"disconnect", [](AppState& s) { s.disconnect(); }, none, true},
    };
    AppState state;
    QSignalSpy changed(&state, &AppState::currentWebhookChanged);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared for each step, so the count covers only that step's write.
        changed.clear();
        step.write(state);
        EXPECT_EQ(state.currentWebhook(), step.current);
        EXPECT_EQ(changed.count(), step.tells ? 1 : 0);
    }
}

TEST_F(AppStateTest, TheWebhookUrlHoldsTheIdentifierAsOnePathSegment)
{
    struct Case {
        const char* name;
        QString webhookId;
        std::optional<QString> segment; // absent: no address
    };
    // Each id must become a single percent-encoded segment, for example "a/b" to "a%2Fb", with the
    // characters / ? # % : @ and whitespace escaped. A bare "." or ".." gives no address, because
    // each would name a path step rather than a webhook.
    const QList<Case> cases = {
        {"plain", "Ab9-_.~", QString("Ab9-_.~")},
        {"slash", "a/b", QString("a%2Fb")},
        {"leading slash and dots", "/../admin", QString("%2F..%2Fadmin")},
        {"up one step", "..", std::nullopt},
        {"this step", ".", std::nullopt},
        {"three dots are a name", "...", QString("...")},
        {"query", "a?b=c", QString("a%3Fb%3Dc")},
        {"fragment", "#top", QString("%23top")},
        {"spaces", "a b\t", QString("a%20b%09")},
        {"percent sign", "%41", QString("%2541")},
        {"at sign and colon", "user:pw@host", QString("user%3Apw%40host")},
        {"non-ASCII", QString::fromUtf8("ünï😀"), QString("%C3%BCn%C3%AF%F0%9F%98%80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        // With nothing selected, a lone shared webhook is current, so its id is the one placed in
        // the URL.
        state.setSharedWebhooks({shared(c.webhookId)});
        const std::optional<QString> url = state.webhookURL();
        if (!c.segment) {
            EXPECT_EQ(url, std::nullopt);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, "https://hooks.marlune.app/webhook/" + *c.segment);
        // Read back, the address names the service's host and this one webhook.
        const QUrl parsed(*url, QUrl::StrictMode);
        EXPECT_EQ(parsed.host(), "hooks.marlune.app");
        EXPECT_FALSE(parsed.hasQuery());
        EXPECT_FALSE(parsed.hasFragment());
        // Splitting the encoded path on slashes must give exactly an empty lead, the webhook
        // prefix and the segment, so no escaped slash became a separator.
        const QStringList segments = parsed.path(QUrl::FullyEncoded).split('/');
        ASSERT_EQ(segments, QStringList({"", "webhook", *c.segment}));
        // Decoding the segment gives back the original id unchanged.
        EXPECT_EQ(QUrl::fromPercentEncoding(segments.last().toLatin1()), c.webhookId);
    }
}

// gtest runs suites whose names end in DeathTest before the others.
class AppStateDeathTest : public AppStateFixture {};

TEST_F(AppStateDeathTest, ASetterCalledFromAnotherThreadIsCaught)
{
    AppState state;
    testsupport::expectCaughtOffMainThread([&state] { state.setSelectedWebhookId(QString("a")); },
                                           "AppState::setSelectedWebhookId");
}

struct BundleCase {
    const char* name;
    QVariantMap info;
    QString appName;
    QString appVersion;
};

void PrintTo(const BundleCase& c, std::ostream* os)
{
    *os << c.name;
}

class BundleValues : public AppStateFixture, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(BundleValues, NameAndVersion)
{
    // The info dictionary is set before the state is built.
    foundation::Bundle::main().setInfoDictionary(GetParam().info);
    AppState state;
    EXPECT_EQ(state.appName(), GetParam().appName);
    EXPECT_EQ(state.appVersion(), GetParam().appVersion);
}

// The name prefers CFBundleDisplayName, then CFBundleName, then a fixed default. The version joins
// short version and build as "v1.2 (34)", shows either one alone, and falls back when neither is
// usable. Non-string values count as absent, while empty strings are kept, which gives an empty
// name and a bare "v".
INSTANTIATE_TEST_SUITE_P(
    Table, BundleValues,
    ::testing::Values(
        BundleCase{"both",
                   {{"CFBundleDisplayName", "Shown"},
                    {"CFBundleName", "Name"},
                    {"CFBundleShortVersionString", "1.2"},
                    {"CFBundleVersion", "34"}},
                   "Shown",
                   "v1.2 (34)"},
        BundleCase{"short only", {{"CFBundleName", "Name"}, {"CFBundleShortVersionString", "1.2"}}, "Name", "v1.2"},
        BundleCase{"build only", {{"CFBundleVersion", "34"}}, "Marlune", "Build 34"},
        BundleCase{"neither", {}, "Marlune", "Version unknown"},
        BundleCase{
            "values that are not strings",
            {{"CFBundleDisplayName", 5}, {"CFBundleShortVersionString", 1.5}, {"CFBundleVersion", QStringList{"x"}}},
            "Marlune",
            "Version unknown"},
        BundleCase{"empty display name and empty short version",
                   {{"CFBundleDisplayName", ""}, {"CFBundleName", "Name"}, {"CFBundleShortVersionString", ""}},
                   "",
                   "v"}),
    caseName<BundleCase>);

} // namespace
