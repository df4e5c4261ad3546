/*
 * Builds one event-list row from a MarluneEvent value: a coloured type icon, a text column and a
 * relative time. Each build restarts the AppStateReads tracker with the AppState found in the
 * environment. The only state the row reads is the shared webhook list, used for the badge, so
 * only a change to that list rebuilds the row through tracking. A new event value passed to
 * `setEvent` also triggers a rebuild, but only when it differs from the current one.
 */
#include "views/EventRowView.h"

#include "foundation/Text.h"
#include "ui/Environment.h"
#include "ui/Modifier.h"
#include "ui/RelativeTimeText.h"
#include "ui/ShapeView.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"

EventRowView::EventRowView(MarluneEvent event, QWidget* parent) : ui::View(parent), m_event(std::move(event))
{
    setObjectName(QStringLiteral("eventRow"));
    // The row spans the full width the list offers, whatever its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EventRowView::setEvent(const MarluneEvent& event)
{
    // Equal events return early, so a list update that passes unchanged events does not rebuild
    // their rows.
    if (event == m_event)
        return;
    m_event = event;
    invalidate();
}

// Maps each event type to a symbol name. Every enumerator has a case, so only a value outside the
// enum falls through.
QString EventRowView::typeSymbol(EventType type)
{
    switch (type) {
    case EventType::push: return QStringLiteral("bell.fill");
    case EventType::feed: return QStringLiteral("list.bullet.rectangle.fill");
    case EventType::widget: return QStringLiteral("square.grid.2x2.fill");
    case EventType::unknown: return QStringLiteral("questionmark.circle.fill");
    }
    // The return after Q_UNREACHABLE gives the function a value on every path.
    Q_UNREACHABLE();
    return QString();
}

// Uses the same four cases as `typeSymbol`. The colour tints both the symbol and its 15%-opacity
// rounded background in `typeIcon`.
ui::Color EventRowView::typeColor(EventType type)
{
    switch (type) {
    case EventType::push: return ui::Color::red();
    case EventType::feed: return ui::Color::blue();
    case EventType::widget: return ui::Color::purple();
    case EventType::unknown: return ui::Color::gray();
    }
    Q_UNREACHABLE();
    return ui::Color::gray();
}

bool EventRowView::matchesEventWebhook(const SharedWebhook& webhook) const
{
    return foundation::textEqual(webhook.webhookId, m_event.webhookId);
}

// Returns none when no AppState was found. Reading through `m_reads` registers the row for
// sharedWebhooksChanged, so a renamed or removed shared webhook rebuilds the badge.
std::optional<SharedWebhook> EventRowView::sharedWebhook()
{
    if (!m_reads.state())
        return std::nullopt;
    // Iteration stops at the first match, so with duplicate ids the earliest shared webhook gives
    // the badge.
    for (const SharedWebhook& webhook : m_reads.sharedWebhooks())
        if (matchesEventWebhook(webhook))
            return webhook;
    return std::nullopt;
}

QWidget* EventRowView::body()
{
    // Restarting the reads on every build keeps only the current build's registrations, from
    // `sharedWebhook` via `titleRow`.
    m_reads.begin(ui::Environment::object<AppState>(this));
    // Outside an environment that provides AppState, the row shows nothing.
    if (!m_reads.state())
        return nullptr;
    // A widget takes the pointer over its whole rectangle, so the padded row is its hit-test
    // shape as it stands.
    return ui::modify(rowContent()).padding(ui::edges::horizontal, 14).padding(ui::edges::vertical, 9);
}

QWidget* EventRowView::rowContent()
{
    // Children in order: icon, text column, a spacer of 8, then the time.
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 10);
    row->add(typeIcon());
    row->add(textColumn());
    row->addSpacer(8);
    // The timestamp is converted to a QDateTime once per build. RelativeTimeText is given only
    // that time, so the relative text is left to it.
    auto* time = new ui::RelativeTimeText(m_event.timestamp.toDateTime());
    time->setObjectName(QStringLiteral("eventTime"));
    time->setTextStyle(ui::TextStyle::Caption2).setStyle(ui::ShapeStyle::tertiary());
    // Kept at its ideal size: the text column gives way instead.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->add(time);
    return row;
}

QWidget* EventRowView::typeIcon() const
{
    // One colour is computed and used for both layers, so the background and the symbol always
    // match.
    const ui::Color color = typeColor(m_event.type);
    auto* icon = ui::Stack::layered(Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("typeIcon"));
    // The background is a 28×28 rounded rectangle with the symbol layered centred on top.
    icon->add(ui::modify(new ui::ShapeView(ui::Shape::roundedRectangle(7), color.opacity(0.15))).frame(28, 28));
    auto* symbol = new ui::SymbolView(typeSymbol(m_event.type), 12);
    symbol->setStyle(color);
    icon->add(symbol);
    return icon;
}

QWidget* EventRowView::textColumn()
{
    auto* column = ui::Stack::vertical(Qt::AlignLeft, 2);
    column->add(titleRow());
    // An empty body adds no widget at all, so the column then holds only the title row and takes
    // no extra line.
    if (!m_event.body.isEmpty()) {
        auto* body = new ui::Text(m_event.body);
        body->setObjectName(QStringLiteral("eventBody"));
        // Limited to one line so a long body cannot make the row taller.
        body->setTextStyle(ui::TextStyle::Caption).setStyle(ui::ShapeStyle::secondary()).setLineLimit(1);
        column->add(body);
    }
    return column;
}

QWidget* EventRowView::titleRow()
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 4);
    auto* title = new ui::Text(m_event.title);
    title->setObjectName(QStringLiteral("eventTitle"));
    title->setTextStyle(ui::TextStyle::Subheadline, ui::FontWeight::Medium).setLineLimit(1);
    row->add(title);
    // The badge is added only when a shared webhook matches the event's webhookId. An event from
    // the user's own webhook shows just the title.
    if (const std::optional<SharedWebhook> shared = sharedWebhook())
        row->add(sharedBadge(*shared));
    return row;
}

QWidget* EventRowView::sharedBadge(const SharedWebhook& webhook)
{
    // The badge shows the webhook's name as it stands.
    auto* name = new ui::Text(webhook.webhookName);
    // One line, cut before the title is: the badge gives way first.
    name->setSystemFont(8, ui::FontWeight::Bold).setLineLimit(1);
    // Negative layout priority makes the badge give up width before the title does.
    QWidget* badge = ui::modify(name)
                         .padding(ui::edges::horizontal, 4)
                         .padding(ui::edges::vertical, 1)
                         .background(ui::Color::blue().opacity(0.1))
                         .foreground(ui::Color::blue())
                         .clipShape(ui::Shape::capsule())
                         .layoutPriority(-1);
    badge->setObjectName(QStringLiteral("sharedBadge"));
    return badge;
}
