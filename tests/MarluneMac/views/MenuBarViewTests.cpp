/*
 * Checks the whole menu bar panel, MenuBarView, across its states: unpaired, paired and empty,
 * filtered, with many events and with an update available. For each state it checks which sections
 * exist, their texts, their sizes at the 340 width, paddings in both layout directions, tab order,
 * accessible names and the footer. Each test sets AppState, calls show to host a fresh view, and
 * finds parts by object name through the fixture's one and named helpers, which search only the
 * current build. settle runs after each change so rebuilds have landed. Tests count rebuilds
 * through buildCount and updateCount on the view, the events section and the rows, and QPointer
 * shows which widgets survive.
 */
#include "views/MenuBarView.h"

#include "views/EventRowView.h"
#include "MenuBarViewFixture.h"

#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/RelativeTimeText.h"
#include "ui/ScrollView.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <QAccessible>
#include <QPointer>
#include <QScrollBar>

#include <QDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class MenuBarViewTest : public ViewFixture {
protected:
    // Hosts a new panel in a fresh window. The panel built by an earlier call goes away with its
    // window.
    MenuBarView& show() { return *host(new MenuBarView()); }

    // A null widget gives an empty list, so a missing section compares as empty instead of
    // crashing.
    static QStringList textsIn(const QWidget* widget)
    {
        QStringList texts;
        if (widget)
            for (const ui::Text* text : widget->findChildren<ui::Text*>())
                texts.append(text->text());
        return texts;
    }
    // Gives an empty string unless the widget is a Button whose label is a Text.
    static QString buttonText(const QWidget* button)
    {
        const auto* b = qobject_cast<const ui::Button*>(button);
        const auto* label = b ? qobject_cast<const ui::Text*>(b->label()) : nullptr;
        return label ? label->text() : QString();
    }
    // One event per id from the fixture's event builder.
    static QList<MarluneEvent> events(const QStringList& ids)
    {
        QList<MarluneEvent> list;
        for (const QString& id : ids)
            list.append(event(id));
        return list;
    }
    // Ids run "0", "1", … up to count − 1.
    static QList<MarluneEvent> numberedEvents(int count)
    {
        QList<MarluneEvent> list;
        for (int i = 0; i < count; ++i)
            list.append(event(QString::number(i)));
        return list;
    }
    // The list's entries from top to bottom.
    static QList<QWidget*> entries(const MenuBarView& view)
    {
        // The entries are sorted by their y position, because findChildren order need not match
        // the visual order once rows have been reused and moved.
        QList<QWidget*> found = named(view, "eventEntry");
        std::sort(found.begin(), found.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return found;
    }
    // The identifiers of the rows from top to bottom, of all or of those followed by a divider.
    static QStringList rowIds(const MenuBarView& view, bool withDividerOnly = false)
    {
        QStringList ids;
        for (const QWidget* entry : entries(view)) {
            const auto* row = entry->findChild<EventRowView*>();
            // When withDividerOnly is set, only entries that contain a rowDivider are counted.
            if (row && (!withDividerOnly || entry->findChild<QWidget*>("rowDivider")))
                ids.append(row->event().id.value_or("<none>"));
        }
        return ids;
    }
    // Ids of the rows that are followed by a divider, from top to bottom.
    static QStringList rowsWithDivider(const MenuBarView& view) { return rowIds(view, true); }
    static QStringList idsOf(const QList<MarluneEvent>& list)
    {
        QStringList ids;
        for (const MarluneEvent& e : list)
            ids.append(e.id.value_or("<none>"));
        return ids;
    }
};

} // namespace

namespace {

// Four events of every type, one of a shared webhook, with long and missing bodies.
QList<MarluneEvent> sampleEvents()
{
    // Gives one event per type. Event i is 90·(i+1)² seconds old (90, 360, 810 and 1440 s), so the
    // relative times differ. Index 2 belongs to sh1, and index 1 has no body.
    QList<MarluneEvent> list;
    const QList<EventType> types{EventType::push, EventType::feed, EventType::widget, EventType::unknown};
    for (int i = 0; i < 4; ++i) {
        MarluneEvent e =
            event(QString::number(i), {.webhookId = i == 2 ? "sh1" : "wh1",
                                       .seconds = QDateTime::currentSecsSinceEpoch() - 90 * (i + 1) * (i + 1)});
        e.type = types[i];
        e.title = QStringList{"Build finished", "New subscriber", "Weather widget updated",
                              "A rather long title that does not fit on the row"}[i];
        e.body = i == 1 ? QString() : QStringLiteral("The pipeline for main passed in 4 minutes and 12 seconds");
        list.append(e);
    }
    return list;
}

} // namespace

// Every state of the panel, light and dark, as PNGs for a look; each is checked for the sizes
// and places that go wrong when texts are short, long or odd.
TEST_F(MenuBarViewTest, ScreenshotsOfEveryStateLightAndDark)
{
    // The folder comes from a build-time macro and is created if it is missing, before any PNG is
    // written.
    const QString folder = QStringLiteral(MARLUNE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Sets the event's timestamp a given number of minutes before the test started.
    const auto timed = [now](MarluneEvent e, int minutesAgo) {
        e.timestamp = firebase::firestore::Timestamp::fromValidParts(now - 60 * minutesAgo, 0);
        return e;
    };
    // Two own webhooks and one shared one, giving the filter bar several chips.
    const auto webhooks = [this] {
        state().setWebhooks({ownWebhook("wh1", "Standard"), ownWebhook("wh2", "Office")});
        state().setSharedWebhooks({sharedWebhook("sh1", "Anna's alerts")});
    };
    // Every row spans the list, with its time whole at the trailing padding.
    const auto rowsSpanTheList = [](MenuBarView& view) {
        // A shared check: the list is 340 wide, every row fills the viewport, and every time label
        // keeps its size hint.
        auto* list = one<ui::ScrollView>(view, "eventList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->width(), 340);
        for (const EventRowView* row : named<EventRowView>(view, "eventRow")) {
            EXPECT_EQ(row->width(), list->viewport()->width());
            auto* time = row->findChild<ui::RelativeTimeText*>("eventTime");
            EXPECT_EQ(time->size(), time->sizeHint());
        }
    };
    struct Shot {
        const char* name;
        std::function<void()> setUp;
        std::function<void(MenuBarView&)> check;
    };
    // Each shot has a name, which also becomes part of the file name, a state set-up and a layout
    // check run after hosting.
    const QList<Shot> shots{
        {"not-connected", [] {},
         [](MenuBarView& view) {
             // Unpaired, the invitation fills the full 340 width.
             QWidget* invitation = one(view, "notConnectedView");
             EXPECT_EQ(invitation->width(), 340);
         }},
        {"paired-empty",
         [&] {
             pair();
             webhooks();
         },
         [](MenuBarView& view) { EXPECT_EQ(one(view, "emptyEventsView")->width(), 340); }},
        {"paired-events",
         [&] {
             pair();
             webhooks();
             state().setEvents(sampleEvents());
             state().setIsUpdateAvailable(true);
             state().setAvailableUpdateVersion(QStringLiteral("1.4.0"));
         },
         rowsSpanTheList},
        {"short-texts",
         [&] {
             pair();
             webhooks();
             MarluneEvent order = timed(event("e1"), 1);
             order.title = QStringLiteral("Order #1000");
             order.body = QStringLiteral("Paid by card");
             MarluneEvent paid = timed(event("e2"), 3);
             paid.title = QStringLiteral("Paid");
             paid.body.clear();
             state().setEvents({order, paid});
         },
         rowsSpanTheList},
        {"fifty-events",
         [&] {
             pair();
             webhooks();
             QList<MarluneEvent> many;
             for (int i = 0; i < 50; ++i) {
                 // Every third event (i % 3 == 0) belongs to sh1, and event i is 7·i minutes old,
                 // from 0 to 343 minutes.
                 MarluneEvent e = timed(event(QString::number(i), {.webhookId = i % 3 == 0 ? "sh1" : "wh1"}), 7 * i);
                 e.title = QStringLiteral("Order #%1").arg(1000 + i);
                 e.body = QStringLiteral("Paid by card");
                 many.append(e);
             }
             state().setEvents(many);
         },
         [&](MenuBarView& view) {
             rowsSpanTheList(view);
             // Fifty rows exceed the list's cap, so its height stops at 420.
             EXPECT_EQ(one<ui::ScrollView>(view, "eventList")->height(), 420);
         }},
        {"long-badge",
         [&] {
             pair();
             state().setSharedWebhooks(
                 {sharedWebhook("sh1", QStringLiteral("A shared webhook whose name runs to fifty-one chars"))});
             MarluneEvent short1 = timed(event("e1", {.webhookId = "sh1"}), 2);
             short1.title = QStringLiteral("Deploy");
             MarluneEvent long1 = timed(event("e2", {.webhookId = "sh1"}), 50);
             long1.title = QStringLiteral("A title that is rather long as well, for the panel");
             state().setEvents({short1, long1});
         },
         [&](MenuBarView& view) {
             rowsSpanTheList(view);
             auto* title = named<EventRowView>(view, "eventRow").first()->findChild<ui::Text*>("eventTitle");
             // The first row's title must stay whole even next to the long badge.
             EXPECT_GE(title->width(), title->sizeHint().width());
         }},
        {"line-breaks",
         [&] {
             pair();
             MarluneEvent breaks = timed(event("e1"), 1);
             breaks.title = QStringLiteral("Line one\nLine two");
             breaks.body = QStringLiteral("First\r\nsecond");
             MarluneEvent untitled = timed(event("e2"), 2);
             untitled.title.clear();
             MarluneEvent plain = timed(event("e3"), 3);
             state().setEvents({breaks, untitled, plain});
         },
         [&](MenuBarView& view) {
             rowsSpanTheList(view);
             // Rows with line breaks or an empty title must be exactly as tall as the last, plain
             // row.
             for (const EventRowView* row : named<EventRowView>(view, "eventRow"))
                 EXPECT_EQ(row->height(), named<EventRowView>(view, "eventRow").last()->height());
         }},
        {"right-to-left",
         [&] {
             // Right-to-left must be set before show so the panel is built mirrored. The loop
             // resets it after each shot.
             QApplication::setLayoutDirection(Qt::RightToLeft);
             pair();
             webhooks();
             state().setEvents(sampleEvents());
         },
         [&](MenuBarView& view) {
             rowsSpanTheList(view);
             const EventRowView* row = named<EventRowView>(view, "eventRow").first();
             QWidget* icon = row->findChild<QWidget*>("typeIcon");
             // Mirrored, the type icon's right edge sits 14 from the row's right edge, which is
             // the leading side.
             EXPECT_EQ(icon->mapTo(row, QPoint(icon->width(), 0)).x(), row->width() - 14);
         }},
        {"keyboard-focus",
         [&] {
             pair();
             webhooks();
             state().setEvents(sampleEvents());
         },
         [&](MenuBarView& view) {
             window()->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
             QList<ui::Button*> chips = named<ui::Button>(view, "filterChip");
             // The chips are sorted by x so that first() is the leftmost chip, All.
             std::sort(chips.begin(), chips.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
             chips.first()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(chips.first(), Qt::Key_Tab);
             EXPECT_TRUE(chips[1]->hasFocus());
             settle();
         }},
    };
    // All shots run once in the light palette and once in the dark one. The fixture's TearDown
    // restores the saved palette.
    for (const bool dark : {false, true}) {
        if (dark)
            goDark();
        for (const Shot& shot : shots) {
            SCOPED_TRACE(std::string(shot.name) + (dark ? " dark" : " light"));
            // All shots share one AppState, so each starts by disconnecting and clearing the
            // update flags before its own set-up.
            state().disconnect();
            state().setIsUpdateAvailable(false);
            state().setAvailableUpdateVersion(std::nullopt);
            shot.setUp();
            MenuBarView& view = show();
            shot.check(view);
            EXPECT_EQ(view.width(), 340);
            const QString file = folder + "/menu-bar-" + shot.name + (dark ? "-dark.png" : "-light.png");
            // Saves a PNG named like menu-bar-paired-events-dark.png.
            EXPECT_TRUE(window()->grab().save(file));
            // Left-to-right is restored after every shot so the right-to-left shot cannot leak
            // into later ones.
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
    }
}

TEST_F(MenuBarViewTest, NotPairedShowsTheInvitationOnly)
{
    MenuBarView& view = show();
    // The header shows only the app name, with no Connected badge while unpaired.
    EXPECT_EQ(textsIn(one(view, "header")), QStringList{"Marlune"});
    EXPECT_EQ(one(view, "connectedBadge"), nullptr);
    ASSERT_NE(one(view, "notConnectedView"), nullptr);
    EXPECT_EQ(textsIn(one(view, "notConnectedView")),
              (QStringList{"Not connected", "Connect the Mac app with your\niPhone to receive events.",
                           "Connect with iPhone"}));
    // None of the paired sections may exist while unpaired.
    for (const char* absent : {"pairedSection", "filterSection", "eventList", "emptyEventsView", "disconnectButton"})
        EXPECT_EQ(one(view, absent), nullptr) << absent;
    // Quit alone, at the trailing end of the footer.
    QWidget* quit = one(view, "quitButton");
    ASSERT_NE(quit, nullptr);
    QWidget* footer = one(view, "footer");
    // Quit's right edge sits 14 from the footer's right edge.
    EXPECT_EQ(quit->mapTo(footer, QPoint(quit->width(), 0)).x(), footer->width() - 14);
    EXPECT_NE(one(view, "nameAndVersion"), nullptr);
    EXPECT_NE(one(view, "webLink"), nullptr);
}

TEST_F(MenuBarViewTest, ConnectButtonOpensThePairingWindow)
{
    MenuBarView& view = show();
    auto* connect = one<ui::Button>(view, "connectButton");
    ASSERT_NE(connect, nullptr);
    // The connect button is prominent and tinted red.
    EXPECT_EQ(connect->buttonStyle(), ui::Button::Style::BorderedProminent);
    EXPECT_EQ(connect->tint(), ui::Color::red());
    connect->click();
    // The click reaches the fixture's open-window action, which records the id "pairing".
    EXPECT_EQ(openedWindows(), QStringList{"pairing"});
}

TEST_F(MenuBarViewTest, PairedWithoutWebhooksShowsTheBadgeAndTheEmptyView)
{
    pair();
    MenuBarView& view = show();
    // Paired, the header gains the Connected badge.
    EXPECT_EQ(textsIn(one(view, "connectedBadge")), QStringList{"Connected"});
    EXPECT_EQ(one(view, "notConnectedView"), nullptr);
    EXPECT_EQ(one(view, "filterSection"), nullptr);
    EXPECT_EQ(one(view, "filterDivider"), nullptr);
    EXPECT_EQ(textsIn(one(view, "emptyEventsView")), (QStringList{"No events yet", "Send a webhook to your iPhone."}));
    EXPECT_EQ(one(view, "eventList"), nullptr);
    QWidget* disconnect = one(view, "disconnectButton");
    QWidget* quit = one(view, "quitButton");
    ASSERT_TRUE(disconnect && quit);
    QWidget* footer = one(view, "footer");
    // Disconnect sits at the footer's leading padding of 14, and Quit at its trailing padding.
    EXPECT_EQ(disconnect->mapTo(footer, QPoint()).x(), 14);
    EXPECT_EQ(quit->mapTo(footer, QPoint(quit->width(), 0)).x(), footer->width() - 14);
}

TEST_F(MenuBarViewTest, FilterSectionShowsWithOwnOrSharedWebhooks)
{
    struct Case {
        const char* name;
        QList<UserWebhook> own;
        QList<SharedWebhook> shared;
    };
    // Own webhooks alone or shared webhooks alone must each be enough to show the filter bar.
    const QList<Case> cases{{"own only", {ownWebhook("wh1")}, {}}, {"shared only", {}, {sharedWebhook("sh1")}}};
    pair();
    MenuBarView& view = show();
    for (const Case& c : cases) {
        state().setWebhooks(c.own);
        state().setSharedWebhooks(c.shared);
        settle();
        EXPECT_NE(one(view, "filterSection"), nullptr) << c.name;
        EXPECT_NE(one(view, "filterDivider"), nullptr) << c.name;
        // Clearing both lists in the same view removes the section and its divider again.
        state().setWebhooks({});
        state().setSharedWebhooks({});
        settle();
        EXPECT_EQ(one(view, "filterSection"), nullptr) << c.name;
        EXPECT_EQ(one(view, "filterDivider"), nullptr) << c.name;
    }
}

TEST_F(MenuBarViewTest, ASelectionThatMatchesNothingShowsTheEmptyView)
{
    pair();
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents(events({"e1", "e2"}));
    MenuBarView& view = show();
    EXPECT_EQ(named(view, "eventRow").size(), 2);
    // A selection that matches no event shows the empty view but keeps the filter bar, so the user
    // can pick another chip.
    state().setSelectedWebhookId(QStringLiteral("gone"));
    settle();
    EXPECT_NE(one(view, "emptyEventsView"), nullptr);
    EXPECT_NE(one(view, "filterSection"), nullptr);
    EXPECT_EQ(one(view, "eventList"), nullptr);
}

TEST_F(MenuBarViewTest, EveryRowButTheLastIsFollowedByAnInsetDivider)
{
    pair();
    state().setEvents(events({"e1"}));
    MenuBarView& view = show();
    EXPECT_EQ(named(view, "eventRow").size(), 1);
    // A single row is also the last row, so it has no divider.
    EXPECT_EQ(rowsWithDivider(view), QStringList());

    state().setEvents(events({"e1", "e2", "e3"}));
    settle();
    EXPECT_EQ(rowsWithDivider(view), (QStringList{"e1", "e2"}));
    ASSERT_EQ(named(view, "rowDivider").size(), 2);
    auto* divider = named<ui::Box>(view, "rowDivider").first();
    // The divider is inset by 46 on the left, the leading side in left-to-right.
    EXPECT_EQ(divider->margins(), QMargins(46, 0, 0, 0));

    // Another row becomes the last: it loses its divider and the former last row gains one.
    state().setEvents(events({"e1", "e3", "e2"}));
    // After reordering, e2 is last, so it loses its divider and e3 gains one.
    settle();
    EXPECT_EQ(rowsWithDivider(view), (QStringList{"e1", "e3"}));
}

TEST_F(MenuBarViewTest, EventListScrollsPastItsMaximumHeight)
{
    pair();
    QList<MarluneEvent> many = numberedEvents(50);
    state().setEvents(many);
    MenuBarView& view = show();
    auto* list = one<ui::ScrollView>(view, "eventList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(named(view, "eventRow").size(), 50);
    // Fifty rows cap the list at 420 and leave a range to scroll through.
    EXPECT_EQ(list->height(), 420);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_NE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // With two events the list shrinks below the cap and no longer scrolls.
    state().setEvents(events({"e1", "e2"}));
    settle();
    list = one<ui::ScrollView>(view, "eventList");
    ASSERT_NE(list, nullptr);
    EXPECT_LT(list->height(), 420);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
}

TEST_F(MenuBarViewTest, ANewListKeepsTheScrollOffset)
{
    pair();
    QList<MarluneEvent> many = numberedEvents(40);
    state().setEvents(many);
    MenuBarView& view = show();
    // Scrolls to 150, then prepends one event and drops the last, so the count stays at 40. The
    // offset must survive the update.
    one<ui::ScrollView>(view, "eventList")->verticalScrollBar()->setValue(150);
    many.prepend(event("new"));
    many.removeLast();
    state().setEvents(many);
    settle();
    auto* list = one<ui::ScrollView>(view, "eventList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->verticalScrollBar()->value(), 150);
}

TEST_F(MenuBarViewTest, RowsSpanTheListWhateverTheirTexts)
{
    struct Case {
        const char* name;
        QList<MarluneEvent> events;
        QList<SharedWebhook> shared;
    };
    // The cases are short texts that could leave rows narrower than the list, fifty events that
    // add a scroll bar, and a long shared badge.
    QList<MarluneEvent> shortTexts = events({"e1", "e2"});
    shortTexts[0].title = QStringLiteral("Order #1000");
    shortTexts[0].body = QString();
    shortTexts[1].title = QStringLiteral("Paid by card");
    shortTexts[1].body = QStringLiteral("Card");
    QList<MarluneEvent> sharedEvents = events({"e1", "e2"});
    for (MarluneEvent& e : sharedEvents)
        e.webhookId = QStringLiteral("sh1");
    const QString longName = QStringLiteral("A shared webhook whose name runs to fifty-one chars");
    const QList<Case> cases{{"short texts", shortTexts, {}},
                            {"fifty events", numberedEvents(50), {}},
                            {"a long shared badge", sharedEvents, {sharedWebhook("sh1", longName)}}};
    pair();
    MenuBarView& view = show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the shared webhooks and the events in the same hosted view.
        state().setSharedWebhooks(c.shared);
        state().setEvents(c.events);
        settle();
        auto* list = one<ui::ScrollView>(view, "eventList");
        ASSERT_NE(list, nullptr);
        // The list sits flush at x 0 of the view and is the full 340 wide.
        EXPECT_EQ(list->mapTo(&view, QPoint()).x(), 0);
        EXPECT_EQ(list->width(), 340);
        const QList<EventRowView*> rows = named<EventRowView>(view, "eventRow");
        ASSERT_EQ(rows.size(), c.events.size());
        for (const EventRowView* row : rows) {
            EXPECT_EQ(row->mapTo(list->viewport(), QPoint()).x(), 0);
            EXPECT_EQ(row->width(), list->viewport()->width());
            // The time keeps its size at the trailing padding.
            auto* time = row->findChild<ui::RelativeTimeText*>("eventTime");
            EXPECT_EQ(time->size(), time->sizeHint());
            // The time label's right edge sits at the row's trailing padding of 14.
            EXPECT_EQ(time->mapTo(row, QPoint(time->width(), 0)).x(), row->width() - 14);
        }
        EXPECT_EQ(view.width(), 340);
    }
    // The badge gave way before the title: a short title stays whole.
    const QList<EventRowView*> rows = named<EventRowView>(view, "eventRow");
    // These rows come from the last case, the long badge. The title stays whole while the badge is
    // cut to one line.
    auto* title = rows.first()->findChild<ui::Text*>("eventTitle");
    auto* badge = rows.first()->findChild<QWidget*>("sharedBadge")->findChild<ui::Text*>();
    EXPECT_GE(title->width(), title->sizeHint().width());
    EXPECT_LT(badge->width(), badge->sizeHint().width());
    EXPECT_EQ(badge->height(), badge->fontMetrics().height());
}

TEST_F(MenuBarViewTest, PaddingsAndInsetsFollowARightToLeftLayout)
{
    // Mirrored layout for the whole test; it is reset at the end.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    pair();
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents(events({"e1", "e2"}));
    MenuBarView& view = show();
    const QList<EventRowView*> rows = named<EventRowView>(view, "eventRow");
    ASSERT_EQ(rows.size(), 2);
    // The type icon sits at the leading (right) edge inside the padding of 14, the time at the
    // trailing (left) one.
    QWidget* icon = rows.first()->findChild<QWidget*>("typeIcon");
    QWidget* time = rows.first()->findChild<QWidget*>("eventTime");
    // Mirrored, the icon's right edge is 14 from the row's right edge, and the time starts 14 from
    // its left edge.
    EXPECT_EQ(icon->mapTo(rows.first(), QPoint(icon->width(), 0)).x(), rows.first()->width() - 14);
    EXPECT_EQ(time->mapTo(rows.first(), QPoint()).x(), 14);
    // The divider is inset on the leading side.
    auto* divider = one<ui::Box>(view, "rowDivider");
    ASSERT_NE(divider, nullptr);
    QWidget* line = divider->content();
    // The line starts at x 0 and is 46 narrower than the divider, so the inset is on the right,
    // which is the leading side here.
    EXPECT_EQ(line->mapTo(divider, QPoint()).x(), 0);
    EXPECT_EQ(line->width(), divider->width() - 46);
    // The copy button's padding lies on its trailing (left) side, inside the button.
    auto* copy = one<ui::Button>(view, "copyURLButton");
    ASSERT_NE(copy, nullptr);
    // The copy button is flush with the view's left edge, and its symbol starts 14 inside it.
    EXPECT_EQ(copy->mapTo(&view, QPoint()).x(), 0);
    QWidget* symbol = copy->findChild<ui::SymbolView*>();
    EXPECT_EQ(symbol->mapTo(copy, QPoint()).x(), 14);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(MenuBarViewTest, ANewEventBuildsOneRowAndTheListKeepsItsState)
{
    pair();
    // Fifty rows, enough to scroll to 150 and to have one row dropped from the end.
    QList<MarluneEvent> listed = numberedEvents(50);
    state().setEvents(listed);
    MenuBarView& view = show();
    // QPointers show both row identity and row deletion.
    QHash<QString, QPointer<EventRowView>> rows;
    for (EventRowView* row : named<EventRowView>(view, "eventRow"))
        rows.insert(*row->event().id, row);
    ASSERT_EQ(rows.size(), 50);
    auto* list = one<ui::ScrollView>(view, "eventList");
    list->verticalScrollBar()->setValue(150);
    auto* quit = one<ui::Button>(view, "quitButton");
    quit->setFocus();
    // Scroll offset, focus on Quit and the build count are captured so the update can be shown to
    // touch none of them.
    const int builds = view.buildCount();

    // Trace: the list [0…49] becomes [new, 0…48], dropping "49". listed[1] is then event "0",
    // whose title changes.
    listed.prepend(event("new"));
    const QString dropped = *listed.takeLast().id;
    listed[1].title = QStringLiteral("Changed"); // event "0" changed in place
    state().setEvents(listed);
    settle();

    // The panel was not rebuilt: the list is the same object, and its offset and the focus are
    // unchanged.
    EXPECT_EQ(view.buildCount(), builds);
    EXPECT_EQ(one<ui::ScrollView>(view, "eventList"), list);
    EXPECT_EQ(list->verticalScrollBar()->value(), 150);
    EXPECT_TRUE(quit->hasFocus());
    const QList<EventRowView*> shown = named<EventRowView>(view, "eventRow");
    ASSERT_EQ(shown.size(), 50);
    for (EventRowView* row : shown) {
        const QString id = *row->event().id;
        if (id == "new") {
            EXPECT_FALSE(rows.contains(id));
            continue;
        }
        // Every other row is the one shown before, built again only when its event changed.
        EXPECT_EQ(rows.value(id), row) << id.toStdString();
        // Only the changed event "0" builds its row a second time. Every other surviving row has
        // built once.
        EXPECT_EQ(row->buildCount(), id == "0" ? 2 : 1) << id.toStdString();
    }
    // Waits until the dropped row's QPointer reads null, allowing its deletion to land after the
    // event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows.value(dropped).isNull(); }));
    // The rows stand in the list's order, and the one that became last lost its divider.
    EXPECT_EQ(rowIds(view), idsOf(listed));
    // All rows but the last of the 50 keep a divider. The former last row "48" has moved up, so it
    // now has one.
    EXPECT_EQ(rowsWithDivider(view), idsOf(listed.mid(0, 49)));
    auto* changed = rows.value("0").data();
    EXPECT_EQ(changed->findChild<ui::Text*>("eventTitle")->text(), QStringLiteral("Changed"));
}

TEST_F(MenuBarViewTest, AHiddenPanelDoesNoWorkUntilItIsShown)
{
    pair();
    QList<MarluneEvent> listed = numberedEvents(10);
    state().setEvents(listed);
    MenuBarView& view = show();
    // A QPointer, because a rebuild of the panel may replace the section.
    QPointer<ui::View> section = one<ui::View>(view, "eventsSection");
    ASSERT_NE(section, nullptr);
    const QList<EventRowView*> rows = named<EventRowView>(view, "eventRow");
    const int builds = view.buildCount();
    // Counts builds plus updates as the section's work. A section that is gone gives −1.
    const auto sectionWork = [&section] { return section ? section->buildCount() + section->updateCount() : -1; };
    const int work = sectionWork();
    // Each step prepends an id such as "new10-0", built from the list size before the prepend,
    // drops the last event, then sets the list and settles.
    const auto newEvents = [&](int count) {
        for (int i = 0; i < count; ++i) {
            listed.prepend(event("new" + QString::number(listed.size()) + "-" + QString::number(i)));
            listed.removeLast();
            state().setEvents(listed);
            settle();
        }
    };

    // New events while hidden: nothing happens until the panel shows, and then the list
    // catches up in place.
    window()->hide();
    // Five updates arrive while the panel is hidden.
    newEvents(5);
    EXPECT_EQ(view.buildCount(), builds);
    EXPECT_EQ(sectionWork(), work);
    for (const EventRowView* row : rows)
        EXPECT_EQ(row->buildCount(), 1);
    // The hidden section marks itself out of date instead of working.
    EXPECT_TRUE(section->isOutOfDate());
    window()->show();
    settle();
    EXPECT_EQ(rowIds(view), idsOf(listed));
    EXPECT_EQ(view.buildCount(), builds);
    // Showing the panel again catches up in exactly one unit of section work.
    EXPECT_EQ(sectionWork(), work + 1);

    // A change that the whole panel reads as well: the panel builds once, and the list it
    // replaces does no work of its own first.
    window()->hide();
    newEvents(2);
    // The filter bar reads the shared webhooks, so this change calls for a rebuild of the whole
    // panel.
    state().setSharedWebhooks({sharedWebhook("sh1")});
    settle();
    EXPECT_EQ(view.buildCount(), builds);
    window()->show();
    settle();
    // The panel builds exactly once when shown again.
    EXPECT_EQ(view.buildCount(), builds + 1);
    // Either the old section was replaced, or it did no work beyond its earlier catch-up.
    EXPECT_TRUE(section.isNull() || sectionWork() == work + 1);
    EXPECT_EQ(rowIds(view), idsOf(listed));
}

namespace {

// The accessible texts of `widget` and everything below it, as assistive technology reads them.
void collectAccessibleTexts(QAccessibleInterface* accessible, QStringList& texts)
{
    // A null interface ends the recursion. Otherwise non-empty names, descriptions and values are
    // gathered, then the children, depth first.
    if (!accessible)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        if (const QString text = accessible->text(kind); !text.isEmpty())
            texts.append(text);
    for (int i = 0; i < accessible->childCount(); ++i)
        collectAccessibleTexts(accessible->child(i), texts);
}

// Markup that the panel itself would add (tooltips, styled texts), as opposed to data shown as
// written.
bool holdsMarkup(const QString& text)
{
    // Data such as "Tom & Jerry <dev>" contains none of these signs. Escaped entities, paragraph
    // tags or style text from tooltip markup would match.
    for (const char* sign : {"<p", "</", "<br", "&lt;", "&gt;", "&amp;", "white-space"})
        if (text.contains(QLatin1String(sign)))
            return true;
    return false;
}

} // namespace

TEST_F(MenuBarViewTest, EveryControlHasAPlainAccessibleName)
{
    // Unpaired, the only control checked is Connect, and its name is its visible text.
    MenuBarView& unpaired = show();
    auto* connect = one<ui::Button>(unpaired, "connectButton");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(connect)->text(QAccessible::Name), "Connect with iPhone");

    pair();
    state().setWebhooks({ownWebhook("wh1", "Standard"), ownWebhook("wh2", "Tom & Jerry <dev>")});
    state().setSharedWebhooks({sharedWebhook("sh1", "Anna's alerts")});
    state().setEvents(events({"e1", "e2"}));
    state().setIsUpdateAvailable(true);
    state().setAvailableUpdateVersion(QStringLiteral("1.4.0"));
    settle();
    // The same view is reused: pairing and the new data rebuild it in place.
    MenuBarView& view = unpaired;
    QStringList names;
    // Every button in the current build must report the Button role, and its name is collected.
    for (ui::Button* button : view.currentBody()->findChildren<ui::Button*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        names.append(accessible->text(QAccessible::Name));
    }
    names.sort();
    // Both lists are sorted, so only the set of names is compared. The own "Standard" is named
    // "Default", and the update button is named "Update 1.4.0".
    QStringList expected{"All",  "Default",    "Tom & Jerry <dev>", "Anna's alerts", "Copy webhook URL",
                         "Quit", "Disconnect", "marlune.app",       "Update 1.4.0"};
    expected.sort();
    EXPECT_EQ(names, expected);

    // The copy button describes the address it copies, as written.
    auto* copy = one<ui::Button>(view, "copyURLButton");
    ASSERT_NE(copy, nullptr);
    // The copy button's description is the exact URL it copies.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(copy)->text(QAccessible::Description), *state().webhookURL());
    QStringList texts;
    // Collects texts from the whole window's accessibility tree.
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(window()), texts);
    EXPECT_TRUE(texts.contains("Tom & Jerry <dev>"));
    for (const QString& text : texts)
        EXPECT_FALSE(holdsMarkup(text)) << text.toStdString();
}

TEST_F(MenuBarViewTest, TabWalksThePanelInReadingOrder)
{
    pair();
    state().setWebhooks({ownWebhook("wh1", "Standard"), ownWebhook("wh2", "Office")});
    state().setSharedWebhooks({sharedWebhook("sh1", "Anna's alerts")});
    state().setEvents(events({"e1", "e2", "e3"}));
    state().setIsUpdateAvailable(true);
    MenuBarView& view = show();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // Chips are reported by label and other widgets by object name. "(none)" means nothing has
    // focus.
    const auto current = [] {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return QStringLiteral("(none)");
        const QString label = ui::Button::textOf(focused);
        return focused->objectName() == "filterChip" ? label : focused->objectName();
    };
    QList<ui::Button*> chips = named<ui::Button>(view, "filterChip");
    ASSERT_FALSE(chips.isEmpty());
    std::sort(chips.begin(), chips.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    chips.first()->setFocus(Qt::TabFocusReason);
    QStringList walked{current()};
    // Ten Tabs from the first chip cover every control and wrap back to All.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.append(current());
    }
    EXPECT_EQ(walked, (QStringList{"All", "Default", "Office", "Anna's alerts", "copyURLButton", "eventList",
                                   "disconnectButton", "quitButton", "webLink", "updateButton", "All"}));
    // Back again with Shift-Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Shift-Tab from All goes back to the last control, the update button.
    EXPECT_EQ(current(), "updateButton");
}

TEST_F(MenuBarViewTest, UpdateButtonFollowsTheUpdateState)
{
    struct Case {
        bool available;
        std::optional<QString> version;
        std::optional<QString> label; // none: no button
    };
    // An available update with a version reads "Update 2.1.0", with no version "Update available",
    // and with an empty version "Update " with a trailing space. No button appears unless an
    // update is available, whatever the version.
    const QList<Case> cases{{true, QStringLiteral("2.1.0"), QStringLiteral("Update 2.1.0")},
                            {true, std::nullopt, QStringLiteral("Update available")},
                            {true, QString(), QStringLiteral("Update ")},
                            {false, QStringLiteral("2.1.0"), std::nullopt},
                            {false, std::nullopt, std::nullopt}};
    MenuBarView& view = show();
    for (const Case& c : cases) {
        state().setIsUpdateAvailable(c.available);
        state().setAvailableUpdateVersion(c.version);
        settle();
        QWidget* button = one(view, "updateButton");
        if (c.label) {
            ASSERT_NE(button, nullptr) << c.label->toStdString();
            EXPECT_EQ(buttonText(button), *c.label);
            EXPECT_EQ(qobject_cast<ui::Button*>(button)->buttonStyle(), ui::Button::Style::Link);
        } else {
            EXPECT_EQ(button, nullptr);
            // The name and the link stay at the leading end.
            QWidget* name = one(view, "nameAndVersion");
            // Without the update button, the name stays at the footer's leading padding of 14.
            EXPECT_EQ(name->mapTo(one(view, "footer"), QPoint()).x(), 14);
        }
    }
}

TEST_F(MenuBarViewTest, DisconnectSwitchesToTheInvitationAtOnce)
{
    pair();
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents(events({"e1"}));
    state().setSelectedWebhookId(QStringLiteral("wh1"));
    MenuBarView& view = show();
    auto* disconnect = one<ui::Button>(view, "disconnectButton");
    ASSERT_NE(disconnect, nullptr);
    EXPECT_EQ(buttonText(disconnect), QStringLiteral("Disconnect"));
    disconnect->click();
    // No question asked: the state is unpaired right after the click.
    EXPECT_FALSE(state().isPaired());
    // Disconnect asks for no confirmation: no modal dialog is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    settle();
    EXPECT_NE(one(view, "notConnectedView"), nullptr);
    EXPECT_EQ(one(view, "pairedSection"), nullptr);
    EXPECT_EQ(one(view, "connectedBadge"), nullptr);
    EXPECT_EQ(one(view, "disconnectButton"), nullptr);
}

TEST_F(MenuBarViewTest, FooterShowsNameVersionAndTheWebLink)
{
    // Overrides the main bundle's info: a display name containing markup, version 3.2, build 77
    // and a secure website.
    QVariantMap info = foundation::Bundle::builtInInfoDictionary();
    info.insert("CFBundleDisplayName", "Other <b>Name</b>");
    info.insert("CFBundleShortVersionString", "3.2");
    info.insert("CFBundleVersion", "77");
    info.insert("MarluneWebsiteURL", "https://www.example.org/start");
    foundation::Bundle::main().setInfoDictionary(info);
    MenuBarView& view = show();
    EXPECT_EQ(textsIn(one(view, "header")), QStringList{"Marlune"});
    auto* name = one<ui::Text>(view, "nameAndVersion");
    ASSERT_NE(name, nullptr);
    // The footer reads name, then "v" with the short version, then the build in parentheses, all
    // as plain text.
    EXPECT_EQ(name->text(), QStringLiteral("Other <b>Name</b> v3.2 (77)"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // The link label drops the scheme from the address.
    EXPECT_EQ(buttonText(one(view, "webLink")), QStringLiteral("www.example.org/start"));

    // A trailing slash is dropped from the label too.
    EXPECT_EQ(MenuBarView::websiteLabel(QUrl("https://marlune.app")), QStringLiteral("marlune.app"));
    EXPECT_EQ(MenuBarView::websiteLabel(QUrl("https://marlune.app/")), QStringLiteral("marlune.app"));
}

TEST_F(MenuBarViewTest, AWebsiteSettingThatIsNoSecureAddressShowsNoLink)
{
    // Plain http, an address without a scheme, an empty setting and an integer all give an empty
    // websiteURL.
    for (const QVariant& setting : {QVariant("http://marlune.app"), QVariant("marlune.app"), QVariant(), QVariant(3)}) {
        QVariantMap info = foundation::Bundle::builtInInfoDictionary();
        info.insert("MarluneWebsiteURL", setting);
        foundation::Bundle::main().setInfoDictionary(info);
        EXPECT_TRUE(MenuBarView::websiteURL().isEmpty()) << setting.toString().toStdString();
    }
    MenuBarView& view = show();
    EXPECT_EQ(one(view, "webLink"), nullptr);
    EXPECT_NE(one(view, "nameAndVersion"), nullptr);
}

TEST_F(MenuBarViewTest, RedrawsOnlyWhenAValueItReadChanges)
{
    MenuBarView& view = show();
    // The builds after the first show are the baseline.
    int builds = view.buildCount();
    // Unpaired, the view reads neither the lists nor the events; it never reads the error text
    // or the readiness, nor the update version while no update is available.
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents(events({"e1"}));
    state().setSelectedWebhookId(QStringLiteral("wh1"));
    state().setErrorMessage(QStringLiteral("failed"));
    state().setIsReady(true);
    state().setAvailableUpdateVersion(QStringLiteral("9"));
    settle();
    // None of these values were read, so the view was not rebuilt.
    EXPECT_EQ(view.buildCount(), builds);

    pair();
    settle();
    // Pairing is read, so it causes exactly one rebuild.
    EXPECT_EQ(view.buildCount(), ++builds);
    // Equal values notify nobody.
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents(events({"e1"}));
    state().setIsPaired(true);
    settle();
    // Setting values equal to the current ones triggers no rebuild.
    EXPECT_EQ(view.buildCount(), builds);
    // Paired, the events are read, by the event list alone: it follows them in place and the
    // rest of the panel stays as it was.
    auto* section = one<ui::View>(view, "eventsSection");
    ASSERT_NE(section, nullptr);
    // The section's update count shows whether the event list followed the change in place.
    const int sectionUpdates = section->updateCount();
    state().setEvents(events({"e1", "e2"}));
    settle();
    EXPECT_EQ(view.buildCount(), builds);
    // The events section updates once while the panel itself keeps its build.
    EXPECT_EQ(section->updateCount(), sectionUpdates + 1);
    EXPECT_EQ(named(view, "eventRow").size(), 2);
    state().setIsUpdateAvailable(true);
    settle();
    // Once an update is available, the panel reads it, and from then on also the version, so each
    // change rebuilds once.
    EXPECT_EQ(view.buildCount(), ++builds);
    state().setAvailableUpdateVersion(QStringLiteral("10"));
    settle();
    EXPECT_EQ(view.buildCount(), ++builds);
}

TEST_F(MenuBarViewTest, StartUpBeginsWhenTheViewComesOnScreen)
{
    // Building a view that is never shown must not start initialization, even after pending events
    // run.
    auto* unshown = new MenuBarView();
    unshown->ensureBuilt();
    drainEvents();
    EXPECT_FALSE(state().isInitialized());
    delete unshown;

    MenuBarView& view = show();
    // Showing the view starts initialization and then readiness.
    EXPECT_TRUE(waitUntil([this] { return state().isInitialized(); }));
    // Nothing is configured, so the sign-in fails; the window shows no error.
    EXPECT_TRUE(waitUntil([this] { return state().isReady(); }));
    const int builds = view.buildCount();
    window()->hide();
    window()->show();
    settle();
    EXPECT_TRUE(state().isReady());
    // Hiding and showing again neither rebuilds the view nor clears readiness.
    EXPECT_EQ(view.buildCount(), builds);
}
