#pragma once

#include "foundation/Error.h"
#include "update/AppcastItem.h"
#include "update/UpdateAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace update {

// The updater's interface for checks the user asked for: one alert at a time, each new one
// replacing the last. Alerts are non-modal; nothing here waits for the user.
class StandardUserDriver : public QObject {
    Q_OBJECT
public:
    explicit StandardUserDriver(QObject* parent = nullptr);
    ~StandardUserDriver() override;

    // "Checking for updates…" with a Cancel button; `onCancel` runs when the user closes it.
    void showCheckingForUpdates(std::function<void()> onCancel);
    // The running version is the newest.
    void showUpToDate(const QString& currentDisplayVersion);
    // A newer release, with a button that opens its web page in the browser when it has one.
    void showUpdateFound(const AppcastItem& item, const QString& currentDisplayVersion);
    // The check failed.
    void showUpdaterError(const foundation::Error& error);
    // Closes the alert on screen, if any.
    void dismiss();

    // The alert on screen, or null.
    UpdateAlert* currentAlert() const { return m_alert; }

private:
    void present(UpdateAlert* alert);

    QPointer<UpdateAlert> m_alert;
};

} // namespace update
