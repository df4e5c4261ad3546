#pragma once

#include "state/AppState.h"

#include "ui/View.h"

#include <QList>
#include <QMetaObject>

// The reads of one build of a view: each getter returns the value of AppState and registers the
// view for the change signal of every field that value was read from, so the view is built again
// when one of them changes, and for no other field. `begin` drops the registrations of the
// previous build.
class AppStateReads {
public:
    explicit AppStateReads(ui::View* view) : m_view(view) {}
    ~AppStateReads() { end(); }
    AppStateReads(const AppStateReads&) = delete;
    AppStateReads& operator=(const AppStateReads&) = delete;

    // Starts the reads of a new build of `state` (may be null: nothing is read then).
    void begin(AppState* state);
    void end();

    AppState* state() const { return m_state; }

    bool isPaired();
    const QList<UserWebhook>& webhooks();
    const QList<SharedWebhook>& sharedWebhooks();
    const std::optional<QString>& selectedWebhookId();
    bool isUpdateAvailable();
    const std::optional<QString>& availableUpdateVersion();
    // Reads `events` and `selectedWebhookId`.
    QList<MarluneEvent> filteredEvents();
    // Reads the current webhook.
    std::optional<QString> webhookURL();

private:
    template <typename Signal> void track(Signal signal)
    {
        m_connections.append(QObject::connect(m_state, signal, m_view, &ui::View::invalidate, Qt::UniqueConnection));
    }

    ui::View* m_view;
    AppState* m_state = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
