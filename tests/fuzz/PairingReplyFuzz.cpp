// The pairing function's reply: any status with any body is one of the pairing errors or a
// reply of two texts, decided as the reply's rules say.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "services/FirestoreServicePairing.h"
#include "services/PairingError.h"

#include <QJsonDocument>
#include <QJsonObject>

FUZZ_TARGET(PairingReply)
{
    fuzz::Input input(data, size);
    // Mostly the statuses that have a meaning of their own, sometimes any number.
    const int status = input.flag() ? input.pick({200, 201, 299, 199, 300, 403, 404, 410, 500, 502, 0, -1})
                                    : static_cast<int>(input.raw<std::int16_t>());
    const QByteArray body = input.rest();
    const QJsonDocument json = QJsonDocument::fromJson(body);
    const QJsonObject object = json.object();

    std::optional<PairingReply> reply;
    std::optional<PairingError> error;
    try {
        reply = pairing::classifyReply(status, body);
    } catch (const PairingError& e) {
        error = e;
    }
    FUZZ_CHECK(reply.has_value() != error.has_value());

    using Case = PairingError::Case;
    if (status == 404) {
        FUZZ_CHECK(error && error->errorCase() == Case::invalidCode);
    } else if (status == 410) {
        FUZZ_CHECK(error && error->errorCase() == Case::expired);
    } else if (status < 200 || status > 299) {
        FUZZ_CHECK(error && error->errorCase() == Case::serverError);
        const QString expected = json.isObject() && object.value("error").isString()
                                     ? object.value("error").toString()
                                     : QStringLiteral("Unknown error (%1)").arg(status);
        FUZZ_CHECK_MSG(error->localizedDescription() == expected, fuzz::show(error->localizedDescription()));
    } else if (json.isObject() && object.value("userId").isString() && object.value("token").isString()) {
        FUZZ_CHECK(reply && reply->userId == object.value("userId").toString() &&
                   reply->token == object.value("token").toString());
    } else {
        FUZZ_CHECK(error && error->errorCase() == Case::invalidResponse);
    }
}
