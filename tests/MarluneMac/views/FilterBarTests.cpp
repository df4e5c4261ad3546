/*
 * Checks the filter chip bar in MenuBarView: chip order and labels, which chips look selected, the
 * selected and unselected styling, selection by mouse and keyboard, the copy-URL button and
 * sideways scrolling. The fixture pairs in SetUp, so every test sees the paired panel. show hosts
 * a new MenuBarView and stores it in m_view, which all the helpers search. Chips are found by the
 * object name filterChip and told apart by their chipLabel and isSelected properties. State
 * changes go through AppState setters followed by settle, so the rebuilt bar is in place before
 * any lookup.
 */
#include "views/EventRowView.h"
#include "views/FilterChip.h"
#include "views/MenuBarView.h"

#include "MenuBarViewFixture.h"

#include "ui/Box.h"
#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/Localized.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class FilterBarTest : public ViewFixture {
protected:
    // Pairing must follow the base SetUp, because the AppState exists only after that call.
    void SetUp() override
    {
        ViewFixture::SetUp();
        pair();
    }

    // m_view is set before the reference is returned. Every helper below dereferences m_view, so
    // show must be called first.
    MenuBarView& show() { return *(m_view = host(new MenuBarView())); }

    // Every chip in the view's current build, in findChildren order.
    QList<ui::Button*> chips() const { return named<ui::Button>(*m_view, "filterChip"); }
    QStringList chipLabels() const
    {
        QStringList labels;
        for (const ui::Button* chip : chips())
            labels.append(chip->property("chipLabel").toString());
        return labels;
    }
    // Labels of the chips whose isSelected property is true, in the same order as chips().
    QStringList selectedChips() const
    {
        QStringList labels;
        for (const ui::Button* chip : chips())
            if (chip->property("isSelected").toBool())
                labels.append(chip->property("chipLabel").toString());
        return labels;
    }
    // Returns the first chip with an exactly equal label, or null when none has it.
    ui::Button* chip(const QString& label) const
    {
        for (ui::Button* chip : chips())
            if (chip->property("chipLabel").toString() == label)
                return chip;
        return nullptr;
    }
    // Null when the copy button is absent or appears more than once.
    ui::Button* copyButton() const { return one<ui::Button>(*m_view, "copyURLButton"); }
    // Counts the rows of the current build, so it reflects the active filter.
    int rows() const { return named(*m_view, "eventRow").size(); }

    MenuBarView* m_view = nullptr;
};

} // namespace

TEST_F(FilterBarTest, ChipsComeInOrderWithTheirNames)
{
    state().setWebhooks({ownWebhook("wh1", "Standard"), ownWebhook("wh2", "standard"), ownWebhook("wh3", "<b>x</b>")});
    state().setSharedWebhooks({sharedWebhook("sh1", "Standard"), sharedWebhook("sh2", "Anna")});
    show();
    // "All" comes first, then own webhooks in list order, then shared ones. The own webhook named
    // exactly "Standard" is shown as "Default", while "standard" and the shared "Standard" keep
    // their names, so that renaming is case-sensitive and applies only to own webhooks.
    EXPECT_EQ(chipLabels(), (QStringList{"All", "Default", "standard", "<b>x</b>", "Standard", "Anna"}));
    // Labels are plain text: markup shows as typed.
    const auto* label = chip("<b>x</b>")->findChild<ui::Text*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The All chip carries tray.2.fill and a shared chip carries star.
    EXPECT_EQ(chip("All")->findChild<ui::SymbolView*>()->name(), QStringLiteral("tray.2.fill"));
    EXPECT_EQ(chip("Anna")->findChild<ui::SymbolView*>()->name(), QStringLiteral("star"));
}

TEST_F(FilterBarTest, ChipsLookSelectedByWebhookId)
{
    state().setWebhooks({ownWebhook("same", "Mine")});
    state().setSharedWebhooks({sharedWebhook("same", "Theirs"), sharedWebhook("sh2", "Other")});
    show();
    EXPECT_EQ(selectedChips(), QStringList{"All"});
    state().setSelectedWebhookId(QStringLiteral("same"));
    settle();
    // An own and a shared webhook with the same id are both selected.
    EXPECT_EQ(selectedChips(), (QStringList{"Mine", "Theirs"}));
    state().setSelectedWebhookId(QStringLiteral("gone"));
    settle();
    // An id that matches no webhook selects no chip, not even All.
    EXPECT_EQ(selectedChips(), QStringList());
    // No current webhook, so nothing to copy.
    EXPECT_EQ(copyButton(), nullptr);
}

TEST_F(FilterBarTest, SelectedAndUnselectedLooks)
{
    state().setWebhooks({ownWebhook("wh1", "Mine")});
    state().setSharedWebhooks({sharedWebhook("sh1", "Theirs")});
    state().setSelectedWebhookId(QStringLiteral("sh1"));
    show();
    struct Case {
        QString label;
        bool selected;
        ui::Color color;
    };
    // Each chip's colour is used only when the chip is selected. Unselected chips all expect a 5%
    // primary background, a clear border and secondary text.
    for (const Case& c : {Case{"All", false, ui::Color::secondary()}, Case{"Mine", false, ui::Color::red()},
                          Case{"Theirs", true, ui::Color::blue()}}) {
        ui::Button* button = chip(c.label);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->buttonStyle(), ui::Button::Style::Plain);
        // The outermost layer draws the outline, the one inside it the background.
        auto* outline = qobject_cast<ui::Box*>(button->label());
        ASSERT_NE(outline, nullptr);
        auto* capsule = qobject_cast<ui::Box*>(outline->content());
        ASSERT_NE(capsule, nullptr);
        // The capsule pads its label by 10 horizontally and 5 vertically and clips to its shape.
        EXPECT_EQ(capsule->margins(), QMargins(10, 5, 10, 5));
        EXPECT_TRUE(capsule->hasClip());
        const QColor background =
            (c.selected ? c.color.opacity(0.15) : ui::Color::primary().opacity(0.05)).resolved(capsule);
        EXPECT_EQ(capsule->backgroundColor(), background) << c.label.toStdString();
        EXPECT_EQ(outline->borderColor(), (c.selected ? c.color.opacity(0.3) : ui::Color::clear()).resolved(outline));
        auto* text = button->findChild<ui::Text*>();
        EXPECT_EQ(text->color(), (c.selected ? c.color : ui::Color::secondary()).resolved(text));
        EXPECT_EQ(text->font(), ui::Font::system(11, ui::FontWeight::Medium));
    }
}

TEST_F(FilterBarTest, ClickingTheSelectedChipAgainNotifiesNobody)
{
    state().setWebhooks({ownWebhook("wh1", "Mine")});
    state().setSharedWebhooks({sharedWebhook("sh1", "Theirs")});
    show();
    // The spy counts change notifications, which shows whether a click actually set a new
    // selection.
    QSignalSpy selection(&state(), &AppState::selectedWebhookIdChanged);
    // With nothing selected, All is already the current choice, so clicking it must emit nothing.
    chip("All")->click();
    EXPECT_EQ(selection.count(), 0);
    chip("Theirs")->click();
    EXPECT_EQ(state().selectedWebhookId(), QStringLiteral("sh1"));
    EXPECT_EQ(selection.count(), 1);
    settle();
    // Chips do not toggle.
    chip("Theirs")->click();
    // Settling between the clicks rebuilds the bar, so the second click goes to the new Theirs
    // chip.
    settle();
    EXPECT_EQ(state().selectedWebhookId(), QStringLiteral("sh1"));
    // A click on the chip that is already selected keeps the same id and sends no second
    // notification.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(selectedChips(), QStringList{"Theirs"});
}

TEST_F(FilterBarTest, AllReturnsToTheFullList)
{
    state().setWebhooks({ownWebhook("wh1", "Mine"), ownWebhook("wh2", "Work")});
    state().setEvents(
        {event("e1", {.webhookId = "wh1"}), event("e2", {.webhookId = "wh2"}), event("e3", {.webhookId = "wh1"})});
    show();
    EXPECT_EQ(rows(), 3);
    chip("Work")->click();
    settle();
    EXPECT_EQ(rows(), 1);
    chip("All")->click();
    settle();
    // All clears the selection to no value rather than setting an empty id, and the list shows
    // every event again.
    EXPECT_FALSE(state().selectedWebhookId().has_value());
    EXPECT_EQ(rows(), 3);
}

TEST_F(FilterBarTest, CopyReplacesThePasteboardWithTheURL)
{
    state().setSharedWebhooks({sharedWebhook("sh1", "Theirs")});
    // The angle brackets in the id test escaping: the URL must end with wh%3C1%3E.
    state().setWebhooks({ownWebhook("wh<1>", "Mine")});
    show();
    // Even with no selection, webhookURL has a value and the copy button is present. The escaped
    // own id at its end shows the own webhook is the current one here.
    const QString url = *state().webhookURL();
    EXPECT_TRUE(url.endsWith(QStringLiteral("/webhook/wh%3C1%3E")));
    ui::Button* copy = copyButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), ui::plainToolTip(url));

    // The clipboard is filled first with HTML and a custom format. After the copy only plain text
    // may remain, so the copy must replace all clipboard data rather than add a text entry.
    auto* previous = new QMimeData();
    previous->setHtml(QStringLiteral("<p>old</p>"));
    previous->setData(QStringLiteral("application/x-other"), "data");
    QGuiApplication::clipboard()->setMimeData(previous);
    copy->click();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), url);
    EXPECT_FALSE(now->hasHtml());
    EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-other")));

    // The button follows the current webhook.
    chip("Theirs")->click();
    settle();
    ASSERT_NE(copyButton(), nullptr);
    copyButton()->click();
    // After Theirs is selected, the new copy button copies the shared webhook's URL, ending in
    // /webhook/sh1.
    EXPECT_EQ(ui::Pasteboard::general().string(), *state().webhookURL());
    EXPECT_TRUE(ui::Pasteboard::general().string().endsWith(QStringLiteral("/webhook/sh1")));
}

TEST_F(FilterBarTest, ManyChipsScrollSidewaysWhileTheCopyButtonStays)
{
    QList<UserWebhook> many;
    // Twelve own chips make the row wider than the 340 panel.
    for (int i = 0; i < 12; ++i)
        many.append(ownWebhook(QStringLiteral("wh%1").arg(i), QStringLiteral("Webhook %1").arg(i)));
    state().setWebhooks(many);
    MenuBarView& view = show();
    auto* scroll = one<ui::ScrollView>(view, "filterChips");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The content is wider than the viewport, so the chips scroll sideways even though both scroll
    // bars are hidden.
    EXPECT_GT(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_EQ(qobject_cast<ui::Box*>(scroll->widget())->margins(), QMargins(14, 0, 14, 0));
    ui::Button* copy = copyButton();
    ASSERT_NE(copy, nullptr);
    // The copy button sits outside the scroll area, so scrolling cannot move it.
    EXPECT_FALSE(scroll->isAncestorOf(copy));
    const int copyX = copy->mapTo(&view, QPoint()).x();
    EXPECT_EQ(copyX + copy->width(), view.width());
    // After scrolling to the far end, the copy button's x must match the value measured before.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    EXPECT_EQ(copy->mapTo(&view, QPoint()).x(), copyX);
}

TEST_F(FilterBarTest, AChipPressedFromTheKeyboardFiltersTheListInPlaceAndKeepsTheFocus)
{
    state().setWebhooks({ownWebhook("wh1", "Home"), ownWebhook("wh2", "Office")});
    state().setEvents(
        {event("a", {.webhookId = "wh1"}), event("b", {.webhookId = "wh2"}), event("c", {.webhookId = "wh1"})});
    MenuBarView& view = show();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // Rows are keyed by event id in QPointers, so a row that gets deleted reads as null instead of
    // dangling.
    QHash<QString, QPointer<EventRowView>> rows;
    for (EventRowView* row : named<EventRowView>(view, "eventRow"))
        rows.insert(*row->event().id, row);
    // The view's own build count, used to show that only the bar is rebuilt.
    const int builds = view.buildCount();

    // Tab focus on All, then a real Tab key, must land on Home, the next chip in order.
    chip("All")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chip("Home"));
    // Space on the focused button presses it, which is the keyboard path to selection.
    QTest::keyClick(chip("Home"), Qt::Key_Space);
    settle();

    EXPECT_EQ(state().selectedWebhookId(), std::optional<QString>("wh1"));
    EXPECT_EQ(selectedChips(), QStringList{"Home"});
    // Only the bar was built again; the rows that stay are the ones shown before.
    EXPECT_EQ(view.buildCount(), builds);
    QStringList shown;
    for (EventRowView* row : named<EventRowView>(view, "eventRow")) {
        shown.append(*row->event().id);
        // Each row still shown is the same object that existed before the filter.
        EXPECT_EQ(rows.value(*row->event().id), row);
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"a", "c"}));
    // The focus stays on the chip, now the new one, with its ring.
    EXPECT_EQ(QApplication::focusWidget(), chip("Home"));
    // Focus moves to the rebuilt Home chip and keeps its visible focus ring.
    EXPECT_NE(ui::FocusRing::of(chip("Home")), nullptr);
}
