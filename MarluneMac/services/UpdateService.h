#pragma once

#include "update/StandardUpdaterController.h"
#include "update/UpdaterDelegate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Tracks whether an update of the application is available. It owns the updater, is its
// delegate, and turns the updater's reports into one callback: (available, version). The
// service lives on the main thread; the callback runs on whatever thread the updater reports
// on.
class UpdateService final : public QObject, public update::UpdaterDelegate {
    Q_OBJECT
public:
    using StateChangeHandler = std::function<void(bool available, std::optional<QString> version)>;

    explicit UpdateService(StateChangeHandler onStateChange);
    ~UpdateService() override;

    const StateChangeHandler& onStateChange() const { return m_onStateChange; }

    // The updater's controller, made (and its updater started) on first use.
    update::StandardUpdaterController& updaterController();

    // A silent check; the result arrives through the callback.
    void startBackgroundCheck();
    // A check the user asked for; the updater shows its own dialogs.
    void startUserInitiatedCheck();

    // The updater's reports.
    void handleUpdateFound(const update::AppcastItem& item) override;
    void handleNoUpdateFound(const foundation::Error& error) override;
    void handleUpdateDownloaded(const update::AppcastItem& item) override;
    void handleUpdateAborted(const foundation::Error& error) override;

private:
    const StateChangeHandler m_onStateChange;
    // Declared after the callback so that it goes first: destroying the updater waits for a
    // report still running on another thread, which may be using the callback.
    std::unique_ptr<update::StandardUpdaterController> m_updaterController;
};
