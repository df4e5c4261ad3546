#pragma once

#include "update/StandardUserDriver.h"
#include "update/Updater.h"

#include <QObject>

namespace update {

class UpdaterDelegate;

// The usual way to put an updater into an application: it makes the updater with the
// framework's own dialogs as its interface and offers the check that a menu item or button
// starts. There is no user-driver delegate to give; the standard dialogs are used as they are.
class StandardUpdaterController : public QObject {
    Q_OBJECT
public:
    // `updaterDelegate` is not owned and must outlive the controller. With `startingUpdater`
    // the updater starts at once; otherwise startUpdater() does it.
    StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate, QObject* parent = nullptr);
    ~StandardUpdaterController() override;

    Updater& updater() { return m_updater; }
    StandardUserDriver& userDriver() { return m_userDriver; }

    void startUpdater();
    // A check the user asked for; its progress and result are shown in the framework's dialogs.
    void checkForUpdates();

private:
    // The driver is declared first so that it outlives the updater that uses it.
    StandardUserDriver m_userDriver;
    Updater m_updater;
};

} // namespace update
