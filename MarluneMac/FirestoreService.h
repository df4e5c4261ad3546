#pragma once

#include "FirestoreServicePairing.h"

#include <QCoroTask>
#include <QString>

// The application's only reader of the cloud database, and the pairing call.
class FirestoreService {
public:
    // Sends the code from the phone to the backend's pairing function and returns the phone
    // user's identifier and a custom sign-in token. Signs in anonymously first when nobody is
    // signed in. Throws PairingError, or the account service's or the transport's error
    // unchanged.
    QCoro::Task<PairingReply> pairDevice(QString code);
};
