#include "firebase/firestore/grpc/WatchTarget.h"

#include "WatchResponses.h"

#include <gtest/gtest.h>

#include <limits>

using namespace firebase::firestore;
using namespace testsupport::watch;

namespace {

const Serializer serializer(QStringLiteral("p"), QStringLiteral("(default)"));

std::string doc(const std::string& path)
{
    return documentName("p", path);
}

class WatchTargetTest : public ::testing::Test {
protected:
    std::vector<std::string> play(WatchTarget& target, const std::vector<v1::ListenResponse>& responses)
    {
        std::vector<std::string> ids;
        for (const v1::ListenResponse& response : responses) {
            WatchTarget::Result result = target.apply(response, serializer);
            if (result.outcome == WatchTarget::Outcome::Snapshot) {
                ids.clear();
                paths.clear();
                for (const DocumentSnapshot& document : result.snapshot->documents) {
                    ids.push_back(document.documentId().toStdString());
                    paths.push_back(document.path().toStdString());
                }
                ++snapshots;
            }
        }
        return ids;
    }
    int snapshots = 0;
    std::vector<std::string> paths; // of the last snapshot
};

TEST_F(WatchTargetTest, WithoutAnOrderDocumentsComeByPath)
{
    WatchTarget target(QueryDefinition{QStringLiteral("webhooks"), {}, {}, {}}, 1);
    target.streamStarted();
    const auto ids =
        play(target, {documentChanged(doc("webhooks/b"), {}, 1), documentChanged(doc("webhooks/B"), {}, 1),
                      documentChanged(doc("webhooks/a"), {}, 1), targetCurrent(1, "t"), consistentPoint(1)});
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "b"}));
}

TEST_F(WatchTargetTest, AnAscendingOrderBreaksTiesByPathAscending)
{
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), false}, 2}, 1);
    target.streamStarted();
    const auto ids = play(target, {documentChanged(doc("events/z"), {{"n", integerValue(1)}}, 1),
                                   documentChanged(doc("events/y"), {{"n", integerValue(1)}}, 1),
                                   documentChanged(doc("events/a"), {{"n", integerValue(2)}}, 1), targetCurrent(1, "t"),
                                   consistentPoint(1)});
    EXPECT_EQ(ids, (std::vector<std::string>{"y", "z"}));
}

TEST_F(WatchTargetTest, NothingIsRaisedBeforeTheTargetIsCurrentAndOtherTargetsAreIgnored)
{
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
    target.streamStarted();
    play(target, {documentChanged(doc("events/a"), {}, 1), documentChanged(doc("events/other"), {}, 2),
                  targetCurrent(2, "t2"), consistentPoint(1)});
    EXPECT_EQ(snapshots, 0);

    const auto ids = play(target, {targetCurrent(1, "t1"), consistentPoint(2)});
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(ids, (std::vector<std::string>{"a"}));
    EXPECT_EQ(target.resumeToken(), QByteArray("t1"));
}

TEST_F(WatchTargetTest, TheResumeTokenMovesOnlyAtConsistentPoints)
{
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
    target.streamStarted();
    play(target, {targetCurrent(1, "first"), consistentPoint(1)});
    EXPECT_EQ(target.resumeToken(), QByteArray("first"));

    v1::ListenResponse midway = targetCurrent(1, "midway");
    midway.mutable_target_change()->set_target_change_type(v1::TargetChange::NO_CHANGE);
    play(target, {documentChanged(doc("events/a"), {}, 1), midway});
    EXPECT_EQ(target.resumeToken(), QByteArray("first"));

    // The stream breaks here: the change and its token are dropped together.
    target.streamStarted();
    play(target, {targetCurrent(1, "second"), consistentPoint(2)});
    EXPECT_EQ(target.resumeToken(), QByteArray("second"));
    EXPECT_EQ(snapshots, 1); // nothing changed since the first
}

TEST_F(WatchTargetTest, DocumentsNamedOutsideTheDatabaseAreDropped)
{
    const std::string root = "projects/p/databases/(default)/documents";
    const std::vector<std::string> names{
        "projects/q/databases/(default)/documents/events/b", // another project
        "projects/p/databases/other/documents/events/b",     // another database
        "projects/p/databases/(default)x/documents/events/b",
        root + "x/events/b",
        "events/b", // not a resource name
        root,
        root + "/",
        root + "/events",       // a collection
        root + "/events//b",    // an empty segment
        root + "/events/b/",    // a trailing slash
        root + "/events/b/sub", // a collection below a document
        "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
        target.streamStarted();
        paths.clear();
        play(target, {documentChanged(doc("events/a"), {}, 1), documentChanged(name, {}, 1), targetCurrent(1, "t"),
                      consistentPoint(1)});
        EXPECT_EQ(paths, (std::vector<std::string>{"events/a"}));

        // Nor does such a name remove anything, and the server's count is of the real ones.
        EXPECT_EQ(target.apply(documentDeleted(name, 1), serializer).outcome, WatchTarget::Outcome::None);
        EXPECT_EQ(target.apply(documentRemoved(name, 1), serializer).outcome, WatchTarget::Outcome::None);
        EXPECT_EQ(target.apply(existenceFilter(1, 1), serializer).outcome, WatchTarget::Outcome::None);
    }
}

v1::Value doubleValue(double value)
{
    v1::Value v;
    v.set_double_value(value);
    return v;
}

TEST_F(WatchTargetTest, AFieldHoldingNaNRaisesItsSnapshotOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v1::Value inArray;
    *inArray.mutable_array_value()->add_values() = doubleValue(nan);
    v1::Value inMap;
    (*inMap.mutable_map_value()->mutable_fields())["x"] = doubleValue(nan);
    const std::vector<std::pair<const char*, v1::Value>> fields{
        {"a field", doubleValue(nan)}, {"an array", inArray}, {"a map", inMap}};

    for (const auto& [where, value] : fields) {
        SCOPED_TRACE(where);
        snapshots = 0;
        WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), false}, {}}, 1);
        target.streamStarted();
        play(target, {documentChanged(doc("events/a"), {{"n", value}}, 1), targetCurrent(1, "t"), consistentPoint(1)});
        play(target, {consistentPoint(2)});
        play(target, {documentChanged(doc("events/a"), {{"n", value}}, 1), consistentPoint(3)});
        EXPECT_EQ(snapshots, 1);
        play(target, {documentChanged(doc("events/a"), {{"n", doubleValue(1)}}, 1), consistentPoint(4)});
        EXPECT_EQ(snapshots, 2);
    }
}

} // namespace
