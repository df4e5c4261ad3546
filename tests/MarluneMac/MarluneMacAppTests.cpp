/*
 * Tests the application's two scenes, the menu-bar extra and the pairing window, against one
 * shared app state. The fixture points the user defaults at a temporary folder, prepares the UI
 * application and forces a status area to be present. Each test then calls start() to build the
 * app and install its scenes, and drives the state while checking the label, the panel and the
 * windows. Teardown destroys the scenes before the app and restores both global settings, so tests
 * do not affect one another.
 */
#include "MarluneMacApp.h"

#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Environment.h"
#include "ui/Symbols.h"
#include "ui/View.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application with its scenes declared, its user defaults in a temporary folder. The
// desktop is taken to have a status area unless a test says otherwise.
class MarluneMacAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_defaults.isValid());
        // Each test starts with empty defaults, so a pairing stored by one test cannot reach
        // another.
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        ui::Application::prepare();
        // Keeps the panel's behavior independent of the desktop that runs the tests. One test
        // overrides this before start().
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(true);
    }
    void TearDown() override
    {
        // Destroys in the reverse of the order start() creates them.
        m_scenes.reset();
        m_app.reset();
        // Clears the override for later tests.
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt);
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    // Kept out of SetUp so that a test can store defaults or change the status area before the app
    // exists.
    void start()
    {
        m_app = std::make_unique<MarluneMacApp>();
        m_scenes = std::make_unique<ui::Scenes>();
        m_app->body(*m_scenes);
        m_scenes->install();
    }

    AppState& state() { return m_app->appState(); }
    ui::MenuBarExtra& menuBar() { return *m_scenes->menuBarExtraScene(); }
    ui::WindowScene& pairing() { return *m_scenes->windowScene(QStringLiteral("pairing")); }

    // Own and shared entries get differently prefixed ids but are selected by webhookId, as the
    // label test does with "s1".
    static UserWebhook ownWebhook(const QString& webhookId, const QString& iconName)
    {
        UserWebhook webhook;
        webhook.id = QStringLiteral("doc-") + webhookId;
        webhook.webhookId = webhookId;
        webhook.name = QStringLiteral("Standard");
        webhook.iconName = iconName;
        return webhook;
    }
    static SharedWebhook sharedWebhook(const QString& webhookId, const QString& iconName)
    {
        SharedWebhook webhook;
        webhook.id = QStringLiteral("access-") + webhookId;
        webhook.webhookId = webhookId;
        webhook.webhookName = QStringLiteral("Shared");
        webhook.iconName = iconName;
        return webhook;
    }

    // Sets the user id before the paired flag.
    static void pairWith(AppState& state, const QString& userId)
    {
        state.setPairedUserId(userId);
        state.setIsPaired(true);
    }

    QTemporaryDir m_defaults;
    std::unique_ptr<MarluneMacApp> m_app;
    std::unique_ptr<ui::Scenes> m_scenes;
};

} // namespace

TEST_F(MarluneMacAppTest, DeclaresTheTwoScenesWithTheirSettings)
{
    start();
    ASSERT_NE(m_scenes->menuBarExtraScene(), nullptr);
    ui::WindowScene& scene = pairing();
    EXPECT_EQ(scene.title(), QStringLiteral("Connect with iPhone"));
    EXPECT_EQ(scene.requestedWindowStyle(), ui::WindowScene::WindowStyle::HiddenTitleBar);
    EXPECT_EQ(scene.resizability(), ui::WindowScene::Resizability::ContentSize);
    EXPECT_EQ(scene.defaultSize(), QSize(340, 380));
    // The app keeps running with no windows open, since the menu-bar extra needs none.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // Nothing opens the pairing window at launch.
    EXPECT_EQ(scene.window(), nullptr);
}

TEST_F(MarluneMacAppTest, LabelFollowsPairing)
{
    start();
    // Created after start(), so the spy counts only the changes made below.
    QSignalSpy changed(&menuBar(), &ui::MenuBarExtra::labelChanged);
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("bolt.fill"));
    EXPECT_EQ(menuBar().label().mode(), ui::SymbolRenderingMode::Hierarchical);
    EXPECT_EQ(menuBar().label().color(), ui::Color::secondary());

    pairWith(state(), QStringLiteral("user-1"));
    EXPECT_EQ(menuBar().label().color(), ui::Color::primary());
    state().disconnect();
    EXPECT_EQ(menuBar().label().color(), ui::Color::secondary());
    // Two changes: one to primary on pairing and one back. The two setters in pairWith together
    // produce a single change.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MarluneMacAppTest, LabelStartsPairedWhenAPairingIsStored)
{
    foundation::UserDefaults::standard().setString(QString::fromLatin1(AppState::pairedUserIdKey), QString());
    start();
    EXPECT_EQ(menuBar().label().color(), ui::Color::primary());
}

// The label follows the current webhook. With only a shared one it shows the star, after an own
// one is added it shows the bell, selecting "s1" brings the star back, and an unknown selection
// falls back to the bolt.
TEST_F(MarluneMacAppTest, LabelFollowsTheCurrentWebhook)
{
    start();
    pairWith(state(), QStringLiteral("user-1"));
    state().setSharedWebhooks({sharedWebhook(QStringLiteral("s1"), QStringLiteral("star.fill"))});
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("star.fill"));
    state().setWebhooks({ownWebhook(QStringLiteral("w1"), QStringLiteral("bell.fill"))});
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("bell.fill"));
    state().setSelectedWebhookId(QStringLiteral("s1"));
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("star.fill"));
    state().setSelectedWebhookId(QStringLiteral("gone"));
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("bolt.fill"));
}

TEST_F(MarluneMacAppTest, OpeningThePairingWindowTwiceGivesOneWindow)
{
    start();
    m_scenes->openWindow(QStringLiteral("pairing"));
    QPointer<ui::SceneWindow> first = pairing().window();
    ASSERT_TRUE(first);
    m_scenes->openWindow(QStringLiteral("pairing"));
    EXPECT_EQ(pairing().window(), first.data());
    // Counts visible top-level windows by title, so a second open that built another window would
    // fail here.
    int pairingWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        pairingWindows += widget->isVisible() && widget->windowTitle() == QStringLiteral("Connect with iPhone");
    EXPECT_EQ(pairingWindows, 1);
    // Sized by its content: the user cannot make it larger.
    EXPECT_EQ(first->maximumSize(), first->size());
}

TEST_F(MarluneMacAppTest, BothScenesSeeTheSameAppState)
{
    start();
    menuBar().openPanel();
    m_scenes->openWindow(QStringLiteral("pairing"));
    ASSERT_NE(menuBar().panel(), nullptr);
    // Both contents must resolve the very same AppState object from their environment.
    QWidget* menuBarContent = menuBar().panel()->content();
    QWidget* pairingContent = pairing().window()->content();
    EXPECT_EQ(ui::Environment::object<AppState>(menuBarContent), &state());
    EXPECT_EQ(ui::Environment::object<AppState>(pairingContent), &state());
    // The menu-bar window's environment opens the pairing window.
    pairing().window()->close();
    // Waits, since the window is removed through the event loop rather than at once.
    QTRY_VERIFY(pairing().window() == nullptr);
    ui::Environment::openWindow(menuBarContent, QStringLiteral("pairing"));
    EXPECT_NE(pairing().window(), nullptr);
}

TEST_F(MarluneMacAppTest, SurvivesClosingThePairingWindow)
{
    start();
    menuBar().openPanel();
    menuBar().closePanel();
    m_scenes->openWindow(QStringLiteral("pairing"));
    QPointer<ui::SceneWindow> window = pairing().window();
    ASSERT_TRUE(window->close());
    QTRY_VERIFY(window.isNull());
    // Closing the only window must not end the application.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // The status item stays, and the panel and the pairing window open again.
    menuBar().openPanel();
    EXPECT_TRUE(menuBar().isPanelOpen());
    m_scenes->openWindow(QStringLiteral("pairing"));
    EXPECT_NE(pairing().window(), nullptr);
}

TEST_F(MarluneMacAppTest, WithoutAStatusAreaThePanelOpensAsAWindowAtLaunch)
{
    // Set before start(), because the panel's form is chosen when the scenes are installed.
    ui::MenuBarExtra::setStatusAreaAvailableForTesting(false);
    start();
    EXPECT_FALSE(menuBar().usesStatusArea());
    ASSERT_NE(menuBar().panel(), nullptr);
    EXPECT_TRUE(menuBar().panel()->isVisible());
    // Without a status area the panel is a framed window shown at launch.
    EXPECT_FALSE(menuBar().panel()->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(MarluneMacAppTest, PanelIsFramelessAndFitsItsContent)
{
    start();
    EXPECT_EQ(menuBar().panel(), nullptr); // built when first shown
    menuBar().togglePanel();
    ASSERT_TRUE(menuBar().isPanelOpen());
    EXPECT_TRUE(menuBar().panel()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(menuBar().panel()->width(), 340);
    menuBar().togglePanel();
    EXPECT_FALSE(menuBar().isPanelOpen());
}

TEST_F(MarluneMacAppTest, AClosedPanelDoesNoWorkAndIsUpToDateWhenItOpens)
{
    // While the panel is closed its view must not rebuild or update, yet it must show the current
    // state once reopened.
    start();
    pairWith(state(), QStringLiteral("user-1"));
    menuBar().openPanel();
    auto* view = qobject_cast<ui::View*>(menuBar().panel()->content());
    ASSERT_NE(view, nullptr);
    menuBar().closePanel();
    // Flushes work left over from opening and closing, so the baseline counts include it.
    QCoreApplication::processEvents();
    // Builds plus updates, so that a view refreshing in either way is caught.
    const int builds = view->buildCount() + view->updateCount();
    for (int i = 0; i < 5; ++i) {
        MarluneEvent event;
        event.id = QStringLiteral("e%1").arg(i);
        event.title = event.body = QStringLiteral("Event %1").arg(i);
        event.webhookId = QStringLiteral("w1");
        QList<MarluneEvent> events = state().events();
        events.prepend(event);
        state().setEvents(events);
        // A different webhook each round, so the label-related data changes along with the events.
        state().setWebhooks({ownWebhook(QStringLiteral("w%1").arg(i), QStringLiteral("bell.fill"))});
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->buildCount() + view->updateCount(), builds);
    // Nested views may have been built once while open, but never again while closed.
    for (const ui::View* nested : menuBar().panel()->findChildren<ui::View*>())
        EXPECT_LE(nested->buildCount(), 1) << nested->objectName().toStdString();

    menuBar().openPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menuBar().panel()));
    QStringList shown;
    for (QWidget* row : menuBar().panel()->findChildren<QWidget*>(QStringLiteral("eventTitle")))
        if (row->isVisible())
            shown.append(qobject_cast<QLabel*>(row)->text());
    // Sorted because the test does not assert the order of the rows.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Event 0", "Event 1", "Event 2", "Event 3", "Event 4"}));
    // Opened at the size of what it shows.
    EXPECT_EQ(menuBar().panel()->size(), menuBar().panel()->sizeHint());
    // Five rows at more than 40 pixels apiece, so every event has room.
    EXPECT_GT(menuBar().panel()->height(), 5 * 40);
}

TEST_F(MarluneMacAppTest, ScreenshotsOfTheLabelAndThePanel)
{
    start();
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));

    // The label on a light menu bar, unpaired and paired, at 2x.
    QImage labels(QSize(2 * 40, 22) * 2, QImage::Format_ARGB32);
    labels.setDevicePixelRatio(2);
    labels.fill(QColor(236, 236, 236));
    QPainter painter(&labels);
    // Unpaired icon in the first slot at x 8, and after pairing the second at x 48. Each is 20
    // points drawn at ratio 2.
    painter.drawPixmap(QPointF(8, 1), menuBar().labelIcon().pixmap(QSize(20, 20), 2.0));
    pairWith(state(), QStringLiteral("user-1"));
    state().setWebhooks({ownWebhook(QStringLiteral("w1"), QStringLiteral("bell.fill"))});
    painter.drawPixmap(QPointF(48, 1), menuBar().labelIcon().pixmap(QSize(20, 20), 2.0));
    painter.end();
    EXPECT_TRUE(labels.save(folder + QStringLiteral("/menu-bar-label.png")));

    menuBar().openPanel();
    ui::SceneWindow* panel = menuBar().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The panel must be exposed before grab() can capture its content.
    EXPECT_TRUE(panel->grab().save(folder + QStringLiteral("/menu-bar-panel.png")));

    m_scenes->openWindow(QStringLiteral("pairing"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pairing().window()));
    EXPECT_TRUE(pairing().window()->grab().save(folder + QStringLiteral("/pairing-window.png")));
}
