/*
 * Builds the menu-bar panel: a header, then either the not-connected invitation or the paired
 * section, then a footer. The panel's own AppStateReads tracks the pairing, the webhook lists and
 * the update fields it reads. The filter bar and the event list are Section subviews with their
 * own trackers, so a new selection or new events rebuild or update only them. Because rebuilding
 * replaces the scroll views, `keepScrollOffset` carries each old scroll position over to the new
 * tree. Every time the panel appears, it also starts a task that awaits AppState::initialize.
 */
#include "views/MenuBarView.h"

#include "state/AppState.h"
#include "views/EventRowView.h"
#include "services/NotificationService.h"

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Environment.h"
#include "ui/ForEachStack.h"
#include "ui/Localized.h"
#include "ui/Modifier.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/ShapeView.h"
#include "ui/Stack.h"
#include "ui/SymbolView.h"
#include "ui/Text.h"
#include "foundation/Log.h"

#include <QDebug>
#include <QScrollBar>

#include <memory>

namespace {

// Applies the text style, and the shape style when one is given, and returns the same pointer so
// calls can be chained.
ui::Text* text(ui::Text* text, ui::TextStyle style, std::optional<ui::ShapeStyle> shapeStyle = std::nullopt)
{
    text->setTextStyle(style);
    if (shapeStyle)
        text->setStyle(*shapeStyle);
    return text;
}

// Null when the button's label is not a ui::Text.
ui::Text* labelOf(ui::Button* button)
{
    return qobject_cast<ui::Text*>(button->label());
}

// A footer button: plain, its text in the caption style and the secondary level.
ui::Button* footerButton(const char* key, const char* name)
{
    ui::Button* button = ui::Button::localized(key, ui::Button::Style::Plain);
    button->setObjectName(QString::fromLatin1(name));
    text(labelOf(button), ui::TextStyle::Caption, ui::ShapeStyle::secondary());
    return button;
}

// findChild searches the whole subtree by object name. The bar chosen follows the scroll view's
// axis: the vertical bar for the event list, the horizontal one for the chips.
QScrollBar* scrollBar(const QWidget* body, const char* name)
{
    const auto* scroll = body ? body->findChild<ui::ScrollView*>(QString::fromLatin1(name)) : nullptr;
    if (!scroll)
        return nullptr;
    return scroll->axis() == Qt::Vertical ? scroll->verticalScrollBar() : scroll->horizontalScrollBar();
}

// A new build replaces the scroll views: the new one is brought to the offset the old one had,
// as soon as its content is long enough, so new events or a new selection do not throw the
// list back to its top.
void keepScrollOffset(const QWidget* previous, const QWidget* next, const char* name)
{
    const QScrollBar* before = scrollBar(previous, name);
    QScrollBar* after = scrollBar(next, name);
    // An old offset of zero or less needs no restoring, and no handler is connected.
    if (!before || !after || before->value() <= 0)
        return;
    const int offset = before->value();
    // The connection is held in a shared_ptr so the lambda can disconnect itself. The lambda's
    // copy keeps the handle alive while it stays connected.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(after, &QScrollBar::rangeChanged, after, [after, offset, connection](int, int max) {
        // Example: old offset 120. The first range max is 40, so the value is set to 40 and the
        // handler stays connected. A later max of 300 sets the value to 120 and disconnects.
        after->setValue(std::min(offset, max));
        if (max >= offset)
            QObject::disconnect(*connection);
    });
}

} // namespace

// A part of the panel that is a view of its own, built again (or updated) for the values it
// reads without building the panel again. It finds the state through the panel, so that it can
// be built with it, and spans the panel's width.
class MenuBarView::Section : public ui::View {
public:
    // The Expanding horizontal policy makes the section span the panel's width.
    Section(MenuBarView* panel, const char* name) : m_panel(panel)
    {
        setObjectName(QString::fromLatin1(name));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    // Not owned here. The section is created inside the panel's own tree and reads AppState
    // through `appState()`.
    MenuBarView* m_panel;
    AppStateReads m_reads{this};
};

// The empty view or the event list: a change of the events or of the selection updates the rows
// of the list in place, keyed by each event's identity, so that only new or changed events build
// a row and the list keeps its scroll position and focus.
class MenuBarView::EventsSection : public Section {
public:
    explicit EventsSection(MenuBarView* panel) : Section(panel, "eventsSection") {}

protected:
    QWidget* body() override
    {
        // Reading first registers the section for selectedWebhookIdChanged and eventsChanged.
        const QList<MarluneEvent> events = read();
        // Cleared first so an empty view or a missing state leaves `m_rows` null, which is what
        // `updateBody` checks.
        m_rows = nullptr;
        if (!m_reads.state())
            return nullptr;
        if (events.isEmpty())
            return emptyEventsView();
        ui::ForEachStack* rows = nullptr;
        // `eventList` hands back its row stack through `rows`, which is kept for in-place updates.
        QWidget* list = m_panel->eventList(events, rows);
        m_rows = rows;
        return list;
    }
    bool updateBody() override
    {
        const QList<MarluneEvent> events = read();
        // Returns false when the kind of body must change. For example, the first event arrives
        // while the empty view is shown, or the last event goes while the list is shown. The same
        // happens when `m_rows`, a QPointer, has gone null because its widget was deleted.
        if (!m_reads.state() || events.isEmpty() != m_rows.isNull())
            return false;
        // With no events and no rows, the empty view stays as it is and counts as updated.
        if (m_rows)
            updateEventRows(m_rows, events);
        return true;
    }

private:
    QList<MarluneEvent> read()
    {
        // Restarted on every read, so only the two signals read by `filteredEvents` stay
        // connected.
        m_reads.begin(m_panel->appState());
        return m_reads.state() ? m_reads.filteredEvents() : QList<MarluneEvent>();
    }

    QPointer<ui::ForEachStack> m_rows;
};

// The filter bar: a new selection builds the chips again, not the panel.
class MenuBarView::FilterSection : public Section {
public:
    explicit FilterSection(MenuBarView* panel) : Section(panel, "filterBar") {}

protected:
    QWidget* body() override
    {
        m_reads.begin(m_panel->appState());
        if (!m_reads.state())
            return nullptr;
        // The section's own reads are passed in, so selection, webhook list and current-webhook
        // changes rebuild this section, not the panel.
        QWidget* built = m_panel->filterSection(m_reads);
        // `currentBody()` is the body about to be replaced. Its chips' offset is carried to the
        // new one.
        keepScrollOffset(currentBody(), built, "filterChips");
        return built;
    }
};

MenuBarView::MenuBarView(QWidget* parent) : ui::View(parent)
{
    setObjectName(QStringLiteral("menuBarView"));
    // Connected to `appeared`, so a start task begins each time the panel is shown.
    connect(this, &ui::View::appeared, this, &MenuBarView::startTask);
}

AppState* MenuBarView::appState() const
{
    return ui::Environment::object<AppState>(this);
}

// Start-up runs in a main-thread task of its own each time the view comes on screen; the
// handle is not kept, and AppState::initialize returns at once after its first run.
void MenuBarView::startTask()
{
    async::Task::start(
        [state = QPointer<AppState>(appState())](async::Task task) { return runStartTask(std::move(task), state); });
}

QCoro::Task<void> MenuBarView::runStartTask(async::Task, QPointer<AppState> state)
{
    if (state)
        co_await state->initialize();
}

QWidget* MenuBarView::body()
{
    // Restarting the reads drops the previous panel build's registrations before `content` reads
    // anew.
    m_reads.begin(appState());
    // Outside a scene there is no state to show.
    if (!m_reads.state())
        return nullptr;
    auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 0);
    stack->add(content());
    // The width is fixed at 340 and the height is left to the content.
    QWidget* built = ui::modify(stack).frame(340, std::nullopt);
    // The sections were already built inside `built` by `pairedSection`, so both scroll views can
    // be found now. If a name is absent from either tree, nothing is carried over for it.
    keepScrollOffset(currentBody(), built, "eventList");
    keepScrollOffset(currentBody(), built, "filterChips");
    return built;
}

QWidget* MenuBarView::content()
{
    auto* content = ui::Stack::vertical(Qt::AlignHCenter, 0);
    content->add(header());
    content->addDivider();
    // Reading `isPaired` here registers the panel for isPairedChanged, so pairing or unpairing
    // swaps this part.
    content->add(m_reads.isPaired() ? pairedSection() : notConnectedView());
    content->addDivider();
    content->add(footer());
    return content;
}

QWidget* MenuBarView::header()
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 8);
    auto* name = ui::Text::localized("Marlune");
    name->setTextStyle(ui::TextStyle::Headline, ui::FontWeight::Bold);
    row->add(name);
    row->addSpacer();
    // This second read of `isPaired` in one build adds no second connection.
    if (m_reads.isPaired())
        row->add(connectedBadge());
    QWidget* header = ui::modify(row).padding(ui::edges::horizontal, 14).padding(ui::edges::vertical, 11);
    header->setObjectName(QStringLiteral("header"));
    return header;
}

QWidget* MenuBarView::connectedBadge()
{
    auto* badge = ui::Stack::horizontal(Qt::AlignVCenter, 4);
    badge->setObjectName(QStringLiteral("connectedBadge"));
    badge->add(ui::modify(new ui::ShapeView(ui::Shape::circle(), ui::Color::green())).frame(7, 7));
    badge->add(text(ui::Text::localized("Connected"), ui::TextStyle::Caption2, ui::ShapeStyle::secondary()));
    return badge;
}

QWidget* MenuBarView::notConnectedView()
{
    auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 16);
    auto* symbol = new ui::SymbolView(QStringLiteral("iphone.and.arrow.forward"), 40);
    symbol->setStyle(ui::ShapeStyle::secondary());
    stack->add(symbol);

    auto* texts = ui::Stack::vertical(Qt::AlignHCenter, 6);
    texts->add(text(ui::Text::localized("Not connected"), ui::TextStyle::Headline));
    ui::Text* invitation = text(ui::Text::localized("Connect the Mac app with your\niPhone to receive events."),
                                ui::TextStyle::Caption, ui::ShapeStyle::secondary());
    invitation->setMultilineAlignment(Qt::AlignHCenter);
    texts->add(invitation);
    stack->add(texts);

    ui::Button* connect = ui::Button::localized("Connect with iPhone", ui::Button::Style::BorderedProminent);
    connect->setObjectName(QStringLiteral("connectButton"));
    connect->setTint(ui::Color::red()).setControlSize(ui::Button::ControlSize::Regular);
    // The button opens the pairing window. The click is handled on the panel, not on the state.
    QObject::connect(connect, &QAbstractButton::clicked, this, &MenuBarView::openPairingWindow);
    stack->add(connect);

    QWidget* view = ui::modify(stack)
                        .maxWidth(ui::Modifier::infinity)
                        .padding(ui::edges::vertical, 32)
                        .padding(ui::edges::horizontal, 20);
    view->setObjectName(QStringLiteral("notConnectedView"));
    return view;
}

QWidget* MenuBarView::pairedSection()
{
    auto* section = ui::Stack::vertical(Qt::AlignHCenter, 0);
    section->setObjectName(QStringLiteral("pairedSection"));
    // Short-circuit: when the user has webhooks, sharedWebhooks is not read and not tracked. A
    // change there cannot alter this condition anyway. The bar appears or disappears with a panel
    // rebuild.
    if (!m_reads.webhooks().isEmpty() || !m_reads.sharedWebhooks().isEmpty()) {
        // Built with the panel, so that a new build keeps the chips' scroll offset.
        section->add(new FilterSection(this))->ensureBuilt();
        section->addDivider()->setObjectName(QStringLiteral("filterDivider"));
    }
    // The events section is always added. It shows the empty view itself when there are no events.
    auto* events = section->add(new EventsSection(this));
    // Built with the panel, so that a new build keeps the list's scroll offset.
    events->ensureBuilt();
    return section;
}

// ---- Filter bar ----

QWidget* MenuBarView::filterSection(AppStateReads& reads)
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 0);
    const QList<QWidget*> items = filterBar(reads);
    // Each null entry becomes a spacer, so the copy button, when present, sits at the trailing
    // end.
    for (QWidget* item : items) {
        if (item)
            row->add(item);
        else
            row->addSpacer(0);
    }
    QWidget* section = ui::modify(row).padding(ui::edges::vertical, 8);
    section->setObjectName(QStringLiteral("filterSection"));
    return section;
}

// The bar's items in order; the null entry stands for the flexible spacer between the chips
// and the copy button.
QList<QWidget*> MenuBarView::filterBar(AppStateReads& reads)
{
    QList<QWidget*> items;
    // The chip row scrolls horizontally, so many webhooks do not widen the 340-point panel.
    auto* chips = new ui::ScrollView(Qt::Horizontal, false, filterChipRow(reads));
    chips->setObjectName(QStringLiteral("filterChips"));
    items.append(chips);
    items.append(nullptr);
    // Reading the URL registers the section for currentWebhookChanged. With no URL, the bar has
    // only the chips and the spacer.
    if (const std::optional<QString> url = reads.webhookURL()) {
        auto* copy = new ui::Button(copyURLButtonLabel(), ui::Button::Style::Plain);
        copy->setObjectName(QStringLiteral("copyURLButton"));
        copy->setHelp(*url);
        copy->setAccessibilityLabel(ui::localized("Copy webhook URL"));
        // The URL is captured by value, so a click copies the address shown when the button was
        // built.
        QObject::connect(copy, &QAbstractButton::clicked, copy, [url = *url] { copyToPasteboard(url); });
        items.append(copy);
    }
    return items;
}

QWidget* MenuBarView::filterChipRow(AppStateReads& reads)
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 8);
    for (const FilterChip& chip : filterChips(reads))
        row->add(chip.body());
    return ui::modify(row).padding(ui::edges::horizontal, 14);
}

QList<FilterChip> MenuBarView::filterChips(AppStateReads& reads)
{
    // Reading the selection once registers for its change, and the same value is shared by all
    // chips.
    const std::optional<QString> selection = reads.selectedWebhookId();
    QList<FilterChip> chips;
    // The "All" chip is selected exactly when no webhook is selected. Chip order is All, then own
    // webhooks, then shared ones.
    chips.append(FilterChip{ui::localized("All"), QStringLiteral("tray.2.fill"), !selection.has_value(),
                            ui::Color::secondary(), [this] { showAllEvents(); }});
    for (const UserWebhook& webhook : reads.webhooks())
        chips.append(ownWebhookChip(webhook, selection));
    for (const SharedWebhook& webhook : reads.sharedWebhooks())
        chips.append(sharedWebhookChip(webhook, selection));
    return chips;
}

FilterChip MenuBarView::ownWebhookChip(const UserWebhook& webhook, const std::optional<QString>& selection)
{
    // An own webhook named "Standard" is shown with the localized "Default". Any other name is
    // shown as it stands.
    const QString label =
        foundation::textEqual(webhook.name, QStringLiteral("Standard")) ? ui::localized("Default") : webhook.name;
    const bool selected = selection && foundation::textEqual(*selection, webhook.webhookId);
    // Own webhooks use the red accent and shared ones blue. Each action captures a copy of its
    // webhook.
    return FilterChip{label, webhook.iconName, selected, ui::Color::red(), [this, webhook] { selectWebhook(webhook); }};
}

FilterChip MenuBarView::sharedWebhookChip(const SharedWebhook& webhook, const std::optional<QString>& selection)
{
    const bool selected = selection && foundation::textEqual(*selection, webhook.webhookId);
    return FilterChip{webhook.webhookName, webhook.iconName, selected, ui::Color::blue(),
                      [this, webhook] { selectWebhook(webhook); }};
}

QWidget* MenuBarView::copyURLButtonLabel()
{
    // The symbol is sized to the caption font's point size, so it matches the caption-style footer
    // text.
    auto* symbol = new ui::SymbolView(QStringLiteral("doc.on.doc"), ui::Font::pointSize(ui::TextStyle::Caption));
    symbol->setStyle(ui::ShapeStyle::secondary());
    return ui::modify(symbol).padding(ui::Edge::Trailing, 14);
}

void MenuBarView::showAllEvents()
{
    // With no state in the environment, the click does nothing. The same holds for both
    // `selectWebhook` overloads.
    if (AppState* state = appState())
        state->setSelectedWebhookId(std::nullopt);
}

void MenuBarView::selectWebhook(const UserWebhook& webhook)
{
    if (AppState* state = appState())
        state->setSelectedWebhookId(webhook.webhookId);
}

void MenuBarView::selectWebhook(const SharedWebhook& webhook)
{
    if (AppState* state = appState())
        state->setSelectedWebhookId(webhook.webhookId);
}

void MenuBarView::copyToPasteboard(const QString& text)
{
    // The pasteboard is cleared before the string is written.
    ui::Pasteboard::general().clearContents();
    ui::Pasteboard::general().setString(text);
}

// ---- Events ----

QWidget* MenuBarView::emptyEventsView()
{
    auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 8);
    auto* symbol = new ui::SymbolView(QStringLiteral("tray"), 28);
    symbol->setStyle(ui::ShapeStyle::secondary());
    stack->add(symbol);
    stack->add(text(ui::Text::localized("No events yet"), ui::TextStyle::Subheadline, ui::ShapeStyle::secondary()));
    stack->add(text(ui::Text::localized("Send a webhook to your iPhone."), ui::TextStyle::Caption2,
                    ui::ShapeStyle::tertiary()));
    QWidget* view = ui::modify(stack).maxWidth(ui::Modifier::infinity).padding(ui::edges::vertical, 32);
    view->setObjectName(QStringLiteral("emptyEventsView"));
    return view;
}

// `rows` is an out-parameter so the caller keeps the stack and can later update it in place with
// `updateEventRows`.
QWidget* MenuBarView::eventList(const QList<MarluneEvent>& events, ui::ForEachStack*& rows)
{
    rows = new ui::ForEachStack(Qt::AlignHCenter, 0);
    updateEventRows(rows, events);
    auto* scroll = new ui::ScrollView(Qt::Vertical, true, rows);
    scroll->setObjectName(QStringLiteral("eventList"));
    // The list grows with its rows up to 420 points, then scrolls.
    return ui::modify(scroll).maxWidth(ui::Modifier::infinity).maxHeight(420);
}

// One entry per event, identified by the event's key (its document identifier): kept entries show
// their event's current value and gain or lose their divider as they stop or start being last.
void MenuBarView::updateEventRows(ui::ForEachStack* rows, const QList<MarluneEvent>& events)
{
    QStringList keys;
    keys.reserve(events.size());
    for (const MarluneEvent& event : events)
        keys.append(NotificationService::eventKey(event));
    // `events` must not be empty. Both callers only reach here with at least one event.
    const MarluneEvent& last = events.last();
    rows->setKeys(
        keys, [&](qsizetype i) { return eventRow(events[i], last); },
        [&](qsizetype i, QWidget* entry) {
            // The cast relies on every entry having been made by `eventRow`.
            auto* stack = static_cast<ui::Stack*>(entry);
            stack->findChild<EventRowView*>()->setEvent(events[i]);
            // Example: rows A, B, C, then D is appended. C gains a divider, and D, now last, gets
            // none.
            setRowDivider(stack, !foundation::optionalTextEqual(events[i].id, last.id));
        });
}

// A row, followed by an inset divider unless its event is the list's last one.
QWidget* MenuBarView::eventRow(const MarluneEvent& event, const MarluneEvent& last)
{
    auto* entry = ui::Stack::vertical(Qt::AlignHCenter, 0);
    entry->setObjectName(QStringLiteral("eventEntry"));
    entry->add(new EventRowView(event));
    setRowDivider(entry, !foundation::optionalTextEqual(event.id, last.id));
    return entry;
}

void MenuBarView::setRowDivider(ui::Stack* entry, bool shown)
{
    // Only direct children are searched, so widgets inside the row view are never taken for the
    // divider.
    QWidget* divider = entry->findChild<QWidget*>(QStringLiteral("rowDivider"), Qt::FindDirectChildrenOnly);
    // Only the two mismatched cases change the entry. When the current state already fits, nothing
    // is added or removed.
    if (divider && !shown) {
        entry->remove(divider);
    } else if (!divider && shown) {
        divider = ui::modify(new ui::Divider()).padding(ui::Edge::Leading, 46);
        divider->setObjectName(QStringLiteral("rowDivider"));
        entry->add(divider);
    }
}

// ---- Footer ----

QWidget* MenuBarView::footer()
{
    auto* stack = ui::Stack::vertical(Qt::AlignHCenter, 6);
    stack->add(footerButtons());
    stack->add(footerInfoRow());
    QWidget* footer = ui::modify(stack).padding(ui::edges::horizontal, 14).padding(ui::edges::vertical, 9);
    footer->setObjectName(QStringLiteral("footer"));
    return footer;
}

QWidget* MenuBarView::footerButtons()
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter);
    // Disconnect appears only when paired, and the spacer keeps Quit at the trailing edge either
    // way.
    if (m_reads.isPaired()) {
        ui::Button* disconnect = footerButton("Disconnect", "disconnectButton");
        QObject::connect(disconnect, &QAbstractButton::clicked, this, &MenuBarView::disconnectAction);
        row->add(disconnect);
    }
    row->addSpacer();
    ui::Button* quit = footerButton("Quit", "quitButton");
    QObject::connect(quit, &QAbstractButton::clicked, this, &MenuBarView::quitAction);
    row->add(quit);
    return row;
}

QWidget* MenuBarView::footerInfoRow()
{
    auto* row = ui::Stack::horizontal(Qt::AlignVCenter, 10);
    const AppState* state = m_reads.state();
    auto* nameAndVersion = new ui::Text(ui::localized("%1 %2").arg(state->appName(), state->appVersion()));
    nameAndVersion->setObjectName(QStringLiteral("nameAndVersion"));
    text(nameAndVersion, ui::TextStyle::Caption2, ui::ShapeStyle::tertiary())->setLineLimit(1);
    row->add(nameAndVersion);

    // An empty URL from `websiteURL` means no link is shown.
    if (const QUrl website = websiteURL(); !website.isEmpty()) {
        ui::Button* link = ui::Button::link(websiteLabel(website), website);
        link->setObjectName(QStringLiteral("webLink"));
        text(labelOf(link), ui::TextStyle::Caption2)->setLineLimit(1);
        row->add(link);
    }
    row->addSpacer();
    // The update button appears only when an update is flagged. The label still works when no
    // version is known.
    if (m_reads.isUpdateAvailable()) {
        ui::Button* update =
            ui::Button::plainTitle(updateButtonLabel(m_reads.availableUpdateVersion()), ui::Button::Style::Link);
        update->setObjectName(QStringLiteral("updateButton"));
        text(labelOf(update), ui::TextStyle::Caption2);
        QObject::connect(update, &QAbstractButton::clicked, this, &MenuBarView::checkForUpdatesAction);
        row->add(update);
    }
    return row;
}

QString MenuBarView::updateButtonLabel(const std::optional<QString>& version)
{
    // Example: version "2.1" gives "Update 2.1". No version gives "Update available".
    return version ? ui::localized("Update %1").arg(*version) : ui::localized("Update available");
}

QUrl MenuBarView::websiteURL()
{
    const std::optional<QString> setting =
        foundation::Bundle::main().stringForInfoDictionaryKey(QStringLiteral("MarluneWebsiteURL"));
    // A missing setting becomes an empty string. It fails the validity or scheme test below and is
    // logged as "(missing)".
    const QUrl url(setting.value_or(QString()), QUrl::StrictMode);
    // Only an absolute https URL with a host is accepted. Anything else logs a warning and returns
    // an empty URL.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCWarning(foundation::lcApp).noquote()
            << "[MenuBarView] The setting MarluneWebsiteURL is not an absolute https address:"
            << setting.value_or(QStringLiteral("(missing)"));
        return {};
    }
    return url;
}

QString MenuBarView::websiteLabel(const QUrl& url)
{
    // The result still starts with "//" and the host. Qt keeps the slash of a root path "/".
    QString label = url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash);
    if (label.startsWith(QLatin1String("//")))
        label.remove(0, 2);
    // Example: https, host h, path "/" gives "//h/", then "h/", then "h". Longer paths were
    // already stripped by Qt.
    if (url.path() == QLatin1String("/") && !url.hasQuery() && !url.hasFragment())
        label.chop(1);
    return label;
}

// ---- Actions ----

void MenuBarView::openPairingWindow()
{
    // Opens the window registered under the id "pairing".
    ui::Environment::openWindow(this, QStringLiteral("pairing"));
}

void MenuBarView::disconnectAction()
{
    if (AppState* state = appState())
        state->disconnect();
}

void MenuBarView::quitAction()
{
    ui::Application::terminate();
}

void MenuBarView::checkForUpdatesAction()
{
    AppState* state = appState();
    // Does nothing when there is no state or the state has no update service.
    if (UpdateService* service = state ? state->updateService() : nullptr)
        service->startUserInitiatedCheck();
}
