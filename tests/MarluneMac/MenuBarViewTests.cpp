/*
 * Saves screenshots of the menu-bar view in three states, once with the light look and once with
 * the dark one, into the folder the build names. The three states are not connected, paired with
 * webhooks but no events, and paired with four events and an update offer. After each pass the
 * test clears the update flag, the version and the events, so the dark pass starts from the same
 * state as the light one.
 */
#include "MenuBarView.h"

#include "MenuBarViewFixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Fixture whose show() builds a new MenuBarView on each call and hands it to host.
class MenuBarViewTest : public ViewFixture {
protected:
    MenuBarView& show() { return *host(new MenuBarView()); }
};

} // namespace

TEST_F(MenuBarViewTest, ScreenshotsOfTheThreeStatesLightAndDark)
{
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The light pass runs first. goDark is called only on the second pass and nothing switches
    // back, so the order of the two values matters.
    for (const bool dark : {false, true}) {
        if (dark)
            goDark();
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // Disconnecting before show makes the first shot of each pass the not-connected state,
        // even though the light pass left the state paired.
        state().disconnect();
        MenuBarView& view = show();
        EXPECT_TRUE(window()->grab().save(folder + "/menu-bar-not-connected" + suffix));

        pair();
        state().setWebhooks({ownWebhook("wh1", "Standard"), ownWebhook("wh2", "Office")});
        state().setSharedWebhooks({sharedWebhook("sh1", "Anna's alerts")});
        settle();
        EXPECT_TRUE(window()->grab().save(folder + "/menu-bar-paired-empty" + suffix));

        QList<MarluneEvent> events;
        const QList<EventType> types{EventType::push, EventType::feed, EventType::widget, EventType::unknown};
        // Ages are 90·(i+1)² seconds: 90, 360, 810 and 1440 s ago. The list is therefore newest
        // first. Only event 2 belongs to the shared webhook.
        for (int i = 0; i < 4; ++i) {
            MarluneEvent e = event(QString::number(i), i == 2 ? "sh1" : "wh1",
                                   QDateTime::currentSecsSinceEpoch() - 90 * (i + 1) * (i + 1));
            e.type = types[i];
            e.title = QStringList{"Build finished", "New subscriber", "Weather widget updated",
                                  "A rather long title that does not fit on the row"}[i];
            // The second event has no body, so one row without a body is pictured.
            e.body = i == 1 ? QString() : QStringLiteral("The pipeline for main passed in 4 minutes and 12 seconds");
            events.append(e);
        }
        state().setEvents(events);
        state().setIsUpdateAvailable(true);
        state().setAvailableUpdateVersion(QStringLiteral("1.4.0"));
        settle();
        EXPECT_TRUE(window()->grab().save(folder + "/menu-bar-paired-events" + suffix));
        // The width stays at 340 even with the long fourth title.
        EXPECT_EQ(view.width(), 340);
        // Cleared so nothing from this pass carries into the next one.
        state().setIsUpdateAvailable(false);
        state().setAvailableUpdateVersion(std::nullopt);
        state().setEvents({});
    }
}
