#include "firebase/auth/UserStore.h"

#include "foundation/UserDefaults.h"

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

QCoro::Task<std::optional<UserStore::SavedUser>> UserStore::load(QString appKey)
{
    const auto uid = savedUid(appKey);
    if (!uid || uid->isEmpty())
        co_return std::nullopt;
    auto job = makeJob<QKeychain::ReadPasswordJob>(appKey);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) {
        if (job->error() != QKeychain::EntryNotFound)
            qWarning("The saved sign-in could not be read from the secret store: %s", qPrintable(job->errorString()));
        co_return std::nullopt;
    }
    const QString refreshToken = job->textData();
    // The identifier may have changed while the secret store was asked.
    if (refreshToken.isEmpty() || savedUid(appKey) != uid)
        co_return std::nullopt;
    co_return SavedUser{*uid, refreshToken};
}

QCoro::Task<bool> UserStore::save(QString appKey, QString uid, QString refreshToken)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(appKey);
    job->setTextData(refreshToken);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) {
        qWarning("The sign-in is kept for this session only; the secret store refused it: %s",
                 qPrintable(job->errorString()));
        clearIdentifier(appKey);
        co_return false;
    }
    foundation::UserDefaults::standard().setString(uidKey(appKey), uid);
    co_return true;
}

void UserStore::clearIdentifier(const QString& appKey)
{
    foundation::UserDefaults::standard().removeObject(uidKey(appKey));
}

void UserStore::clear(const QString& appKey)
{
    clearIdentifier(appKey);
    auto* job = new QKeychain::DeletePasswordJob(kKeychainService);
    job->setAutoDelete(true);
    job->setKey(appKey);
    job->start();
}

} // namespace firebase::auth
