/*
 * Turns the updater's delegate reports into the single (available, version) callback. The
 * controller is created on the first check, with this service passed as both of its delegates. A
 * found update reports available with its display version. No update and a finished download both
 * report not available. An abort leaves the state unchanged.
 */
#include "services/UpdateService.h"

UpdateService::UpdateService(StateChangeHandler onStateChange) : m_onStateChange(std::move(onStateChange)) {}

UpdateService::~UpdateService() = default;

update::StandardUpdaterController& UpdateService::updaterController()
{
    // Whichever check runs first creates the controller. Later calls reuse it.
    if (!m_updaterController)
        m_updaterController = std::make_unique<update::StandardUpdaterController>(true, this, this);
    return *m_updaterController;
}

void UpdateService::startBackgroundCheck()
{
    updaterController().updater().checkForUpdatesInBackground();
}

void UpdateService::startUserInitiatedCheck()
{
    updaterController().checkForUpdates();
}

void UpdateService::handleUpdateFound(const update::AppcastItem& item)
{
    if (m_onStateChange)
        m_onStateChange(true, item.displayVersionString);
}

void UpdateService::handleNoUpdateFound(const foundation::Error&)
{
    if (m_onStateChange)
        m_onStateChange(false, std::nullopt);
}

void UpdateService::handleUpdateDownloaded(const update::AppcastItem&)
{
    // A downloaded update clears the available flag, as no update does.
    if (m_onStateChange)
        m_onStateChange(false, std::nullopt);
}

void UpdateService::handleUpdateAborted(const foundation::Error&)
{
    // An aborted cycle leaves the state as it was.
}
