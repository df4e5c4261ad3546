#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

// What the pairing function answers: the phone user's identifier and a custom sign-in token.
struct PairingReply {
    QString userId;
    QString token;
};

// The steps of FirestoreService::pairDevice that need no network, on their own for tests.
namespace pairing {

// Requests to the pairing function end with the transport's timeout error after this long.
constexpr int kTimeoutMs = 60 * 1000;

// https://REGION-PROJECT.DOMAIN/pairMacDevice, region and domain from the information
// dictionary ("MarluneFunctionsRegion", "MarluneFunctionsDomain"); with
// FIREBASE_FUNCTIONS_EMULATOR_HOST=host:port, http://host:port/PROJECT/REGION/pairMacDevice.
// None when a setting is missing or the text is no valid address.
std::optional<QUrl> endpoint(const QString& projectId);
// Whether the call carries the user's ID token: always over HTTPS; to a plain-text functions
// emulator only when the account service is the Auth emulator too, whose tokens are no real
// credentials. A real ID token never travels in the clear.
bool sendsIdToken();
// POST with a 60-second timeout, JSON content and, when given, the ID token as bearer
// credentials.
QNetworkRequest makeRequest(const QUrl& url, const std::optional<QString>& idToken);
// {"code":CODE}, compact, the code exactly as given.
QByteArray makeBody(const QString& code);
// The reply of an HTTP response with `status` and `body`; throws the PairingError it stands
// for.
PairingReply classifyReply(int status, const QByteArray& body);

} // namespace pairing
