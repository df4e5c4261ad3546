// The account service's replies: a sign-in or refresh reply gives tokens with a lifetime in
// the sane range, or is refused as an invalid response; an error reply becomes an error with a
// text of our own.

#include "FuzzInput.h"
#include "FuzzTarget.h"

#include "firebase/auth/AuthError.h"
#include "firebase/auth/IdentityToolkit.h"

#include <QJsonDocument>
#include <QJsonObject>

using firebase::auth::AuthError;
using firebase::auth::IdentityToolkit;

namespace {

void checkTokens(const IdentityToolkit::Tokens& tokens, bool needsUid)
{
    FUZZ_CHECK(!tokens.idToken.isEmpty() && !tokens.refreshToken.isEmpty());
    FUZZ_CHECK(!needsUid || !tokens.uid.isEmpty());
    FUZZ_CHECK_MSG(tokens.expiresInSeconds >= IdentityToolkit::kMinimumTokenLifetimeSeconds &&
                       tokens.expiresInSeconds <= IdentityToolkit::kMaximumTokenLifetimeSeconds,
                   std::to_string(tokens.expiresInSeconds));
}

} // namespace

FUZZ_TARGET(AuthReply)
{
    fuzz::Input input(data, size);
    const int kind = input.below(3);
    const int status = 400 + static_cast<int>(input.below(200));
    const QByteArray body = input.rest();
    const QJsonObject reply = QJsonDocument::fromJson(body).object();

    switch (kind) {
    case 0: try { checkTokens(IdentityToolkit::signInTokens(reply), true);
        } catch (const AuthError&) {
        }
        break;
    case 1: try { checkTokens(IdentityToolkit::refreshTokens(reply), false);
        } catch (const AuthError&) {
        }
        break;
    default: {
        // The text is the service's code in a sentence of our own: nothing else of the reply,
        // which may echo what was sent, reaches it.
        const AuthError error = AuthError::fromReply(status, body);
        const QString text = error.localizedDescription();
        FUZZ_CHECK(!text.isEmpty());
        for (QChar c : text)
            FUZZ_CHECK_MSG(c.unicode() >= 0x20 && c.unicode() < 0x7f, fuzz::show(text));
        for (QChar c : error.serverCode())
            FUZZ_CHECK_MSG(c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'),
                           fuzz::show(error.serverCode()));
        // Reading the user from a token never fails either.
        IdentityToolkit::uidFromIdToken(QString::fromUtf8(body));
        break;
    }
    }
}
