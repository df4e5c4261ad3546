#pragma once

#include "support/LocalHttpServer.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

namespace localbackend {

// The backend's pairing function, played locally on 127.0.0.1 and a free port: it answers
// POST /PROJECT/REGION/pairMacDevice (the address the application forms when
// FIREBASE_FUNCTIONS_EMULATOR_HOST is set) with the user a code was given to and an unsigned
// custom token for that user, which the Auth emulator accepts.
//
// Replies: a known code 200 {"userId", "token"}; an expired code 410; any other code 404; a
// call without a bearer ID token (a JWT naming a user) 401; a body that is not an object with
// a text "code" 400; another method 405; another path 404.
class PairingFunction : public QObject {
    Q_OBJECT
public:
    PairingFunction(QString projectId, QString region, QObject* parent = nullptr);

    bool start();
    quint16 port() const { return m_server.port(); }
    QString hostAndPort() const; // for FIREBASE_FUNCTIONS_EMULATOR_HOST
    QString path() const;        // /PROJECT/REGION/pairMacDevice

    // `code` pairs with `userId` from now on, until it is expired.
    void addCode(const QString& code, const QString& userId);
    // `code` is answered as expired (410) from now on.
    void expireCode(const QString& code);

    // Every request received so far, answered or not.
    const QList<testsupport::LocalHttpServer::Request>& requests() const { return m_server.requests(); }

signals:
    // A pairing call was answered with `userId`.
    void paired(const QString& userId);

private:
    testsupport::LocalHttpServer::Response handle(const testsupport::LocalHttpServer::Request& request);

    QString m_projectId;
    QString m_region;
    testsupport::LocalHttpServer m_server;
    QMap<QString, QString> m_codes; // code → user
    QSet<QString> m_expired;
};

} // namespace localbackend
