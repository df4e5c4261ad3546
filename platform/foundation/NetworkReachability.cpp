/*
 * Keeps a reachability flag fed by Qt's network-information backend and emits becameReachable on
 * each change from down to up.
 */
#include "foundation/NetworkReachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace foundation {

namespace {

bool isReachable(QNetworkInformation::Reachability reachability)
{
    // Only Disconnected and Local count as down; any other state counts as reachable.
    return reachability != QNetworkInformation::Reachability::Disconnected &&
           reachability != QNetworkInformation::Reachability::Local;
}

} // namespace

NetworkReachability& NetworkReachability::shared()
{
    // Made on first use and parented to the application object, which deletes it; it should first
    // be asked for once that object exists.
    static NetworkReachability* instance = new NetworkReachability;
    return *instance;
}

NetworkReachability::NetworkReachability() : QObject(QCoreApplication::instance())
{
    // Without a reachability backend the flag stays true and nothing is connected.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    m_isReachable = foundation::isReachable(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { report(foundation::isReachable(reachability)); });
}

void NetworkReachability::report(bool reachable)
{
    // Only a change from down to up emits; repeated up reports emit nothing.
    const bool cameBack = reachable && !m_isReachable;
    m_isReachable = reachable;
    if (cameBack)
        emit becameReachable();
}

} // namespace foundation
