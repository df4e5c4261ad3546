#include "foundation/URLSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace foundation {

QNetworkAccessManager* URLSession::shared()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace foundation
