#include "app/MarluneMacApp.h"
#include "views/MenuBarView.h"
#include "views/PairingView.h"

#include "firebase/app/App.h"
#include "firebase/auth/Auth.h"
#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/Timestamp.h"
#include "foundation/UserDefaults.h"
#include "localbackend/LocalBackend.h"
#include "support/AuthEmulator.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/PrivateNotificationServer.h"
#include "support/QtPrinters.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/MenuBarExtra.h"
#include "ui/SceneWindow.h"
#include "ui/TextField.h"
#include "ui/WindowScene.h"

#include "notifications/UserNotificationCenter.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using testsupport::waitUntil;

namespace {

constexpr int kNetworkWaitMs = 20000;

// The application as it runs, every server it talks to on 127.0.0.1: the account service's
// emulator, the in-memory database behind the Listen server, the pairing function, and a
// notification server on a bus of its own. The desktop has a status area.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* emulator = testsupport::AuthEmulator::shared();
        ASSERT_NE(emulator, nullptr) << qPrintable(testsupport::AuthEmulator::startError());
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(notifications.start());
        ASSERT_TRUE(defaults.isValid() && resources.isValid());
        writeOptions(emulator->projectId());
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", emulator->hostAndPort().toUtf8());
        qputenv("FIRESTORE_EMULATOR_HOST", backend.firestoreHost().toUtf8());
        qputenv("FIREBASE_FUNCTIONS_EMULATOR_HOST", backend.functionsHost().toUtf8());
        foundation::UserDefaults::setStandardDirectory(defaults.path());
        ui::Application::prepare();
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(true);
    }
    void TearDown() override
    {
        quit();
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt);
        foundation::UserDefaults::setStandardDirectory(QString());
        notifications::UserNotificationCenter::resetCurrent();
        for (const char* name : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
                                 "FIREBASE_FUNCTIONS_EMULATOR_HOST", "MARLUNE_FIREBASE_OPTIONS"})
            qunsetenv(name);
    }

    void writeOptions(const QString& projectId)
    {
        const QString path = resources.filePath("GoogleService-Info.plist");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A key of its own: the saved sign-in is filed under project and key in the one secret
        // store that test programs running at the same time share.
        const QString apiKey = QStringLiteral("e2e-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>API_KEY</key><string>%2</string>"
                                  "<key>PROJECT_ID</key><string>%1</string></dict></plist>\n")
                       .arg(projectId, apiKey)
                       .toUtf8());
        qputenv("MARLUNE_FIREBASE_OPTIONS", path.toUtf8());
    }

    // Starts the process's application anew: the structure, its scenes and the kit.
    void launch()
    {
        app = std::make_unique<MarluneMacApp>();
        scenes = std::make_unique<ui::Scenes>();
        app->body(*scenes);
        scenes->install();
    }
    // Ends it as a process end would: nothing is written, the kit is forgotten.
    void quit()
    {
        scenes.reset();
        app.reset();
        testsupport::drainEvents();
        firebase::firestore::Firestore::reset();
        firebase::App::deleteDefaultApp();
    }

    AppState& state() { return app->appState(); }
    ui::MenuBarExtra& menuBar() { return *scenes->menuBarExtraScene(); }

    MenuBarView* openPanel()
    {
        menuBar().openPanel();
        auto* panel = menuBar().panel();
        if (!panel)
            return nullptr;
        return waitUntil([&] { return panel->findChild<MenuBarView*>() != nullptr; }) ? panel->findChild<MenuBarView*>()
                                                                                      : nullptr;
    }
    // The widget named `name` in the panel's current content, once there is exactly one.
    template <typename W = QWidget> W* find(const QString& name, const std::function<bool(W*)>& also = {})
    {
        W* found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (W* w : menuBar().panel()->findChildren<W*>(name))
                if (w->isVisible() && (!also || also(w)))
                    found = w;
            return found != nullptr;
        });
        return found;
    }

    QStringList summaries()
    {
        QStringList result;
        for (const auto& call : notifications.server().notifyCalls())
            result.append(call.summary);
        return result;
    }
    bool listeningToEvents() { return backend.listenServer().activeTargetCount() >= 4; }

    localbackend::LocalBackend backend;
    testsupport::PrivateNotificationServer notifications;
    QTemporaryDir defaults;
    QTemporaryDir resources;
    std::unique_ptr<MarluneMacApp> app;
    std::unique_ptr<ui::Scenes> scenes;
};

TEST_F(EndToEnd, TheWholeRoad)
{
    // Start: the panel comes up, start-up signs in anonymously and asks for permission.
    launch();
    ASSERT_NE(openPanel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return state().isReady(); }, kNetworkWaitMs));
    EXPECT_FALSE(state().errorMessage().has_value()) << qPrintable(*state().errorMessage());
    ASSERT_NE(firebase::auth::Auth::auth()->currentUser(), nullptr);
    const QString anonymousUid = firebase::auth::Auth::auth()->currentUser()->uid();
    EXPECT_NE(anonymousUid, backend.userId());
    EXPECT_EQ(notifications.server().capabilityRequests(), 1);
    EXPECT_FALSE(state().isPaired());

    // Pairing through the pairing window, with the code the phone shows.
    auto* connect = find<ui::Button>("connectButton");
    ASSERT_NE(connect, nullptr);
    connect->click();
    ui::WindowScene* pairingScene = scenes->windowScene("pairing");
    ASSERT_TRUE(waitUntil([&] { return pairingScene->window() != nullptr; }));
    auto* pairing = pairingScene->window()->findChild<PairingView*>();
    ASSERT_NE(pairing, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pairing->codeField() != nullptr; }));
    pairing->codeField()->setText(backend.pairingCode());
    ASSERT_TRUE(pairing->connectButton()->isEnabled());
    pairing->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().isPaired(); }, kNetworkWaitMs));
    EXPECT_EQ(state().pairedUserId(), backend.userId());
    EXPECT_EQ(firebase::auth::Auth::auth()->currentUser()->uid(), backend.userId());
    EXPECT_EQ(foundation::UserDefaults::standard().string(AppState::pairedUserIdKey), backend.userId());
    EXPECT_TRUE(waitUntil([&] { return pairingScene->window() == nullptr || !pairingScene->window()->isVisible(); }));

    // The webhooks arrive, then the events listener's first list.
    ASSERT_TRUE(waitUntil(
        [&] {
            return state().webhooks().size() == 1 && state().sharedWebhooks().size() == 1 &&
                   state().hasReceivedInitialEventSnapshot() && listeningToEvents();
        },
        kNetworkWaitMs));
    EXPECT_EQ(state().webhooks().first().name, "Standard");
    EXPECT_TRUE(summaries().isEmpty()) << "the first list notifies nothing";

    // Events written after it: one notification each, oldest first, titled with the webhook.
    backend.writeEvent({.type = "push", .title = "Deploy finished", .body = "All <green> & done", .shared = false});
    ASSERT_TRUE(waitUntil([&] { return summaries().size() == 1; }, kNetworkWaitMs));
    // Timestamps count milliseconds, and the first notification may come within the same one:
    // the next event is written once it is newer.
    ASSERT_EQ(state().events().size(), 1);
    const auto firstWritten = state().events().first().timestamp;
    ASSERT_TRUE(waitUntil([&] { return firstWritten < firebase::firestore::Timestamp::now(); }));
    backend.writeEvent({.type = "feed", .title = "Disk almost full", .body = "93 %", .shared = true});
    ASSERT_TRUE(waitUntil([&] { return summaries().size() == 2; }, kNetworkWaitMs));
    EXPECT_EQ(summaries(), (QStringList{"[Default] Deploy finished", "[Team Alerts] Disk almost full"}));
    const auto& first = notifications.server().notifyCalls().first();
    EXPECT_EQ(first.body, "All &lt;green&gt; &amp; done") << "the body is escaped for a markup server";
    EXPECT_EQ(first.hints.value("x-marlune-webhookId").toString(), "local-standard");
    EXPECT_EQ(first.hints.value("x-marlune-type").toString(), "push");
    ASSERT_EQ(state().events().size(), 2);
    EXPECT_EQ(state().events().first().title, "Disk almost full") << "newest first";

    // A chip filters the list (the panel closed when the pairing window took the focus).
    ASSERT_NE(openPanel(), nullptr);
    auto* chip =
        find<ui::Button>("filterChip", [](ui::Button* b) { return b->property("chipLabel").toString() == "Default"; });
    ASSERT_NE(chip, nullptr);
    chip->click();
    ASSERT_TRUE(waitUntil([&] { return state().selectedWebhookId() == QString("local-standard"); }));
    ASSERT_EQ(state().filteredEvents().size(), 1);
    EXPECT_EQ(state().filteredEvents().first().title, "Deploy finished");
    EXPECT_TRUE(waitUntil([&] { return menuBar().panel()->findChildren<QWidget*>("eventEntry").size() == 1; }));

    // Copy puts the webhook's address on the clipboard.
    QGuiApplication::clipboard()->clear();
    auto* copy = find<ui::Button>("copyURLButton");
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://hooks.marlune.app/webhook/local-standard");

    // Disconnect ends every listener and forgets the pairing.
    auto* disconnect = find<ui::Button>("disconnectButton");
    ASSERT_NE(disconnect, nullptr);
    disconnect->click();
    EXPECT_FALSE(state().isPaired());
    EXPECT_TRUE(state().events().isEmpty());
    EXPECT_FALSE(foundation::UserDefaults::standard().string(AppState::pairedUserIdKey).has_value());
    EXPECT_TRUE(waitUntil([&] { return backend.listenServer().activeTargetCount() == 0; }, kNetworkWaitMs));
    EXPECT_NE(find<QWidget>("notConnectedView"), nullptr);

    // A restart with a stored pairing: the account comes back from the secret store and the
    // listeners run again.
    foundation::UserDefaults::standard().setString(AppState::pairedUserIdKey, backend.userId());
    quit();
    launch();
    EXPECT_TRUE(state().isPaired());
    ASSERT_NE(openPanel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return state().isReady(); }, kNetworkWaitMs));
    EXPECT_FALSE(state().errorMessage().has_value()) << qPrintable(*state().errorMessage());
    EXPECT_EQ(firebase::auth::Auth::auth()->currentUser()->uid(), backend.userId()) << "restored, not signed in anew";
    ASSERT_TRUE(waitUntil(
        [&] {
            return state().hasReceivedInitialEventSnapshot() && listeningToEvents() && state().events().size() == 2;
        },
        kNetworkWaitMs));
    backend.writeEvent({.type = "widget", .title = "Back again", .body = "", .shared = false});
    ASSERT_TRUE(waitUntil([&] { return summaries().size() == 3; }, kNetworkWaitMs));
    EXPECT_EQ(summaries().last(), "[Default] Back again");
}

// Every webhook list starts the events listener again. An event written around such a restart,
// also across a restart of the backend itself, is notified once; a restart alone notifies
// nothing.
TEST_F(EndToEnd, EventsAroundARestartOfTheEventsListenerAreNotifiedOnce)
{
    launch();
    ASSERT_NE(openPanel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return state().isReady(); }, kNetworkWaitMs));
    testsupport::await(state().pair(backend.pairingCode()));
    ASSERT_TRUE(
        waitUntil([&] { return state().hasReceivedInitialEventSnapshot() && listeningToEvents(); }, kNetworkWaitMs));
    backend.writeEvent({.type = "push", .title = "Before", .body = "", .shared = false});
    ASSERT_TRUE(waitUntil([&] { return summaries().size() == 1; }, kNetworkWaitMs));

    // Writing the webhook documents anew (a new creation time) restarts the events listener.
    const auto restartedWith = [&](const std::optional<async::Task>& before, qsizetype events) {
        return waitUntil(
            [&] {
                return state().eventsTask() != before && state().hasReceivedInitialEventSnapshot() &&
                       state().events().size() == events && listeningToEvents();
            },
            kNetworkWaitMs);
    };
    auto task = state().eventsTask();
    backend.seed();
    backend.writeEvent({.type = "push", .title = "With the edit", .body = "", .shared = false});
    ASSERT_TRUE(restartedWith(task, 2));

    task = state().eventsTask();
    backend.seed();
    ASSERT_TRUE(restartedWith(task, 2));

    task = state().eventsTask();
    backend.listenServer().stop();
    backend.writeEvent({.type = "push", .title = "While away", .body = "", .shared = true});
    backend.seed();
    ASSERT_TRUE(backend.listenServer().start());
    ASSERT_TRUE(restartedWith(task, 3));

    // Notifications arrive in order: once the last event's is there, nothing else is on its way.
    backend.writeEvent({.type = "push", .title = "Last", .body = "", .shared = false});
    ASSERT_TRUE(waitUntil([&] { return summaries().contains("[Default] Last"); }, kNetworkWaitMs));
    EXPECT_EQ(summaries(), (QStringList{"[Default] Before", "[Default] With the edit", "[Team Alerts] While away",
                                        "[Default] Last"}));
}

} // namespace
