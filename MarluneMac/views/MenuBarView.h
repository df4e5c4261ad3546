#pragma once

#include "state/AppStateReads.h"
#include "views/FilterChip.h"

#include "async/Task.h"
#include "ui/View.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>

class AppState;
namespace ui {
class ForEachStack;
class Stack;
} // namespace ui

// The content of the menu-bar extra's panel: the header, then the invitation to pair or the
// filter bar above the event list, then the footer with Disconnect, Quit, name and version, the
// web link and the update button. It reads AppState from the environment and is built again
// whenever a value it read changes. Each time it comes on screen it starts the application's
// start-up, which runs once per process.
class MenuBarView : public ui::View {
    Q_OBJECT

public:
    explicit MenuBarView(QWidget* parent = nullptr);

    // Actions of the controls.
    void openPairingWindow();
    void disconnectAction();
    static void quitAction();
    void checkForUpdatesAction();
    void showAllEvents();
    void selectWebhook(const UserWebhook& webhook);
    void selectWebhook(const SharedWebhook& webhook);
    // Replaces whatever the general pasteboard holds with `text` as plain text.
    static void copyToPasteboard(const QString& text);

    // "Update <version>", or "Update available" without a version.
    static QString updateButtonLabel(const std::optional<QString>& version);
    // The product's web address from the info dictionary; empty when the setting is missing or
    // not an absolute https address.
    static QUrl websiteURL();
    // The address without its scheme: "https://marlune.app" gives "marlune.app".
    static QString websiteLabel(const QUrl& url);

protected:
    QWidget* body() override;

private:
    class Section;
    class EventsSection;
    class FilterSection;

    AppState* appState() const;

    QWidget* content();
    QWidget* header();
    static QWidget* connectedBadge();
    QWidget* notConnectedView();
    QWidget* pairedSection();
    // The filter bar reads the state through `reads`, those of the section that holds it.
    QWidget* filterSection(AppStateReads& reads);
    QList<QWidget*> filterBar(AppStateReads& reads);
    QWidget* filterChipRow(AppStateReads& reads);
    QList<FilterChip> filterChips(AppStateReads& reads);
    FilterChip ownWebhookChip(const UserWebhook& webhook, const std::optional<QString>& selection);
    FilterChip sharedWebhookChip(const SharedWebhook& webhook, const std::optional<QString>& selection);
    static QWidget* copyURLButtonLabel();
    static QWidget* emptyEventsView();
    QWidget* eventList(const QList<MarluneEvent>& events, ui::ForEachStack*& rows);
    static void updateEventRows(ui::ForEachStack* rows, const QList<MarluneEvent>& events);
    static QWidget* eventRow(const MarluneEvent& event, const MarluneEvent& last);
    static void setRowDivider(ui::Stack* entry, bool shown);
    QWidget* footer();
    QWidget* footerButtons();
    QWidget* footerInfoRow();

    void startTask();
    static QCoro::Task<void> runStartTask(async::Task task, QPointer<AppState> state);

    AppStateReads m_reads{this};
};
