/*
 * Shows how long ago, or how far ahead, a date is, in short translated phrases. All instances
 * share one state: the set of shown texts and one timer that refreshes them. The timer runs only
 * while at least one text is shown. A test clock can replace the current UTC time for every
 * instance.
 */
#include "RelativeTimeText.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

namespace ui {

namespace {

constexpr const char* context = "RelativeTime";

struct Shared {
    QSet<RelativeTimeText*> visible;
    QTimer* timer = nullptr;
    std::function<QDateTime()> clock;
};

Shared& shared()
{
    static Shared instance;
    // The timer is made on first use and then kept for the whole run.
    if (!instance.timer) {
        instance.timer = new QTimer(QCoreApplication::instance());
        instance.timer->setInterval(RelativeTimeText::refreshIntervalMs);
        QObject::connect(instance.timer, &QTimer::timeout, [] { RelativeTimeText::refreshVisible(); });
    }
    return instance;
}

QDateTime now()
{
    const Shared& s = shared();
    // Without a test clock, the current time is taken in UTC.
    return s.clock ? s.clock() : QDateTime::currentDateTimeUtc();
}

QString phrase(qint64 count, const char* unit, bool isPast)
{
    // The unit key is translated with count as %n, so the translation can pick the plural form.
    const QString amount = QCoreApplication::translate(context, unit, nullptr, int(count));
    return isPast ? QCoreApplication::translate(context, "%1 ago").arg(amount)
                  : QCoreApplication::translate(context, "in %1").arg(amount);
}

} // namespace

RelativeTimeText::RelativeTimeText(const QDateTime& date, QWidget* parent) : Text(QString(), parent), m_date(date)
{
    refresh();
}

RelativeTimeText::~RelativeTimeText()
{
    Shared& s = shared();
    s.visible.remove(this);
    // A text destroyed while shown leaves the set here. The timer stops once no shown text is
    // left.
    if (s.visible.isEmpty())
        s.timer->stop();
}

void RelativeTimeText::setDate(const QDateTime& date)
{
    m_date = date;
    refresh();
}

QString RelativeTimeText::format(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid())
        return QString();
    // secsTo is positive when date lies before now, so 0 and above count as the past.
    const qint64 seconds = date.secsTo(now);
    const bool isPast = seconds >= 0;
    const qint64 magnitude = isPast ? seconds : -seconds;
    constexpr qint64 minute = 60, hour = 3600, day = 86400, week = 7 * day, month = 30 * day, year = 365 * day;
    if (magnitude < 1)
        return QCoreApplication::translate(context, "now");
    if (magnitude < minute)
        return phrase(magnitude, "%n sec.", isPast);
    if (magnitude < hour)
        return phrase(magnitude / minute, "%n min.", isPast);
    if (magnitude < day)
        return phrase(magnitude / hour, "%n hr.", isPast);
    if (magnitude < week) {
        const qint64 days = magnitude / day;
        // The day unit has separate singular and plural keys. The other units are abbreviations
        // with one key each.
        return phrase(days, days == 1 ? "%n day" : "%n days", isPast);
    }
    if (magnitude < 4 * week)
        return phrase(magnitude / week, "%n wk.", isPast);
    // Months are 30 days long. From 28 days, 4 weeks, the division can give 0, so it is raised to
    // 1: 29 days shows "1 mo.".
    if (magnitude < year)
        return phrase(std::max<qint64>(1, magnitude / month), "%n mo.", isPast);
    return phrase(magnitude / year, "%n yr.", isPast);
}

bool RelativeTimeText::isTimerActive()
{
    return shared().timer->isActive();
}

void RelativeTimeText::setClockForTesting(std::function<QDateTime()> clock)
{
    shared().clock = std::move(clock);
}

void RelativeTimeText::refreshVisible()
{
    // std::as_const lets the loop run without detaching the shared set.
    for (RelativeTimeText* text : std::as_const(shared().visible))
        text->refresh();
}

void RelativeTimeText::refresh()
{
    const QString shown = format(m_date, now());
    // Setting the text only when it differs keeps a tick that changes nothing from touching the
    // label.
    if (shown != text())
        setText(shown);
}

void RelativeTimeText::showEvent(QShowEvent* event)
{
    Text::showEvent(event);
    Shared& s = shared();
    s.visible.insert(this);
    // The text may have gone stale while hidden, so it is refreshed before it shows.
    refresh();
    if (!s.timer->isActive())
        s.timer->start();
}

void RelativeTimeText::hideEvent(QHideEvent* event)
{
    Text::hideEvent(event);
    Shared& s = shared();
    s.visible.remove(this);
    if (s.visible.isEmpty())
        s.timer->stop();
}

} // namespace ui
