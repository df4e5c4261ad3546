/*
 * Tests ui::RelativeTimeText, both its static format() and the live labels. A table pins the
 * abbreviated wording for each distance from a fixed moment, past and future. A fixture replaces
 * the widget's clock with one returning m_now, so tests move time by assigning to m_now. The
 * shared refresh timer must run only while at least one text is visible. refreshVisible() updates
 * only shown labels, and hidden labels catch up when they are shown.
 */
#include "ui/RelativeTimeText.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(RelativeTimeFormat, AbbreviatedUnits)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {0, "now"},
        {1, "1 sec. ago"},
        {59, "59 sec. ago"},
        {60, "1 min. ago"},
        {125, "2 min. ago"},
        {3599, "59 min. ago"},
        {3600, "1 hr. ago"},
        {86399, "23 hr. ago"},
        {86400, "1 day ago"},
        {3 * 86400, "3 days ago"},
        {7 * 86400, "1 wk. ago"},
        {60 * 86400, "2 mo. ago"},
        {400 * 86400, "1 yr. ago"},
        {-90, "in 1 min."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::RelativeTimeText::format(now.addSecs(-c.secondsAgo), now).toStdString(), c.text) << c.secondsAgo;
    // An invalid, default-constructed date formats to an empty string.
    EXPECT_TRUE(ui::RelativeTimeText::format(QDateTime(), now).isEmpty());
}

namespace {

class RelativeTimeRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // The lambda captures this, so it must be cleared in TearDown before the fixture is
        // destroyed.
        ui::RelativeTimeText::setClockForTesting([this] { return m_now; });
    }
    void TearDown() override { ui::RelativeTimeText::setClockForTesting({}); }

    QDateTime m_now;
};

} // namespace

TEST_F(RelativeTimeRefresh, TimerRunsOnlyWhileSomeTextIsShown)
{
    QWidget window;
    auto* first = new ui::RelativeTimeText(m_now.addSecs(-5), &window);
    auto* second = new ui::RelativeTimeText(m_now.addSecs(-5), &window);
    // Texts inside a window that was never shown do not start the timer.
    EXPECT_FALSE(ui::RelativeTimeText::isTimerActive());

    window.show();
    EXPECT_TRUE(ui::RelativeTimeText::isTimerActive());
    second->hide();
    // One visible text is enough to keep the timer running.
    EXPECT_TRUE(ui::RelativeTimeText::isTimerActive());
    window.hide();
    EXPECT_FALSE(ui::RelativeTimeText::isTimerActive());

    window.show();
    delete first;
    delete second;
    // Deleting the last visible texts must stop the timer without any hide event.
    EXPECT_FALSE(ui::RelativeTimeText::isTimerActive());
}

TEST_F(RelativeTimeRefresh, ShownTextsFollowTheClockHiddenOnesCatchUpWhenShown)
{
    QWidget window;
    auto* shown = new ui::RelativeTimeText(m_now.addSecs(-5), &window);
    auto* hidden = new ui::RelativeTimeText(m_now.addSecs(-5), &window);
    hidden->hide();
    window.show();
    EXPECT_EQ(shown->text(), QStringLiteral("5 sec. ago"));

    m_now = m_now.addSecs(120);
    ui::RelativeTimeText::refreshVisible();
    EXPECT_EQ(shown->text(), QStringLiteral("2 min. ago"));
    // A hidden label is skipped by the refresh and keeps its stale text.
    EXPECT_EQ(hidden->text(), QStringLiteral("5 sec. ago"));

    hidden->show();
    // Showing the label reformats it against the current clock, so it matches its sibling.
    EXPECT_EQ(hidden->text(), QStringLiteral("2 min. ago"));
}
