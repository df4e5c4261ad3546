/*
 * Each getter first connects AppState's change signal for the field it reads to the view's
 * invalidate, then returns that field, so one build collects the registrations its reads need.
 * `begin` drops the previous build's registrations before taking the new state, and `end` drops
 * them too. The getters dereference the stored state, so they need a `begin` with a non-null state
 * first.
 */
#include "state/AppStateReads.h"

#include <utility>

void AppStateReads::begin(AppState* state)
{
    // Disconnects the previous build first. Without this, a field read only by an older build
    // would still invalidate the view.
    end();
    m_state = state;
}

void AppStateReads::end()
{
    // Reads that found the connection already made (Qt::UniqueConnection) stored an invalid
    // connection, and disconnecting that does nothing.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    // Cleared so a second `end`, or the destructor after an `end`, disconnects nothing twice.
    m_connections.clear();
    m_state = nullptr;
}

bool AppStateReads::isPaired()
{
    track(&AppState::isPairedChanged);
    return m_state->isPaired();
}

const QList<UserWebhook>& AppStateReads::webhooks()
{
    track(&AppState::webhooksChanged);
    return m_state->webhooks();
}

const QList<SharedWebhook>& AppStateReads::sharedWebhooks()
{
    track(&AppState::sharedWebhooksChanged);
    return m_state->sharedWebhooks();
}

const std::optional<QString>& AppStateReads::selectedWebhookId()
{
    track(&AppState::selectedWebhookIdChanged);
    return m_state->selectedWebhookId();
}

bool AppStateReads::isUpdateAvailable()
{
    track(&AppState::isUpdateAvailableChanged);
    return m_state->isUpdateAvailable();
}

const std::optional<QString>& AppStateReads::availableUpdateVersion()
{
    track(&AppState::availableUpdateVersionChanged);
    return m_state->availableUpdateVersion();
}

QList<MarluneEvent> AppStateReads::filteredEvents()
{
    // Two signals are tracked because the result depends on both the events and the selection.
    // Changing either one rebuilds the view.
    track(&AppState::selectedWebhookIdChanged);
    track(&AppState::eventsChanged);
    return m_state->filteredEvents();
}

std::optional<QString> AppStateReads::webhookURL()
{
    track(&AppState::currentWebhookChanged);
    return m_state->webhookURL();
}
