// The marlune-local-backend program as the try-it-locally script uses it: started with a state
// file, listened to through the network backend, and asked to write events by a second run.

#include "records/MarluneEvent.h"
#include "records/SharedWebhook.h"
#include "records/UserWebhook.h"

#include "firebase/firestore/Firestore.h"
#include "firebase/firestore/grpc/GrpcBackend.h"
#include "support/FakeAccountService.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace firebase::firestore;
using namespace std::chrono_literals;

namespace {

// LOCAL_BACKEND_PROGRAM is a preprocessor macro given to the build. Every test runs this program
// twice: once as the long-running backend in SetUp, and again as the short write-event client.
const QString kProgram = QStringLiteral(LOCAL_BACKEND_PROGRAM);
const QString kProject = QStringLiteral("demo-tool");
const QString kUser = QStringLiteral("tool-user");

// Keeps every snapshot a query delivers, but only the newest one is used for waiting and for
// first(), so earlier intermediate results never fail a test. Errors are dropped, so a failing
// listen shows up only as a wait that times out.
struct Listener {
    std::vector<QuerySnapshot> snapshots;
    ListenerRegistration registration;

    explicit Listener(const Query& query)
    {
        // The callback captures this, so a Listener must stay where it was constructed. The
        // destructor removes the registration before the snapshots vector is destroyed.
        registration = query.addSnapshotListener([this](std::optional<QuerySnapshot> s, std::optional<FirestoreError>) {
            if (s)
                snapshots.push_back(*s);
        });
    }
    ~Listener() { registration.remove(); }
    // Waits up to 10 s for the newest snapshot to hold exactly count documents. With count 0, at
    // least one snapshot must still have arrived, so the wait also proves that the listen was
    // answered.
    bool waitForCount(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return !snapshots.empty() && snapshots.back().documents.size() == count; }, 10000);
    }
    // Precondition: the newest snapshot holds at least one document, as it does after a successful
    // waitForCount(1).
    const DocumentSnapshot& first() const { return snapshots.back().documents.front(); }
};

class LocalBackendTool : public ::testing::Test {
protected:
    // Every test needs the addresses the backend writes to its state file, so SetUp waits up to 20
    // s for that file. It then parses KEY=VALUE lines. section(u'=', 1) keeps everything after the
    // first '=', and lines without '=' (such as a trailing empty line) are skipped.
    void SetUp() override
    {
        const QString stateFile = m_dir.filePath(QStringLiteral("state"));
        // The backend's stderr goes to the test log; its stdout stays in the QProcess and is never
        // read.
        m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_backend.start(kProgram,
                        {"--project", kProject, "--user", kUser, "--code", "246810", "--state-file", stateFile});
        ASSERT_TRUE(m_backend.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(stateFile); }, 20000));
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (line.contains(u'='))
                m_state.insert(line.section(u'=', 0, 0), line.section(u'=', 1));

        // The client connects to the Firestore address taken from the state file. The short
        // backoff durations keep reconnect attempts well inside the 10 s waits.
        GrpcBackendOptions options = GrpcBackendOptions::emulator(kProject, m_state.value("FIRESTORE_EMULATOR_HOST"));
        options.backoff = {5ms, 1.5, 50ms, 0.0};
        m_firestore = std::make_unique<Firestore>(kProject, std::make_shared<GrpcBackend>(options));
    }
    // The client is reset before the backend is terminated, so it is gone before its server
    // disappears. waitForFinished then reaps the process before the temporary directory is
    // removed.
    void TearDown() override
    {
        m_firestore.reset();
        m_backend.terminate();
        m_backend.waitForFinished();
    }

    // Runs the program a second time in write-event mode, pointed at the control address from the
    // state file. It returns the exit code, or -1 if the run does not finish within 20 s or does
    // not exit normally, so a hang or crash never reads as success (0).
    int writeEvent(const QStringList& arguments)
    {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(kProgram, QStringList{"write-event", "--control", m_state.value("MARLUNE_LOCAL_BACKEND_CONTROL")} +
                                   arguments);
        return writer.waitForFinished(20000) && writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    QProcess m_backend;
    QMap<QString, QString> m_state;
    std::unique_ptr<Firestore> m_firestore;
};

// Checks the state that SetUp parsed: the code passed on the command line, the user, and three
// loopback addresses.
TEST_F(LocalBackendTool, WritesItsAddressesAndTheCodeToTheStateFile)
{
    EXPECT_EQ(m_state.value("MARLUNE_LOCAL_PAIRING_CODE"), "246810");
    EXPECT_EQ(m_state.value("MARLUNE_LOCAL_USER_ID"), kUser);
    for (const char* key :
         {"FIRESTORE_EMULATOR_HOST", "FIREBASE_FUNCTIONS_EMULATOR_HOST", "MARLUNE_LOCAL_BACKEND_CONTROL"})
        EXPECT_TRUE(m_state.value(key).startsWith("127.0.0.1:")) << key;

    // The pairing function answers the code with the user.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/%2/us-central1/pairMacDevice")
                                     .arg(m_state.value("FIREBASE_FUNCTIONS_EMULATOR_HOST"), kProject)));
    request.setRawHeader("Content-Type", "application/json");
    // The caller needs a bearer ID token. The reply names kUser, the user the backend was started
    // with, not the caller.
    request.setRawHeader("Authorization", "Bearer " + testsupport::FakeAccountService::idToken("anon", 1).toLatin1());
    QNetworkReply* reply = network.post(request, R"({"code":"246810"})");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value("userId").toString(), kUser);
    reply->deleteLater();
}

// Reads the seeded documents through the same queries and record types the application uses. The
// shared webhook's id must differ from the user's own webhook id.
TEST_F(LocalBackendTool, SeedsTheUsersWebhooksAsTheApplicationReadsThem)
{
    Listener own(m_firestore->collection("webhooks").whereField("userId", Value::string(kUser)));
    Listener shared(m_firestore->collection("webhookAccess").whereField("viewerUserId", Value::string(kUser)));
    ASSERT_TRUE(own.waitForCount(1));
    ASSERT_TRUE(shared.waitForCount(1));

    const UserWebhook webhook = UserWebhook::fromDocument(own.first());
    EXPECT_EQ(webhook.name, "Standard");
    EXPECT_EQ(webhook.iconName, "bolt.fill");
    EXPECT_TRUE(webhook.isPrimary);
    EXPECT_EQ(webhook.userId, kUser);
    const SharedWebhook access = SharedWebhook::fromDocument(shared.first());
    EXPECT_EQ(access.viewerUserId, kUser);
    EXPECT_NE(access.webhookId, webhook.webhookId);
}

// The webhook ids are read first, because the event queries filter on them.
TEST_F(LocalBackendTool, ASecondRunWritesEventsThatTheApplicationsQueriesDeliver)
{
    Listener ownWebhook(m_firestore->collection("webhooks").whereField("userId", Value::string(kUser)));
    Listener sharedWebhook(m_firestore->collection("webhookAccess").whereField("viewerUserId", Value::string(kUser)));
    ASSERT_TRUE(ownWebhook.waitForCount(1));
    ASSERT_TRUE(sharedWebhook.waitForCount(1));
    const QString ownId = UserWebhook::fromDocument(ownWebhook.first()).webhookId;
    const QString sharedId = SharedWebhook::fromDocument(sharedWebhook.first()).webhookId;

    Listener own(m_firestore->collection("events")
                     .whereField("userId", Value::string(kUser))
                     .whereField("webhookId", Value::string(ownId))
                     .order("timestamp", true)
                     .limit(50));
    Listener shared(m_firestore->collection("events")
                        .whereFieldArrayContains("authorizedUids", Value::string(kUser))
                        .whereFieldIn("webhookId", {Value::string(sharedId)})
                        .order("timestamp", true)
                        .limit(50));
    // Waiting for the empty result makes sure both event listens are answered before the first
    // write, so a later one-document snapshot can only come from that write.
    ASSERT_TRUE(own.waitForCount(0));
    ASSERT_TRUE(shared.waitForCount(0));

    ASSERT_EQ(writeEvent({"Build finished", "All green"}), 0);
    ASSERT_TRUE(own.waitForCount(1));
    const MarluneEvent event = MarluneEvent::fromDocument(own.first());
    EXPECT_EQ(event.type, EventType::push);
    EXPECT_EQ(event.title, "Build finished");
    EXPECT_EQ(event.body, "All green");
    EXPECT_EQ(event.webhookId, ownId);
    // The event's timestamp is set when it is written, so it must lie within 60 s of now.
    EXPECT_LE(std::abs(event.timestamp.timeIntervalSince1970() - QDateTime::currentSecsSinceEpoch()), 60.0);

    // A --shared event goes only to the shared query. The own listener must still hold exactly one
    // document.
    ASSERT_EQ(writeEvent({"--shared", "--type", "feed", "Deploy", "From a friend"}), 0);
    ASSERT_TRUE(shared.waitForCount(1));
    const MarluneEvent fromFriend = MarluneEvent::fromDocument(shared.first());
    EXPECT_EQ(fromFriend.type, EventType::feed);
    EXPECT_EQ(fromFriend.webhookId, sharedId);
    EXPECT_EQ(own.snapshots.back().documents.size(), 1u);

    // A run without a title must fail with a nonzero exit code.
    EXPECT_NE(writeEvent({}), 0); // no title
}

} // namespace
