#pragma once

#include "foundation/Error.h"
#include "update/AppcastItem.h"

namespace update {

// What an updater tells the object that drives it about each update cycle. The updater may
// call these on any thread, one at a time; an implementation must return promptly and must not
// wait for the main thread. After the updater is destroyed no call is made or still running.
class UpdaterDelegate {
public:
    // The feed offers `item`, newer than the running version.
    virtual void handleUpdateFound(const AppcastItem& item) = 0;
    // The feed offers nothing newer; `error` (UpdaterError::NoUpdate) says so in words.
    virtual void handleNoUpdateFound(const foundation::Error& error) = 0;
    // `item` was downloaded. This updater downloads nothing itself (it hands the release page
    // to the browser), so it never makes this call; the protocol keeps it for updaters that do.
    virtual void handleUpdateDownloaded(const AppcastItem& item) = 0;
    // The cycle ended without a result: no usable feed address, the feed unreachable or
    // unreadable.
    virtual void handleUpdateAborted(const foundation::Error& error) = 0;

protected:
    ~UpdaterDelegate() = default;
};

} // namespace update
