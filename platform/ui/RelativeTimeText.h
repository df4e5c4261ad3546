#pragma once

#include "Text.h"

#include <QDateTime>

#include <functional>

namespace ui {

// The time since (or until) a date, in the abbreviated relative style ("2 min. ago"), kept
// current while shown. All instances share one timer, which runs only while at least one of
// them is visible; hidden instances cost nothing and catch up when shown again.
class RelativeTimeText : public Text {
    Q_OBJECT

public:
    explicit RelativeTimeText(const QDateTime& date = QDateTime(), QWidget* parent = nullptr);
    ~RelativeTimeText() override;

    void setDate(const QDateTime& date);
    const QDateTime& date() const { return m_date; }

    static QString format(const QDateTime& date, const QDateTime& now);

    // How often the shown texts are brought up to date.
    static constexpr int refreshIntervalMs = 1000;
    static bool isTimerActive();
    // Replaces the clock (tests); an empty function restores the system clock.
    static void setClockForTesting(std::function<QDateTime()> clock);
    // Brings every shown instance up to date now, as the timer does.
    static void refreshVisible();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    QDateTime m_date;
};

} // namespace ui
