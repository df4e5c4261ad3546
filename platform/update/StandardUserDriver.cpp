/*
 * Shows the updater's alerts for a user-started check, keeping at most one on screen. present
 * dismisses the current alert before showing the next one. dismiss cuts the old alert's
 * connections first, so that its closing is not taken as the user cancelling.
 */
#include "update/StandardUserDriver.h"

#include "foundation/Bundle.h"
#include "update/UpdateAlert.h"

#include <QDesktopServices>
#include <QPushButton>

namespace update {

namespace {

// Uses the bundle's display name, else its name, else a generic translated phrase.
QString applicationName()
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        const auto name = bundle.stringForInfoDictionaryKey(QString::fromLatin1(key));
        if (name && !name->isEmpty())
            return *name;
    }
    return StandardUserDriver::tr("The application");
}

} // namespace

StandardUserDriver::StandardUserDriver(QObject* parent) : QObject(parent) {}

StandardUserDriver::~StandardUserDriver()
{
    // An alert still on screen goes with the driver. QPointer is null when the alert has already
    // deleted itself on closing.
    delete m_alert.data();
}

void StandardUserDriver::showCheckingForUpdates(std::function<void()> onCancel)
{
    auto* alert = new UpdateAlert(tr("Checking for updates…"), QString());
    alert->setShowsProgress(true);
    alert->addButton(tr("Cancel"), QStringLiteral("cancelButton"));
    // Any way of closing it counts as cancelling; replacing it with the result does not.
    connect(alert, &QDialog::finished, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    present(alert);
}

void StandardUserDriver::showUpToDate(const QString& currentDisplayVersion)
{
    auto* alert = new UpdateAlert(
        tr("You're up to date!"),
        tr("%1 %2 is currently the newest version available.").arg(applicationName(), currentDisplayVersion));
    alert->addButton(tr("OK"), QStringLiteral("okButton"));
    present(alert);
}

void StandardUserDriver::showUpdateFound(const AppcastItem& item, const QString& currentDisplayVersion)
{
    const QString name = applicationName();
    const std::optional<QUrl> page = item.releasePageURL();
    QString informative =
        tr("%1 %2 is now available—you have %3.").arg(name, item.displayVersionString, currentDisplayVersion);
    if (page)
        informative += QLatin1Char(' ') + tr("Would you like to open its release page?");
    auto* alert = new UpdateAlert(tr("A new version of %1 is available!").arg(name), informative);
    if (page)
        alert->addButton(tr("Open Release Page"), QStringLiteral("openReleasePageButton"),
                         [url = *page] { QDesktopServices::openUrl(url); });
    alert->addButton(tr("Later"), QStringLiteral("laterButton"));
    present(alert);
}

void StandardUserDriver::showUpdaterError(const foundation::Error& error)
{
    auto* alert = new UpdateAlert(tr("Update Error!"), error.localizedDescription());
    alert->addButton(tr("OK"), QStringLiteral("okButton"));
    present(alert);
}

void StandardUserDriver::dismiss()
{
    if (!m_alert)
        return;
    // Without this, closing a checking alert to show its result would run onCancel.
    QObject::disconnect(m_alert, nullptr, this, nullptr);
    m_alert->close();
    // Because of WA_DeleteOnClose, close() deletes the alert later. The pointer is cleared at once
    // so that currentAlert() reports no alert.
    m_alert = nullptr;
}

void StandardUserDriver::present(UpdateAlert* alert)
{
    // Dismissing first keeps the rule of one alert at a time; raising and activating bring the new
    // one forward.
    dismiss();
    m_alert = alert;
    alert->show();
    alert->raise();
    alert->activateWindow();
}

} // namespace update
