#pragma once

#include "state/AppStateReads.h"
#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"

#include "ui/Color.h"
#include "ui/View.h"

#include <optional>

// One row of the event list: the event's type symbol, its title with the badge of the shared
// webhook it belongs to, its body when there is one, and the time since it happened, kept
// current. Finds AppState in the environment and reads only its shared webhooks.
class EventRowView : public ui::View {
    Q_OBJECT

public:
    explicit EventRowView(MarluneEvent event, QWidget* parent = nullptr);

    const MarluneEvent& event() const { return m_event; }
    // Shows `event` instead; the row is built again only when it differs from the one shown.
    void setEvent(const MarluneEvent& event);

    static QString typeSymbol(EventType type);
    static ui::Color typeColor(EventType type);

    // The first shared webhook whose webhookId is the event's, or none.
    std::optional<SharedWebhook> sharedWebhook();
    bool matchesEventWebhook(const SharedWebhook& webhook) const;

protected:
    QWidget* body() override;

private:
    QWidget* rowContent();
    QWidget* typeIcon() const;
    QWidget* textColumn();
    QWidget* titleRow();
    static QWidget* sharedBadge(const SharedWebhook& webhook);

    MarluneEvent m_event;
    AppStateReads m_reads{this};
};
