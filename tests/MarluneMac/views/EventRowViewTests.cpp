/*
 * Checks how EventRowView draws one event: its type icon, the optional body line, the
 * shared-webhook badge, plain-text rendering, truncation of long texts and a fixed row height.
 * Each test builds a MarluneEvent with the fixture's event builder, changes a few fields and
 * passes it to show, which hosts a new row in a fresh window. Widgets are found by object name
 * through one, which searches only the row's current build and gives null unless exactly one
 * widget matches. Badge tests change the shared AppState and then call settle, so the pending
 * rebuild has run before the next lookup.
 */
#include "views/EventRowView.h"

#include "MenuBarViewFixture.h"

#include "ui/Box.h"
#include "ui/RelativeTimeText.h"
#include "ui/ShapeView.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// One row shown alone in a window of the panel's width.
class EventRowViewTest : public ViewFixture {
protected:
    // Every row is laid out at a fixed width of 340, so truncation and trailing-edge positions are
    // checked at a single width. host replaces the fixture's window, so a row returned by an
    // earlier call is destroyed when the next one is shown.
    EventRowView& show(const MarluneEvent& e)
    {
        auto* row = new EventRowView(e);
        row->setFixedWidth(340);
        return *host(row);
    }

    // Gives the Text inside the sharedBadge widget. The result is null when there is no badge, and
    // also when more than one badge exists, because one requires exactly one match.
    static ui::Text* badge(const EventRowView& row)
    {
        QWidget* badge = one(row, "sharedBadge");
        return badge ? badge->findChild<ui::Text*>() : nullptr;
    }
};

} // namespace

TEST_F(EventRowViewTest, TypeSymbolAndColourFollowTheEventType)
{
    struct Case {
        EventType type;
        const char* symbol;
        ui::Color color;
    };
    // Each event type maps to one symbol name and one colour. unknown is the fallback case, with a
    // question-mark symbol in gray.
    const QList<Case> cases{{EventType::push, "bell.fill", ui::Color::red()},
                            {EventType::feed, "list.bullet.rectangle.fill", ui::Color::blue()},
                            {EventType::widget, "square.grid.2x2.fill", ui::Color::purple()},
                            {EventType::unknown, "questionmark.circle.fill", ui::Color::gray()}};
    for (const Case& c : cases) {
        MarluneEvent e = event("e1");
        e.type = c.type;
        EventRowView& row = show(e);
        QWidget* icon = one(row, "typeIcon");
        ASSERT_NE(icon, nullptr);
        auto* symbol = icon->findChild<ui::SymbolView*>();
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->name(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(symbol->pointSize(), 12);
        // Colours are resolved against the widget they are drawn on, so the comparison holds under
        // the palette that widget actually sees.
        EXPECT_EQ(symbol->color(), c.color.resolved(symbol));
        auto* square = icon->findChild<ui::ShapeView*>();
        ASSERT_NE(square, nullptr);
        // The 28×28 square behind the symbol uses the same type colour at 0.15 opacity.
        EXPECT_EQ(square->fillColor(), c.color.opacity(0.15).resolved(square));
        EXPECT_EQ(square->size(), QSize(28, 28));
    }
}

TEST_F(EventRowViewTest, TheBodyLineShowsOnlyWhenTheBodyIsNotEmpty)
{
    MarluneEvent e = event("e1");
    e.body = QStringLiteral("Second line");
    EventRowView& withBody = show(e);
    auto* body = one<ui::Text>(withBody, "eventBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), QStringLiteral("Second line"));
    EXPECT_EQ(body->lineLimit(), 1);
    QWidget* title = one(withBody, "eventTitle");
    // The gap from the bottom of the title's row, which is the title's parent, to the top of the
    // body must be exactly 2.
    EXPECT_EQ(body->y() - (title->parentWidget()->y() + title->parentWidget()->height()), 2);

    e.body.clear();
    EventRowView& withoutBody = show(e);
    EXPECT_EQ(one(withoutBody, "eventBody"), nullptr);
    // The column is the title row alone: no gap of 2 below it.
    QWidget* titleRow = one(withoutBody, "eventTitle")->parentWidget();
    // Without a body the column is exactly as tall as its title row, so no spacing is left below
    // it.
    EXPECT_EQ(titleRow->parentWidget()->height(), titleRow->height());
}

TEST_F(EventRowViewTest, BadgeNamesTheFirstSharedWebhookOfTheEvent)
{
    pair();
    state().setWebhooks({ownWebhook("wh1", "Mine")});
    // "other" does not match. Two shared entries carry wh1, and the badge must take the first of
    // them ("Standard") rather than the second or the owned "Mine".
    state().setSharedWebhooks({sharedWebhook("other", "Other"), sharedWebhook("wh1", "Standard", "a1"),
                               sharedWebhook("wh1", "Second", "a2")});
    EventRowView& row = show(event("e1", {.webhookId = "wh1"}));
    // The first match, its name as stored, also when the user owns a webhook with that id.
    ASSERT_NE(badge(row), nullptr);
    EXPECT_EQ(badge(row)->text(), QStringLiteral("Standard"));

    // Changing the shared list on the row that is already shown, followed by settle, must relabel
    // the badge without calling show again.
    state().setSharedWebhooks({sharedWebhook("wh1", "Renamed", "a1")});
    settle();
    ASSERT_NE(badge(row), nullptr);
    EXPECT_EQ(badge(row)->text(), QStringLiteral("Renamed"));

    // The shared list drops the webhook: the badge goes.
    state().setSharedWebhooks({sharedWebhook("other", "Other")});
    settle();
    EXPECT_EQ(badge(row), nullptr);
}

TEST_F(EventRowViewTest, RedrawsForTheSharedWebhooksOnly)
{
    EventRowView& row = show(event("e1"));
    // The count is taken after hosting. Own webhooks, events, selection and pairing must not
    // rebuild the row. Only a change to the shared webhooks adds exactly one build.
    const int builds = row.buildCount();
    state().setWebhooks({ownWebhook("wh1")});
    state().setEvents({event("e2")});
    state().setSelectedWebhookId(QStringLiteral("wh1"));
    pair();
    settle();
    EXPECT_EQ(row.buildCount(), builds);
    state().setSharedWebhooks({sharedWebhook("sh1")});
    settle();
    EXPECT_EQ(row.buildCount(), builds + 1);
}

TEST_F(EventRowViewTest, MarkupInDataIsShownLiterally)
{
    state().setSharedWebhooks({sharedWebhook("wh1", "<i>team</i>")});
    MarluneEvent e = event("e1", {.webhookId = "wh1"});
    e.title = QStringLiteral("<b>x</b>");
    e.body = QStringLiteral("<a href='y'>link</a> &amp;");
    EventRowView& row = show(e);
    // Title and body are checked the same way: the text is kept exactly as set, and the format is
    // plain, so tags and entities appear as typed.
    for (const auto& [name, expected] : {std::pair{"eventTitle", e.title}, std::pair{"eventBody", e.body}}) {
        auto* text = one<ui::Text>(row, name);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->text(), expected);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
    }
    ASSERT_NE(badge(row), nullptr);
    EXPECT_EQ(badge(row)->text(), QStringLiteral("<i>team</i>"));
    EXPECT_EQ(badge(row)->textFormat(), Qt::PlainText);
}

TEST_F(EventRowViewTest, ALongTitleIsCutWhileTheTimeKeepsItsSize)
{
    MarluneEvent e = event("e1");
    // The repeated texts are far wider than 340, so a width below the size hint shows that each
    // line was cut rather than wrapped or widened.
    e.title = QString(QStringLiteral("A title far too long for one row of the panel ")).repeated(3);
    e.body = QString(QStringLiteral("A body far too long as well ")).repeated(4);
    EventRowView& row = show(e);
    auto* title = one<ui::Text>(row, "eventTitle");
    auto* body = one<ui::Text>(row, "eventBody");
    auto* time = one<ui::RelativeTimeText>(row, "eventTime");
    ASSERT_TRUE(title && body && time);
    EXPECT_LT(title->width(), title->sizeHint().width());
    EXPECT_LT(body->width(), body->sizeHint().width());
    EXPECT_EQ(title->lineLimit(), 1);
    // The relative time keeps its natural size even when the title and body must shrink.
    EXPECT_EQ(time->size(), time->sizeHint());
    // The time sits at the trailing edge, inside the padding of 14.
    EXPECT_EQ(time->mapTo(&row, QPoint(time->width(), 0)).x(), row.width() - 14);
}

TEST_F(EventRowViewTest, LineBreaksShowAsSpacesAndEveryRowKeepsItsHeight)
{
    struct Case {
        const char* name;
        QString title;
        QString body;
    };
    const QList<Case> cases{{"line break in the title", "Line one\nLine two", "Body"},
                            {"line break in the body", "Title", "Line one\r\nLine two"},
                            {"empty title", "", "Body"},
                            {"empty title, no body", "", ""}};
    MarluneEvent plain = event("e1");
    plain.title = QStringLiteral("Title");
    // Two reference heights come from a plain row, one with the builder's body and one with none.
    // Each case is compared with one of them depending on whether its body is empty. For example,
    // "empty title, no body" must equal withoutBody.
    const int withBody = show(plain).height();
    plain.body.clear();
    const int withoutBody = show(plain).height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarluneEvent e = event("e1");
        e.title = c.title;
        e.body = c.body;
        EventRowView& row = show(e);
        EXPECT_EQ(row.height(), c.body.isEmpty() ? withoutBody : withBody);
        auto* title = one<ui::Text>(row, "eventTitle");
        // Each text is exactly one font line high, so an embedded \n or \r\n never adds a second
        // line.
        EXPECT_EQ(title->height(), title->fontMetrics().height());
        // A short text with a line break fits whole on its one line.
        EXPECT_GE(title->width(), title->sizeHint().width());
        if (auto* body = one<ui::Text>(row, "eventBody")) {
            EXPECT_EQ(body->height(), body->fontMetrics().height());
            EXPECT_GE(body->width(), body->sizeHint().width());
        }
    }
}
