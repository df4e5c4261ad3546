/*
 * Joins a StandardUserDriver to an Updater and forwards start and check calls to the updater.
 */
#include "update/StandardUpdaterController.h"

namespace update {

StandardUpdaterController::StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                                                     QObject* parent)
    : QObject(parent), m_userDriver(this), m_updater(&m_userDriver, updaterDelegate, this)
{
    // This runs after both members are built, so the updater starts with its driver in place.
    if (startingUpdater)
        startUpdater();
}

StandardUpdaterController::~StandardUpdaterController() = default;

void StandardUpdaterController::startUpdater()
{
    m_updater.startUpdater();
}

void StandardUpdaterController::checkForUpdates()
{
    m_updater.checkForUpdates();
}

} // namespace update
