/*
 * Tests the application object, which declares a menu-bar extra and a window scene with the id
 * "pairing". Each test calls start(), which builds the app, lets body() declare its scenes into a
 * ui::Scenes and then installs them. SetUp points user defaults at a temporary folder and forces a
 * status area before that. A test that stores a default or removes the status area must therefore
 * do so before calling start(). The checks cover scene settings, the status label's symbol and
 * colour as pairing and webhooks change, the single pairing window, the shared AppState, icons,
 * label contrast, lazy panel building, and screenshots.
 */
#include "app/MarluneMacApp.h"

#include "foundation/UserDefaults.h"
#include "support/Contrast.h"
#include "support/RecordBuilders.h"
#include "ui/Application.h"
#include "ui/Environment.h"
#include "ui/Symbols.h"
#include "ui/View.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application with its scenes declared, its user defaults in a temporary folder. The
// desktop is taken to have a status area unless a test says otherwise.
class MarluneMacAppTest : public ::testing::Test {
protected:
    // The defaults folder is set before any app exists, so AppState reads and writes only the
    // temporary folder. Forcing the status area makes the results independent of the desktop that
    // runs the tests.
    void SetUp() override
    {
        ASSERT_TRUE(m_defaults.isValid());
        foundation::UserDefaults::setStandardDirectory(m_defaults.path());
        ui::Application::prepare();
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(true);
    }
    // Scenes are released before the app, the reverse of the order start() creates them. The two
    // test overrides are then cleared so the next test begins from the defaults.
    void TearDown() override
    {
        m_scenes.reset();
        m_app.reset();
        ui::MenuBarExtra::setStatusAreaAvailableForTesting(std::nullopt);
        foundation::UserDefaults::setStandardDirectory(QString());
    }

    // body() only declares the scenes. install() is what brings them up, so the accessors below
    // are usable only after this call.
    void start()
    {
        m_app = std::make_unique<MarluneMacApp>();
        m_scenes = std::make_unique<ui::Scenes>();
        m_app->body(*m_scenes);
        m_scenes->install();
    }

    AppState& state() { return m_app->appState(); }
    // Both accessors dereference the looked-up scene without a check, so they are valid only after
    // start().
    ui::MenuBarExtra& menuBar() { return *m_scenes->menuBarExtraScene(); }
    ui::WindowScene& pairing() { return *m_scenes->windowScene(QStringLiteral("pairing")); }

    // Every own webhook is named "Standard"; only the id and the icon vary, because the label
    // tests look at the icon alone.
    static UserWebhook ownWebhook(const QString& webhookId, const QString& iconName)
    {
        return testsupport::ownWebhook({.webhookId = webhookId, .name = "Standard", .iconName = iconName});
    }
    static SharedWebhook sharedWebhook(const QString& webhookId, const QString& iconName)
    {
        return testsupport::sharedWebhook({.webhookId = webhookId, .iconName = iconName});
    }

    // Sets both the paired user id and the paired flag, which is what these tests treat as being
    // paired.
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

// The pairing scene must be titled, hide its title bar, size to its content, default to 340×380,
// and leave the app running when its last window closes.
TEST_F(MarluneMacAppTest, DeclaresTheTwoScenesWithTheirSettings)
{
    start();
    ASSERT_NE(m_scenes->menuBarExtraScene(), nullptr);
    ui::WindowScene& scene = pairing();
    EXPECT_EQ(scene.title(), QStringLiteral("Connect with iPhone"));
    EXPECT_EQ(scene.requestedWindowStyle(), ui::WindowScene::WindowStyle::HiddenTitleBar);
    EXPECT_EQ(scene.resizability(), ui::WindowScene::Resizability::ContentSize);
    EXPECT_EQ(scene.defaultSize(), QSize(340, 380));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // Nothing opens the pairing window at launch.
    EXPECT_EQ(scene.window(), nullptr);
}

// Unpaired, the label is a hierarchical bolt.fill in the secondary colour. It turns primary when
// paired and secondary again after disconnecting. Exactly two labelChanged signals are expected,
// so pairWith's two setter calls must count as one change.
TEST_F(MarluneMacAppTest, LabelFollowsPairing)
{
    start();
    QSignalSpy changed(&menuBar(), &ui::MenuBarExtra::labelChanged);
    EXPECT_EQ(menuBar().label().systemName(), QStringLiteral("bolt.fill"));
    EXPECT_EQ(menuBar().label().mode(), ui::SymbolRenderingMode::Hierarchical);
    EXPECT_EQ(menuBar().label().color(), ui::Color::secondary());

    pairWith(state(), QStringLiteral("user-1"));
    EXPECT_EQ(menuBar().label().color(), ui::Color::primary());
    state().disconnect();
    EXPECT_EQ(menuBar().label().color(), ui::Color::secondary());
    EXPECT_EQ(changed.count(), 2);
}

// A value is stored under the paired-user key before start(). The app reads it when constructed,
// so the label begins in the paired colour without any setter being called.
TEST_F(MarluneMacAppTest, LabelStartsPairedWhenAPairingIsStored)
{
    foundation::UserDefaults::standard().setString(QString::fromLatin1(AppState::pairedUserIdKey), QString());
    start();
    EXPECT_EQ(menuBar().label().color(), ui::Color::primary());
}

// With only a shared webhook, the label uses its icon. Once an own webhook exists it takes over.
// Selecting s1 brings the shared icon back, and selecting an id in neither list falls back to
// bolt.fill.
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

// A second openWindow must reuse the first window.
TEST_F(MarluneMacAppTest, OpeningThePairingWindowTwiceGivesOneWindow)
{
    start();
    m_scenes->openWindow(QStringLiteral("pairing"));
    QPointer<ui::SceneWindow> first = pairing().window();
    ASSERT_TRUE(first);
    m_scenes->openWindow(QStringLiteral("pairing"));
    EXPECT_EQ(pairing().window(), first.data());
    // Counting visible top-level widgets by title also catches a second window that the scene
    // itself does not track.
    int pairingWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        pairingWindows += widget->isVisible() && widget->windowTitle() == QStringLiteral("Connect with iPhone");
    EXPECT_EQ(pairingWindows, 1);
    // Sized by its content: the user cannot make it larger.
    EXPECT_EQ(first->maximumSize(), first->size());
}

// Each scene's content resolves AppState to the app's own instance.
TEST_F(MarluneMacAppTest, BothScenesSeeTheSameAppState)
{
    start();
    menuBar().openPanel();
    m_scenes->openWindow(QStringLiteral("pairing"));
    ASSERT_NE(menuBar().panel(), nullptr);
    QWidget* menuBarContent = menuBar().panel()->content();
    QWidget* pairingContent = pairing().window()->content();
    EXPECT_EQ(ui::Environment::object<AppState>(menuBarContent), &state());
    EXPECT_EQ(ui::Environment::object<AppState>(pairingContent), &state());
    // The menu-bar window's environment opens the pairing window.
    pairing().window()->close();
    // Closing is not immediate, so QTRY_VERIFY polls until the scene has dropped its window before
    // the environment is asked to open it again.
    QTRY_VERIFY(pairing().window() == nullptr);
    ui::Environment::openWindow(menuBarContent, QStringLiteral("pairing"));
    EXPECT_NE(pairing().window(), nullptr);
}

// The panel is opened and closed first, so closing the pairing window leaves no visible window at
// all. The app must still run and reopen both windows.
TEST_F(MarluneMacAppTest, SurvivesClosingThePairingWindow)
{
    start();
    menuBar().openPanel();
    menuBar().closePanel();
    m_scenes->openWindow(QStringLiteral("pairing"));
    QPointer<ui::SceneWindow> window = pairing().window();
    ASSERT_TRUE(window->close());
    // The QPointer turns null only once the window object is deleted, which is what this waits
    // for.
    QTRY_VERIFY(window.isNull());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // The status item stays, and the panel and the pairing window open again.
    menuBar().openPanel();
    EXPECT_TRUE(menuBar().isPanelOpen());
    m_scenes->openWindow(QStringLiteral("pairing"));
    EXPECT_NE(pairing().window(), nullptr);
}

// Status-area availability must be set before start(). Without a status area, the panel appears at
// launch as a framed, titled window instead of a frameless popup.
TEST_F(MarluneMacAppTest, WithoutAStatusAreaThePanelOpensAsAWindowAtLaunch)
{
    ui::MenuBarExtra::setStatusAreaAvailableForTesting(false);
    start();
    EXPECT_FALSE(menuBar().usesStatusArea());
    ASSERT_NE(menuBar().panel(), nullptr);
    EXPECT_TRUE(menuBar().panel()->isVisible());
    EXPECT_FALSE(menuBar().panel()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(menuBar().panel()->windowTitle(), QStringLiteral("Marlune"));
}

// The tooltip and the application display name must both read "Marlune".
TEST_F(MarluneMacAppTest, StatusItemIsNamedAfterTheProduct)
{
    start();
    auto* item = menuBar().findChild<QSystemTrayIcon*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Marlune"));
    // Status areas that list their items by the application's name see the same.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Marlune"));
}

// The icon must carry 16, 48 and 256 pixel sizes. Comparing cacheKey checks that each window holds
// the same icon data, not merely a similar image.
TEST_F(MarluneMacAppTest, WindowsShowTheApplicationIcon)
{
    start();
    const QIcon icon = QGuiApplication::windowIcon();
    for (const int side : {16, 48, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
    menuBar().openPanel();
    m_scenes->openWindow(QStringLiteral("pairing"));
    for (QWidget* window : {static_cast<QWidget*>(menuBar().panel()), static_cast<QWidget*>(pairing().window())}) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey()) << window->windowTitle().toStdString();
    }
}

// The status item sits on the desktop's panel, which may be light or dark whatever the
// application's palette is: the symbol keeps 3:1 against both, paired and unpaired, and the two
// looks stay apart.
TEST_F(MarluneMacAppTest, StatusItemReadsOnLightAndDarkPanels)
{
    // One light and one dark panel colour stand in for the two kinds of desktop panel.
    const QColor panels[] = {QColor(0xF0, 0xF0, 0xF0), QColor(0x1F, 0x1F, 0x1F)};
    // Requiring at least 40 ink pixels keeps a nearly empty icon from passing the contrast check
    // by having little to measure.
    const auto inkOf = [&](const QIcon& icon, const QColor& panel) {
        const QList<QColor> ink = testsupport::inkOnPanel(icon, panel);
        EXPECT_GE(ink.size(), 40) << "the symbol is hardly drawn";
        return ink;
    };
    // Takes the lowest contrast ratio over every ink pixel of the current label, starting from 21.
    // Each look must reach at least 3.0 on both panels.
    const auto expectReadable = [&](const char* look) {
        for (const QColor& panel : panels) {
            double lowest = 21;
            for (const QColor& pixel : inkOf(menuBar().labelIcon(), panel))
                lowest = std::min(lowest, testsupport::contrastRatio(pixel, panel));
            EXPECT_GE(lowest, 3.0) << look << " on " << panel.name().toStdString();
        }
    };
    start();
    const QIcon unpaired = menuBar().labelIcon();
    expectReadable("unpaired");
    pairWith(state(), QStringLiteral("user-1"));
    const QIcon paired = menuBar().labelIcon();
    expectReadable("paired");
    // Only the first ink pixel of each look is compared. A colour difference below 20 means paired
    // and unpaired are too alike.
    for (const QColor& panel : panels) {
        const QList<QColor> before = inkOf(unpaired, panel);
        const QList<QColor> after = inkOf(paired, panel);
        ASSERT_FALSE(before.isEmpty() || after.isEmpty());
        EXPECT_GE(testsupport::colourDifference(before.front(), after.front()), 20.0)
            << "paired and unpaired look alike on " << panel.name().toStdString();
    }

    // A dark application palette changes nothing of it.
    const QPalette saved = QApplication::palette();
    // Only the window colour turns dark. processEvents lets the palette change be delivered before
    // the icon is rendered again and compared pixel for pixel with the paired icon captured
    // earlier.
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBar().labelIcon().pixmap(QSize(20, 20), 2.0).toImage(), paired.pixmap(QSize(20, 20), 2.0).toImage());
    // Restores the palette so later tests are unaffected.
    QApplication::setPalette(saved);
}

// The panel does not exist until first shown. togglePanel opens it frameless at 340 wide, and a
// second toggle closes it.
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

// While the panel is closed, five rounds of event and webhook changes must cause no build or
// update work. Reopening must then show all five events, sized to its content.
TEST_F(MarluneMacAppTest, AClosedPanelDoesNoWorkAndIsUpToDateWhenItOpens)
{
    start();
    pairWith(state(), QStringLiteral("user-1"));
    menuBar().openPanel();
    auto* view = qobject_cast<ui::View*>(menuBar().panel()->content());
    ASSERT_NE(view, nullptr);
    menuBar().closePanel();
    // The baseline is taken after processEvents, so work queued by closing the panel is not
    // counted against the closed period.
    QCoreApplication::processEvents();
    const int builds = view->buildCount() + view->updateCount();
    for (int i = 0; i < 5; ++i) {
        const QString title = QStringLiteral("Event %1").arg(i);
        QList<MarluneEvent> events = state().events();
        // Each round prepends, so the list grows to five events, newest first. All of them point
        // at w1, while the webhook list is replaced each round with w0 to w4.
        events.prepend(
            testsupport::event(QStringLiteral("e%1").arg(i), {.webhookId = "w1", .title = title, .body = title}));
        state().setEvents(events);
        state().setWebhooks({ownWebhook(QStringLiteral("w%1").arg(i), QStringLiteral("bell.fill"))});
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->buildCount() + view->updateCount(), builds);
    // No nested view may have been built more than once, that is, none was rebuilt while the panel
    // was hidden.
    for (const ui::View* nested : menuBar().panel()->findChildren<ui::View*>())
        EXPECT_LE(nested->buildCount(), 1) << nested->objectName().toStdString();

    menuBar().openPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menuBar().panel()));
    QStringList shown;
    // Only visible labels named eventTitle are counted. Sorting makes the check independent of row
    // order.
    for (QWidget* row : menuBar().panel()->findChildren<QWidget*>(QStringLiteral("eventTitle")))
        if (row->isVisible())
            shown.append(qobject_cast<QLabel*>(row)->text());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Event 0", "Event 1", "Event 2", "Event 3", "Event 4"}));
    // Opened at the size of what it shows.
    EXPECT_EQ(menuBar().panel()->size(), menuBar().panel()->sizeHint());
    // Five rows need more than 5×40 = 200 pixels, so a panel this tall shows them at full height.
    EXPECT_GT(menuBar().panel()->height(), 5 * 40);
}

// Writes three images: the label in both looks on both panels, the open panel, and the pairing
// window.
TEST_F(MarluneMacAppTest, ScreenshotsOfTheLabelAndThePanel)
{
    start();
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));

    // The label on a light and a dark panel (rows), unpaired and paired (columns), at 2x.
    const QIcon unpaired = menuBar().labelIcon();
    pairWith(state(), QStringLiteral("user-1"));
    state().setWebhooks({ownWebhook(QStringLiteral("w1"), QStringLiteral("bell.fill"))});
    const QIcon paired = menuBar().labelIcon();
    // The image is 80×48 logical pixels. At a device pixel ratio of 2 that is 160×96 real pixels,
    // and painter coordinates stay logical. Row 0 is the light panel and row 1 the dark one. The
    // unpaired icon sits at x=10 and the paired one at x=50, each 20×20 and 2 below its row's top.
    QImage labels(QSize(2 * 40, 2 * 24) * 2, QImage::Format_ARGB32);
    labels.setDevicePixelRatio(2);
    QPainter painter(&labels);
    const QColor panels[] = {QColor(0xF0, 0xF0, 0xF0), QColor(0x1F, 0x1F, 0x1F)};
    for (int row = 0; row < 2; ++row) {
        painter.fillRect(QRectF(0, row * 24, 80, 24), panels[row]);
        painter.drawPixmap(QPointF(10, row * 24 + 2), unpaired.pixmap(QSize(20, 20), 2.0));
        painter.drawPixmap(QPointF(50, row * 24 + 2), paired.pixmap(QSize(20, 20), 2.0));
    }
    // Painting ends before the image is saved.
    painter.end();
    EXPECT_TRUE(labels.save(folder + QStringLiteral("/menu-bar-label.png")));

    menuBar().openPanel();
    ui::SceneWindow* panel = menuBar().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_TRUE(panel->grab().save(folder + QStringLiteral("/menu-bar-panel.png")));

    m_scenes->openWindow(QStringLiteral("pairing"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pairing().window()));
    EXPECT_TRUE(pairing().window()->grab().save(folder + QStringLiteral("/pairing-window.png")));
}
