#include "firebase/firestore/grpc/WatchTarget.h"

#include "WatchResponses.h"

#include <gtest/gtest.h>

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
                for (const DocumentSnapshot& document : result.snapshot->documents)
                    ids.push_back(document.documentId().toStdString());
                ++snapshots;
            }
        }
        return ids;
    }
    int snapshots = 0;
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

} // namespace
