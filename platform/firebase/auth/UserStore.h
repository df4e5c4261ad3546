#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace firebase::auth {

// Where the signed-in user of a project outlives the process: its identifier in the user
// defaults, its refresh token in the system's secret store (Secret Service, Keychain). Nothing
// secret is ever written anywhere else; where no secret store answers, nothing is kept.
// `appKey` names the project and API key the user belongs to.
class UserStore {
public:
    struct SavedUser {
        QString uid;
        QString refreshToken;
    };
    // What load() found: the saved user; or none, because nothing complete is saved or because
    // the secret store could not be read (not running yet, locked away, refusing), which is not
    // the same: a user may be saved in it.
    struct Loaded {
        std::optional<SavedUser> user;
        bool isUnreadable = false;
    };

    static QCoro::Task<Loaded> load(QString appKey);
    // Saves the user: the refresh token first, the identifier once the secret store has taken
    // it. Returns whether the user was saved; when the secret store refused, what was saved
    // before stays as it was.
    static QCoro::Task<bool> save(QString appKey, QString uid, QString refreshToken);
    // Forgets the saved user, identifier at once, refresh token in the background.
    static void clear(const QString& appKey);

    static std::optional<QString> savedUid(const QString& appKey);
};

} // namespace firebase::auth
