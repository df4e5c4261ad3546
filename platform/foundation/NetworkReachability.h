#pragma once

#include <QObject>

namespace foundation {

// What the desktop says of the network, for code that waits out a failure: when the network
// comes back after being down, `becameReachable` fires once, so a retry can run at once instead
// of waiting out its backoff. One per process, on the main thread. Where the desktop reports
// nothing (no network-information backend), the network counts as reachable and the signal
// never fires.
class NetworkReachability : public QObject {
    Q_OBJECT

public:
    static NetworkReachability& shared();

    bool isReachable() const { return m_isReachable; }

    // Feeds a report as the desktop's backend would; for tests.
    void report(bool reachable);

signals:
    void becameReachable();

private:
    NetworkReachability();

    bool m_isReachable = true;
};

} // namespace foundation
