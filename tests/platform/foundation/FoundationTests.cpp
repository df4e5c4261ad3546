/*
 * Tests foundation helpers one by one. UserDefaults keeps strings in a file that a new instance
 * reads back, and its standard store follows an override directory or the XDG path. Bundle returns
 * strings only for string values, text equality follows canonical Unicode equivalence but not
 * case, and reachability signals only a return of the network. URLSession failures are told apart
 * as a timeout or a cancellation, and the main-thread check reports calls from other threads.
 * Bundle::main and NetworkReachability::shared are shared across tests, so the Bundle test
 * restores the built-in dictionary.
 */
#include "foundation/Bundle.h"
#include "foundation/MainThread.h"
#include "foundation/NetworkError.h"
#include "foundation/NetworkReachability.h"
#include "foundation/Text.h"
#include "foundation/URLSession.h"
#include "foundation/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/OffMainThread.h"

#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using foundation::UserDefaults;

// The inner scope ends the first instance before the file is opened again, so the reopened one
// sees only what reached the file.
TEST(UserDefaults, StoresReadsAndRemovesStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.conf");
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.string("marlune.mac.pairedUserId").has_value());
        // An empty string still counts as a stored value, unlike a missing key.
        defaults.setString("marlune.mac.pairedUserId", "");
        defaults.setString("other", "1 / 2 = ä");
    }
    UserDefaults reopened(path);
    ASSERT_TRUE(reopened.string("marlune.mac.pairedUserId").has_value()) << "an empty string is a stored value";
    EXPECT_EQ(*reopened.string("marlune.mac.pairedUserId"), "");
    EXPECT_EQ(reopened.string("other"), QString::fromUtf8("1 / 2 = ä"));
    reopened.removeObject("marlune.mac.pairedUserId");
    EXPECT_FALSE(UserDefaults(path).string("marlune.mac.pairedUserId").has_value());
}

TEST(UserDefaults, StandardStoreFollowsXdgAndTheTestOverride)
{
    QTemporaryDir dir;
    UserDefaults::setStandardDirectory(dir.path());
    UserDefaults::standard().setString("k", "v");
    EXPECT_TRUE(QFile::exists(dir.filePath("MarluneMac.conf")));
    // An empty QString drops the override, and the standard store goes back to the XDG location.
    UserDefaults::setStandardDirectory(QString());
    EXPECT_TRUE(UserDefaults::standard().filePath().endsWith("/Marlune/MarluneMac.conf"));
}

TEST(Bundle, StringsOnlyFromStringValues)
{
    auto& bundle = foundation::Bundle::main();
    // 3 is not a string, so "b" gives nullopt, while the empty string under "c" is returned as a
    // value.
    bundle.setInfoDictionary({{"a", "x"}, {"b", 3}, {"c", ""}});
    EXPECT_EQ(bundle.stringForInfoDictionaryKey("a"), QString("x"));
    EXPECT_FALSE(bundle.stringForInfoDictionaryKey("b").has_value());
    EXPECT_EQ(bundle.stringForInfoDictionaryKey("c"), QString(""));
    EXPECT_FALSE(bundle.stringForInfoDictionaryKey("missing").has_value());
    // The built-in dictionary is restored so that later tests see the application's own info.
    bundle.setInfoDictionary(foundation::Bundle::builtInInfoDictionary());
    EXPECT_EQ(bundle.stringForInfoDictionaryKey("CFBundleShortVersionString"), QString("1.0.0"));
}

TEST(Text, CanonicalEquivalenceAndCase)
{
    // A precomposed Å and A followed by a combining ring are canonically equivalent.
    EXPECT_TRUE(foundation::textEqual(QString::fromUtf8("\u00c5"), QString::fromUtf8("A\u030a")));
    EXPECT_TRUE(foundation::textEqual(QString::fromUtf8("\u212b"), QString::fromUtf8("\u00c5"))) << "Angstrom sign";
    EXPECT_FALSE(foundation::textEqual("Standard", "standard"));
    // An empty string and no string are not equal.
    EXPECT_FALSE(foundation::optionalTextEqual(QString(""), std::nullopt));
    EXPECT_TRUE(foundation::optionalTextEqual(std::nullopt, std::nullopt));
}

// becameReachable fires only on the change from unreachable to reachable: neither a repeated false
// nor a repeated true fires it.
TEST(NetworkReachability, FiresOnlyWhenTheNetworkComesBack)
{
    foundation::NetworkReachability& reachability = foundation::NetworkReachability::shared();
    int cameBack = 0;
    QObject context;
    QObject::connect(&reachability, &foundation::NetworkReachability::becameReachable, &context, [&] { ++cameBack; });

    reachability.report(true); // already reachable: nothing came back
    EXPECT_EQ(cameBack, 0);
    reachability.report(false);
    EXPECT_FALSE(reachability.isReachable());
    reachability.report(false);
    EXPECT_EQ(cameBack, 0);
    reachability.report(true);
    EXPECT_TRUE(reachability.isReachable());
    EXPECT_EQ(cameBack, 1);
    reachability.report(true);
    EXPECT_EQ(cameBack, 1);
}

// A request that makes no progress for its timeout fails as a timeout; one that is aborted
// fails as a cancellation, never as a timeout.
TEST(URLSession, ATimeoutReadsAsATimeoutAndACancellationAsACancellation)
{
    // Every request is held, so the only ways a reply can end are the timeout and the abort.
    testsupport::LocalHttpServer server;
    server.setHandler([](const testsupport::LocalHttpServer::Request&) {
        testsupport::LocalHttpServer::Response response;
        response.held = true; // never answered
        return response;
    });
    ASSERT_TRUE(server.start());
    // The request's own transfer timeout of 60000 is longer than the 20000 the test waits, so the
    // "no answer" case can finish only through this override.
    foundation::URLSession::setTimeoutOverrideForTesting(300);

    struct Case {
        const char* name;
        bool abortedByCaller;
        QNetworkReply::NetworkError code;
        QString description;
    };
    const Case cases[] = {
        {"no answer", false, QNetworkReply::TimeoutError, "The request timed out."},
        {"aborted", true, QNetworkReply::OperationCanceledError, "Operation canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkRequest request(QUrl(server.baseUrl() + "/slow"));
        request.setTransferTimeout(60000);
        // The count taken before the post lets the abort wait until this request has reached the
        // server.
        const qsizetype received = server.requests().size();
        std::unique_ptr<QNetworkReply> reply(foundation::URLSession::post(request, "{}"));
        if (c.abortedByCaller) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() > received; }));
            reply->abort();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 20000));
        const auto failure = foundation::NetworkError::transportFailure(*reply);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), c.code);
        EXPECT_EQ(failure->localizedDescription(), c.description);
    }
    // The override is cleared so that later tests use the normal timeout.
    foundation::URLSession::setTimeoutOverrideForTesting(std::nullopt);
}

namespace {
// A named function, so that its name can be looked for in the report.
void enterTheMainThreadsObject()
{
    foundation::assertMainThread();
}
} // namespace

TEST(MainThreadDeathTest, ACallFromAnotherThreadIsCaught)
{
    {
        // Called on the main thread, the check logs nothing at critical level.
        testsupport::LogCapture log;
        enterTheMainThreadsObject();
        EXPECT_EQ(log.texts("marlune.app", QtCriticalMsg), QStringList()) << "the main thread passes";
    }
    testsupport::expectCaughtOffMainThread(enterTheMainThreadsObject, "enterTheMainThreadsObject");
}

#ifdef QT_NO_DEBUG
// Outside the tests a release build tells of the fault once per place and carries on.
TEST(MainThread, WithoutTheSwitchAReleaseBuildLogsOncePerPlaceAndCarriesOn)
{
    // The switch is saved and put back, so the setting to 0 does not leak into later tests.
    const QByteArray saved = qgetenv("MARLUNE_ABORT_OFF_MAIN_THREAD");
    qputenv("MARLUNE_ABORT_OFF_MAIN_THREAD", "0");
    testsupport::LogCapture log;
    // Three calls from one place give one report, and the lambda below is a second place, so two
    // reports are expected.
    for (int call = 0; call < 3; ++call)
        testsupport::runOnAnotherThread(enterTheMainThreadsObject);
    testsupport::runOnAnotherThread([] { foundation::assertMainThread(); });
    qputenv("MARLUNE_ABORT_OFF_MAIN_THREAD", saved);

    const QStringList reports = log.texts("marlune.app", QtCriticalMsg);
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].contains("enterTheMainThreadsObject")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("FoundationTests.cpp:")) << reports[0].toStdString();
}
#endif
