#pragma once

#include <QCoroTask>
#include <QString>

// Sign-in with the cloud account service.
class AuthService {
public:
    // Makes sure a user is signed in (anonymously when there is none) and returns its
    // identifier; throws the account service's error.
    QCoro::Task<QString> ensureSignedIn();
};
