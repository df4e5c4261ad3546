#include "firebase/auth/UserStore.h"

#include "foundation/UserDefaults.h"
#include "foundation/Log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace firebase::auth {

namespace {

const QString kKeychainService = QStringLiteral("firebase_auth");

QString uidKey(const QString& appKey)
{
    return QStringLiteral("firebase_auth/") + appKey + QStringLiteral("/uid");
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename Job> std::unique_ptr<Job, DeleteLater> makeJob(const QString& appKey)
{
    std::unique_ptr<Job, DeleteLater> job(new Job(kKeychainService));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(appKey);
    return job;
}

} // namespace

std::optional<QString> UserStore::savedUid(const QString& appKey)
{
    return foundation::UserDefaults::standard().string(uidKey(appKey));
}

QCoro::Task<UserStore::Loaded> UserStore::load(QString appKey)
{
    // A save that finishes while the secret store is asked changes the identifier: the token
    // read may then be the new user's, so it is asked again, in the order of the store's jobs.
    constexpr int kReads = 3;
    for (int read = 0; read < kReads; ++read) {
        const auto uid = savedUid(appKey);
        if (!uid || uid->isEmpty())
            co_return Loaded{};
        auto job = makeJob<QKeychain::ReadPasswordJob>(appKey);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        // Only EntryNotFound says that nothing is there; every other error (no backend, access
        // denied, a service that does not answer) leaves it open.
        if (job->error() == QKeychain::EntryNotFound)
            co_return Loaded{};
        if (job->error() != QKeychain::NoError) {
            qCWarning(foundation::lcAuth, "The saved sign-in could not be read from the secret store: %s",
                      qPrintable(job->errorString()));
            co_return Loaded{std::nullopt, true};
        }
        if (savedUid(appKey) != uid)
            continue;
        const QString refreshToken = job->textData();
        if (refreshToken.isEmpty())
            co_return Loaded{};
        co_return Loaded{SavedUser{*uid, refreshToken}, false};
    }
    co_return Loaded{};
}

QCoro::Task<bool> UserStore::save(QString appKey, QString uid, QString refreshToken)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(appKey);
    job->setTextData(refreshToken);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) {
        qCWarning(foundation::lcAuth, "The sign-in is kept for this session only; the secret store refused it: %s",
                  qPrintable(job->errorString()));
        co_return false;
    }
    foundation::UserDefaults::standard().setString(uidKey(appKey), uid);
    co_return true;
}

void UserStore::clear(const QString& appKey)
{
    foundation::UserDefaults::standard().removeObject(uidKey(appKey));
    auto* job = new QKeychain::DeletePasswordJob(kKeychainService);
    job->setAutoDelete(true);
    job->setKey(appKey);
    job->start();
}

} // namespace firebase::auth
