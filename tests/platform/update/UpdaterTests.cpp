/*
 * Tests update::Updater as driven by update::StandardUpdaterController against the local feed from
 * UpdateFeedEnvironment. RecordingDelegate stores each report under a mutex together with whether
 * it arrived on the main thread. The fixture builds a controller on demand and watches its
 * sessionFinished signal, so a test can wait for a check cycle to end. Parameterised tables cover
 * feed contents, failed fetches and refused feed addresses. Further tests cover the size caps,
 * redirects, schedule timing, overlapping checks, and the alerts shown for checks the user starts.
 */
#include "platform/update/UpdateFeedEnvironment.h"

#include "update/Appcast.h"
#include "update/StandardUpdaterController.h"
#include "update/Updater.h"
#include "update/UpdaterDelegate.h"
#include "update/UpdaterError.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LocalHttpServer;
using testsupport::UpdateFeedEnvironment;
using update::AppcastItem;
using update::UpdaterError;

namespace {

// Records what the updater reports, from whichever thread it reports on.
class RecordingDelegate final : public update::UpdaterDelegate {
public:
    // One kind for each delegate callback. Tests mostly look at the first or last entry.
    enum Kind { Found, NotFound, Downloaded, Aborted };
    struct Call {
        Kind kind;
        std::optional<AppcastItem> item;
        int errorCode = 0;
        QString errorText;
        bool onMainThread = false;
    };

    // Each callback records only what the tests compare, such as the item or the error's code and
    // description.
    void handleUpdateFound(const AppcastItem& item) override { record({Found, item, 0, {}, false}); }
    void handleNoUpdateFound(const foundation::Error& error) override
    {
        record({NotFound, std::nullopt, error.code(), error.localizedDescription(), false});
    }
    void handleUpdateDownloaded(const AppcastItem& item) override { record({Downloaded, item, 0, {}, false}); }
    void handleUpdateAborted(const foundation::Error& error) override
    {
        record({Aborted, std::nullopt, error.code(), error.localizedDescription(), false});
    }

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        // A copy is returned under the lock, so callers can read it while a worker thread is still
        // appending.
        return m_calls;
    }
    bool waitForCalls(qsizetype count) const
    {
        // The event loop keeps running while waiting, so reports delivered through it can arrive.
        return QTest::qWaitFor([&] { return calls().size() >= count; }, 10000);
    }

private:
    void record(Call call)
    {
        // The thread is noted here, at the moment of the call, which is how the feed tests can
        // check where the report was made.
        call.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        QMutexLocker lock(&m_mutex);
        m_calls.append(std::move(call));
    }

    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

class UpdaterTest : public testing::Test {
protected:
    // A controller whose updater is started only when asked, so that otherwise only the checks
    // a test asks for run; `finished` counts the cycles that end.
    update::Updater& makeController(bool starting = false)
    {
        // The controller gets a new spy each time. Assigning the unique_ptr destroys the previous
        // controller after the new one is built.
        controller = std::make_unique<update::StandardUpdaterController>(starting, &delegate);
        finished = std::make_unique<QSignalSpy>(&controller->updater(), &update::Updater::sessionFinished);
        return controller->updater();
    }
    // wait() returns false when no sessionFinished signal comes within 10 seconds.
    bool waitForCycleEnd() { return finished->wait(10000); }

    // Runs one background check to its end and returns its one report.
    RecordingDelegate::Call checkOnce()
    {
        makeController().checkForUpdatesInBackground();
        EXPECT_TRUE(waitForCycleEnd());
        const auto calls = delegate.calls();
        EXPECT_EQ(calls.size(), 1);
        // If no report arrived, value(0, ...) returns a Downloaded placeholder instead of reading
        // out of range. No test here expects Downloaded, so the kind checks then fail.
        return calls.value(0, RecordingDelegate::Call{RecordingDelegate::Downloaded, std::nullopt, 0, {}, false});
    }

    UpdateFeedEnvironment env;
    RecordingDelegate delegate;
    std::unique_ptr<update::StandardUpdaterController> controller;
    std::unique_ptr<QSignalSpy> finished;
};

// ---- What the feed offers ------------------------------------------------------------------

struct FeedCase {
    const char* name;
    QString currentVersion;
    QList<UpdateFeedEnvironment::Release> releases;
    // Display version of the update found; empty when none should be found.
    QString expectedDisplayVersion;
};

// These PrintTo overloads make GoogleTest show each case by its name in failure messages.
void PrintTo(const FeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterFeed : public testing::WithParamInterface<FeedCase>, public UpdaterTest {};

TEST_P(UpdaterFeed, ReportsTheNewestNewerRelease)
{
    const FeedCase& c = GetParam();
    env.setInfo(QStringLiteral("CFBundleVersion"), c.currentVersion);
    env.serveFeed(c.releases);
    env.useLocalFeed();

    const RecordingDelegate::Call call = checkOnce();
    // Each check makes exactly one GET for the path the local feed address names.
    ASSERT_EQ(env.feedRequests(), 1);
    EXPECT_EQ(env.server().requests().first().method, "GET");
    EXPECT_EQ(env.server().requests().first().path, "/appcast.xml");
    if (c.expectedDisplayVersion.isEmpty()) {
        EXPECT_EQ(call.kind, RecordingDelegate::NotFound);
        EXPECT_EQ(call.errorCode, UpdaterError::NoUpdate);
    } else {
        ASSERT_EQ(call.kind, RecordingDelegate::Found);
        EXPECT_EQ(call.item->displayVersionString, c.expectedDisplayVersion);
    }
    // Reading the feed happens on a worker thread, and so does the report.
    EXPECT_FALSE(call.onMainThread);
}

using R = UpdateFeedEnvironment::Release;
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterFeed,
    testing::Values(FeedCase{"VersionElement", "100", {R{"101", "1.1", "https://marlune.app/releases/1.1"}}, "1.1"},
                    FeedCase{"EnclosureAttribute", "100", {R{"101", "1.1", "", true}}, "1.1"},
                    FeedCase{"NoShortVersionShowsTheVersion", "100", {R{"101", "", ""}}, "101"},
                    FeedCase{"ComponentsCompareAsNumbers", "1.9", {R{"1.10", "1.10", ""}}, "1.10"},
                    FeedCase{"TrailingZeroIsTheSame", "1", {R{"1.0", "1.0", ""}}, ""},
                    FeedCase{"OlderIsNoUpdate", "100", {R{"99", "0.9", ""}}, ""},
                    FeedCase{"SameIsNoUpdate", "100", {R{"100", "1.0", ""}}, ""},
                    FeedCase{"EmptyChannelIsNoUpdate", "100", {}, ""},
                    FeedCase{"NewestWinsWhateverTheOrder",
                             "100",
                             {R{"101", "1.1", ""}, R{"103", "1.3", ""}, R{"102", "1.2", ""}},
                             "1.3"},
                    FeedCase{"ItemWithoutVersionIsIgnored", "100", {R{"", "9.9", ""}, R{"101", "1.1", ""}}, "1.1"}),
    [](const testing::TestParamInfo<FeedCase>& info) { return info.param.name; });

// ---- Failures --------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    LocalHttpServer::Response response;
    int expectedCode;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterFeedFailure : public testing::WithParamInterface<FailureCase>, public UpdaterTest {};

TEST_P(UpdaterFeedFailure, AbortsTheCycleWithAnError)
{
    env.serve(GetParam().response);
    env.useLocalFeed();
    const RecordingDelegate::Call call = checkOnce();
    EXPECT_EQ(call.kind, RecordingDelegate::Aborted);
    EXPECT_EQ(call.errorCode, GetParam().expectedCode);
    EXPECT_FALSE(call.errorText.isEmpty());
}

LocalHttpServer::Response document(const QByteArray& body, int status = 200)
{
    return LocalHttpServer::Response{status, body, "application/rss+xml", {}, false};
}

QByteArray appcastOfOne()
{
    return UpdateFeedEnvironment::appcast({R{"101", "1.1", ""}});
}

// The feed with blanks after its end, `size` bytes in all.
QByteArray padded(QByteArray feed, qsizetype size)
{
    // size must be at least the feed's length. With maximumSize + 1 the document is exactly one
    // byte over the cap.
    return feed + QByteArray(size - feed.size(), ' ');
}

// A feed whose one item's enclosure has `count` attributes.
QByteArray withAttributes(int count)
{
    QByteArray enclosure = "<enclosure";
    for (int i = 0; i < count; ++i)
        enclosure += " a" + QByteArray::number(i) + "=\"x\"";
    // The feed has no namespace declaration and uses an unprefixed version element. The updater
    // still finds release 101 in it at the attribute limit, as the test at the size cap shows.
    return "<rss><channel><item><version>101</version>" + enclosure + "/></item></channel></rss>";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterFeedFailure,
    testing::Values(
        FailureCase{"NotWellFormed", document("<rss><channel><item><title>x</item></channel></rss>"),
                    UpdaterError::MalformedFeed},
        FailureCase{"Truncated", document("<rss version=\"2.0\"><channel><item>"), UpdaterError::MalformedFeed},
        FailureCase{"NotRss", document("<html><body>Not here</body></html>"), UpdaterError::MalformedFeed},
        FailureCase{"NoChannel", document("<rss version=\"2.0\"></rss>"), UpdaterError::MalformedFeed},
        FailureCase{"Empty", document(""), UpdaterError::MalformedFeed},
        FailureCase{"OneByteOverTheSizeCap", document(padded(appcastOfOne(), update::Appcast::maximumSize + 1)),
                    UpdaterError::FeedTooLarge},
        FailureCase{"TooManyAttributesOnOneElement", document(withAttributes(65)), UpdaterError::MalformedFeed},
        FailureCase{"UndeclaredPrefix",
                    document("<rss><channel><item><up:version>2</up:version></item></channel></rss>"),
                    UpdaterError::MalformedFeed},
        FailureCase{"ServerError", document(UpdateFeedEnvironment::appcast({R{"101", "1.1", ""}}), 500),
                    UpdaterError::NetworkFailure},
        FailureCase{"NotFound", document("", 404), UpdaterError::NetworkFailure},
        FailureCase{"ConnectionDropped", LocalHttpServer::Response{200, "", "", {}, true},
                    UpdaterError::NetworkFailure},
        FailureCase{
            "RedirectToPlainHttpElsewhere",
            LocalHttpServer::Response{302, "", "text/plain", {{"Location", "http://127.0.0.2:9/appcast.xml"}}, false},
            UpdaterError::InsecureFeedURL}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(UpdaterTest, AFeedUpToTheSizeCapIsRead)
{
    // This pairs with the failure table: a feed of exactly maximumSize bytes, and exactly
    // maximumAttributesPerElement attributes, are both accepted.
    for (const QByteArray& feed : {padded(appcastOfOne(), update::Appcast::maximumSize),
                                   withAttributes(update::Appcast::maximumAttributesPerElement)}) {
        env.serveDocument(feed);
        env.useLocalFeed();
        makeController().checkForUpdatesInBackground();
        ASSERT_TRUE(waitForCycleEnd());
        // The delegate is shared across loop iterations, so only the newest report belongs to this
        // feed.
        const RecordingDelegate::Call call = delegate.calls().last();
        EXPECT_EQ(call.kind, RecordingDelegate::Found) << call.errorText.toStdString();
    }
}

// Sends a feed of 64 MiB that declares no length, for as long as the client reads.
class LongFeedServer : public QObject {
public:
    // 64 MiB is sent in 64 KiB pieces, which is 1024 writes if the client reads to the end.
    static constexpr qint64 chunk = 64 * 1024;
    static constexpr qint64 length = 64 * 1024 * 1024;

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LongFeedServer::accept);
        return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_server.serverPort()); }
    qint64 bytesSent() const { return m_sent; }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Only the first readyRead sends the headers. Later request data is read and dropped.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // No Content-Length is sent, so the client cannot refuse the feed from its headers
                // alone. It has to count the bytes as they arrive.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n\r\n"
                              "<rss><channel>");
                sendMore(socket);
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                // Topping up only when less than one chunk is waiting ties how much is sent to how
                // fast the client reads. Once the client stops, sending stops too.
                if (socket->bytesToWrite() < chunk)
                    sendMore(socket);
            });
        }
    }
    void sendMore(QTcpSocket* socket)
    {
        if (m_sent >= length) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(QByteArray(chunk, ' '));
        m_sent += chunk;
    }

    QTcpServer m_server;
    qint64 m_sent = 0;
};

TEST_F(UpdaterTest, AFeedOfUndeclaredLengthIsRefusedOnceItPassesTheSizeCap)
{
    LongFeedServer server;
    ASSERT_TRUE(server.start());
    env.setFeedAddress(server.url());
    const RecordingDelegate::Call call = checkOnce();
    EXPECT_EQ(call.kind, RecordingDelegate::Aborted);
    EXPECT_EQ(call.errorCode, UpdaterError::FeedTooLarge);
    // Fewer than sixteen times the cap may have been sent, which shows the client stopped reading
    // soon after passing it.
    EXPECT_LT(server.bytesSent(), 16 * update::Appcast::maximumSize);
}

TEST_F(UpdaterTest, UnreachableServerAbortsTheCycle)
{
    quint16 closedPort = 0;
    {
        // A server is started and destroyed only to learn a port that was free a moment ago.
        // Nothing listens on that port during the check.
        LocalHttpServer gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    env.setFeedAddress(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closedPort));
    const RecordingDelegate::Call call = checkOnce();
    EXPECT_EQ(call.kind, RecordingDelegate::Aborted);
    EXPECT_EQ(call.errorCode, UpdaterError::NetworkFailure);
}

TEST_F(UpdaterTest, RedirectWithinTheAllowedAddressesIsFollowed)
{
    env.server().setHandler([](const LocalHttpServer::Request& request) {
        if (request.path == "/moved.xml")
            return document(UpdateFeedEnvironment::appcast({R{"101", "1.1", ""}}));
        // The relative Location is resolved against the feed address, so the second request
        // reaches /moved.xml on the same server.
        return LocalHttpServer::Response{302, "", "text/plain", {{"Location", "/moved.xml"}}, false};
    });
    env.useLocalFeed();
    const RecordingDelegate::Call call = checkOnce();
    ASSERT_EQ(call.kind, RecordingDelegate::Found);
    EXPECT_EQ(call.item->displayVersionString, "1.1");
    // One request for the redirect and one for the moved feed.
    EXPECT_EQ(env.feedRequests(), 2);
}

// ---- The feed address ------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    const char* address;
    int expectedCode;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterFeedAddress : public testing::WithParamInterface<AddressCase>, public UpdaterTest {};

TEST_P(UpdaterFeedAddress, RefusesToCheckAndAborts)
{
    env.setFeedAddress(QString::fromUtf8(GetParam().address));
    const RecordingDelegate::Call call = checkOnce();
    EXPECT_EQ(call.kind, RecordingDelegate::Aborted);
    EXPECT_EQ(call.errorCode, GetParam().expectedCode);
    // Each refused address is rejected before any request reaches the local server.
    EXPECT_EQ(env.feedRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterFeedAddress,
    testing::Values(
        AddressCase{"PlainHttpElsewhere", "http://updates.marlune.app/appcast.xml", UpdaterError::InsecureFeedURL},
        AddressCase{"PlainHttpOnLocalhostName", "http://localhost:9/appcast.xml", UpdaterError::InsecureFeedURL},
        AddressCase{"FileScheme", "file:///etc/appcast.xml", UpdaterError::InvalidFeedURL},
        AddressCase{"FtpScheme", "ftp://marlune.app/appcast.xml", UpdaterError::InsecureFeedURL},
        AddressCase{"NotAnAddress", "appcast.xml", UpdaterError::InvalidFeedURL}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST_F(UpdaterTest, NoFeedAddressMeansNoRequestAndNoReport)
{
    for (const std::optional<QString>& address :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        env.setFeedAddress(address);
        // Passing true starts the updater, so the schedule is also tested here.
        makeController(true);
        controller->updater().checkForUpdatesInBackground();
        controller->checkForUpdates();
        EXPECT_FALSE(controller->updater().sessionInProgress());
        EXPECT_FALSE(controller->updater().nextScheduledCheckDate().has_value());
        // The 100 ms wait gives any stray request or report time to arrive before the counts are
        // checked.
        QTest::qWait(100);
        EXPECT_EQ(env.feedRequests(), 0);
        EXPECT_TRUE(delegate.calls().isEmpty());
        // Even the check the user asked for shows no alert when there is no feed address.
        EXPECT_EQ(UpdateFeedEnvironment::visibleAlert(), nullptr);
        EXPECT_FALSE(controller->updater().lastUpdateCheckDate().has_value());
    }
}

TEST_F(UpdaterTest, CheckWhileOneRunsMakesNoSecondRequest)
{
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    makeController();
    controller->updater().checkForUpdatesInBackground();
    // The second call, made while the first cycle runs, is ignored.
    controller->updater().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCycleEnd());
    // The short wait lets a second cycle show up in the counts if one had been started.
    QTest::qWait(50);
    EXPECT_EQ(env.feedRequests(), 1);
    EXPECT_EQ(delegate.calls().size(), 1);
    EXPECT_EQ(finished->size(), 1);
}

TEST_F(UpdaterTest, NothingIsReportedOnceTheUpdaterIsGone)
{
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    makeController().checkForUpdatesInBackground();
    ASSERT_TRUE(env.waitForFeedRequests(1));
    // The spy is released first because it is connected to the updater that the controller owns.
    finished.reset();
    controller.reset();
    QTest::qWait(100);
    // Destroying the controller mid-fetch must keep the worker's finished result from reaching the
    // delegate.
    EXPECT_TRUE(delegate.calls().isEmpty());
}

// ---- The schedule ----------------------------------------------------------------------------

struct ScheduleCase {
    const char* name;
    // Hours before now of the remembered last check; nullopt for none.
    std::optional<int> lastCheckHoursAgo;
    bool checksAtStart;
};

void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdaterSchedule : public testing::WithParamInterface<ScheduleCase>, public UpdaterTest {};

TEST_P(UpdaterSchedule, ChecksByItselfAtMostOncePerDay)
{
    const ScheduleCase& c = GetParam();
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> lastCheck;
    if (c.lastCheckHoursAgo) {
        // Negative hours put the remembered check in the future: -5 means five hours from now.
        lastCheck = before.addSecs(-3600LL * *c.lastCheckHoursAgo);
        // The time is stored before the controller exists, so the updater reads it when it starts.
        foundation::UserDefaults::standard().setString(update::Updater::lastCheckTimeKey,
                                                       lastCheck->toString(Qt::ISODateWithMs));
    }

    update::Updater& updater = makeController(true);
    ASSERT_TRUE(updater.nextScheduledCheckDate().has_value());
    const qint64 day = 24 * 3600;

    if (c.checksAtStart) {
        ASSERT_TRUE(delegate.waitForCalls(1));
        EXPECT_EQ(env.feedRequests(), 1);
        EXPECT_EQ(delegate.calls().first().kind, RecordingDelegate::Found);
        // The check is remembered and the next one is a day after it.
        ASSERT_TRUE(updater.lastUpdateCheckDate().has_value());
        EXPECT_GE(*updater.lastUpdateCheckDate(), before.addSecs(-1));
        // A check made at start sets the next check one day after it, within a second.
        EXPECT_NEAR(updater.lastUpdateCheckDate()->secsTo(*updater.nextScheduledCheckDate()), day, 1);
    } else {
        QTest::qWait(150);
        EXPECT_EQ(env.feedRequests(), 0);
        EXPECT_TRUE(delegate.calls().isEmpty());
        // A future last check counts as now. For 1 hour ago, the next check is 24 hours after it,
        // 23 hours from now, and with none it is a day after start.
        const QDateTime base = (lastCheck && *lastCheck <= before) ? *lastCheck : before;
        // Two seconds of slack covers the time between taking before and the updater computing its
        // schedule.
        EXPECT_NEAR(base.secsTo(*updater.nextScheduledCheckDate()), day, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpdaterSchedule,
                         testing::Values(ScheduleCase{"NeverCheckedWaitsADayFromTheStart", std::nullopt, false},
                                         ScheduleCase{"CheckedAnHourAgoWaits", 1, false},
                                         ScheduleCase{"CheckedADayAndAnHourAgoChecksNow", 25, true},
                                         ScheduleCase{"LastCheckInTheFutureCountsAsNow", -5, false}),
                         [](const testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

TEST_F(UpdaterTest, ChecksAskedForIgnoreTheSchedule)
{
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    // A check 60 seconds ago holds off the scheduled check, but explicit calls still fetch.
    foundation::UserDefaults::standard().setString(
        update::Updater::lastCheckTimeKey, QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs));
    makeController(true);
    controller->updater().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCycleEnd());
    controller->updater().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(env.feedRequests(), 2);
}

// ---- Checks the user asked for ---------------------------------------------------------------

TEST_F(UpdaterTest, UserInitiatedCheckShowsProgressThenTheNewRelease)
{
    env.serveFeed({R{"101", "1.1", "https://marlune.app/releases/1.1"}});
    env.useLocalFeed();
    makeController();
    controller->checkForUpdates();
    // The checking alert is visible right after checkForUpdates returns, before any reply.
    update::UpdateAlert* checking = UpdateFeedEnvironment::visibleAlert();
    ASSERT_NE(checking, nullptr);
    EXPECT_EQ(checking->messageText(), "Checking for updates…");

    ASSERT_TRUE(waitForCycleEnd());
    update::UpdateAlert* result = UpdateFeedEnvironment::visibleAlert();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->messageText(), "A new version of Marlune is available!");
    EXPECT_EQ(result->informativeText(),
              "Marlune 1.1 is now available—you have 1.0. Would you like to open its release page?");
    EXPECT_EQ(delegate.calls().size(), 1);
}

TEST_F(UpdaterTest, UserInitiatedCheckShowsUpToDateAndFailures)
{
    env.useLocalFeed();
    makeController();

    env.serveFeed({R{"100", "1.0", ""}});
    controller->checkForUpdates();
    ASSERT_TRUE(waitForCycleEnd());
    ASSERT_NE(UpdateFeedEnvironment::visibleAlert(), nullptr);
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->messageText(), "You're up to date!");
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->informativeText(),
              "Marlune 1.0 is currently the newest version available.");

    // The same controller serves three checks, and only the served document or the address changes
    // between them.
    env.serveDocument("not a feed");
    controller->checkForUpdates();
    ASSERT_TRUE(waitForCycleEnd());
    ASSERT_NE(UpdateFeedEnvironment::visibleAlert(), nullptr);
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->messageText(), "Update Error!");
    // The error alert shows the same description the delegate received.
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->informativeText(), delegate.calls().last().errorText);

    env.setFeedAddress(QStringLiteral("http://updates.marlune.app/appcast.xml"));
    controller->checkForUpdates();
    ASSERT_TRUE(waitForCycleEnd());
    ASSERT_NE(UpdateFeedEnvironment::visibleAlert(), nullptr);
    // A plain-http address to another host is refused with this message.
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->informativeText(), "The update feed address must use HTTPS.");
}

TEST_F(UpdaterTest, CancellingTheCheckingAlertHidesTheResultButStillReportsIt)
{
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    makeController();
    controller->checkForUpdates();
    update::UpdateAlert* checking = UpdateFeedEnvironment::visibleAlert();
    ASSERT_NE(checking, nullptr);
    auto* cancel = checking->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitForCycleEnd());
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert(), nullptr);
    ASSERT_EQ(delegate.calls().size(), 1);
    // Cancelling only hides the alert, so the delegate still gets the update found.
    EXPECT_EQ(delegate.calls().first().kind, RecordingDelegate::Found);
}

TEST_F(UpdaterTest, UserCheckDuringABackgroundCheckShowsItsResult)
{
    env.serveFeed({R{"101", "1.1", ""}});
    env.useLocalFeed();
    makeController();
    controller->updater().checkForUpdatesInBackground();
    controller->checkForUpdates();
    ASSERT_TRUE(waitForCycleEnd());
    // The user's check joins the running background cycle instead of making a second request, and
    // still shows its result.
    EXPECT_EQ(env.feedRequests(), 1);
    ASSERT_NE(UpdateFeedEnvironment::visibleAlert(), nullptr);
    EXPECT_EQ(UpdateFeedEnvironment::visibleAlert()->messageText(), "A new version of Marlune is available!");
}

} // namespace
