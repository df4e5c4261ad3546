/*
 * Tests WatchTarget, which takes Listen responses one at a time through apply with the Serializer
 * and, at a consistent point and only once its own target is current, raises a snapshot of the
 * documents it holds. The documents are ordered by the query's field and then by path, cut to the
 * limit, and raised only when that list differs from the last one raised. The fixture's play feeds
 * a batch in order, keeps the ids and paths of the latest snapshot and counts every snapshot. Each
 * test calls streamStarted before feeding anything, and again to model a broken stream whose
 * changes since the last consistent point are dropped.
 */
#include "firebase/firestore/grpc/WatchTarget.h"

#include "WatchResponses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace firebase::firestore;
using namespace testsupport::watch;

namespace {

// Project "p" and database "(default)": names built by doc fall inside them, and the test at
// DocumentsNamedOutsideTheDatabaseAreDropped relies on every other name being refused.
const Serializer serializer(QStringLiteral("p"), QStringLiteral("(default)"));

// Builds the full resource name in the serializer's own project, so these documents pass its name
// check.
std::string doc(const std::string& path)
{
    return documentName("p", path);
}

class WatchTargetTest : public ::testing::Test {
protected:
    // The returned ids are local to this call, so they stay empty when the batch raised no
    // snapshot, while paths and snapshots keep their values across calls.
    std::vector<std::string> play(WatchTarget& target, const std::vector<v1::ListenResponse>& responses)
    {
        std::vector<std::string> ids;
        for (const v1::ListenResponse& response : responses) {
            WatchTarget::Result result = target.apply(response, serializer);
            if (result.outcome == WatchTarget::Outcome::Snapshot) {
                // Only the latest snapshot is kept, not an accumulation of all of them.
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
    // Counts across every play call; the tests subtract a value taken before a step to count that
    // step alone.
    int snapshots = 0;
    std::vector<std::string> paths; // of the last snapshot
};

// With no order the path decides, compared by character: "events/B" comes first because 'B' sorts
// before 'a', then "events/a", then "events/b".
TEST_F(WatchTargetTest, WithoutAnOrderDocumentsComeByPath)
{
    // The second constructor argument is the target id, and the responses below address the same
    // id 1.
    WatchTarget target(QueryDefinition{QStringLiteral("webhooks"), {}, {}, {}}, 1);
    target.streamStarted();
    const auto ids =
        play(target, {documentChanged(doc("webhooks/b"), {}, 1), documentChanged(doc("webhooks/B"), {}, 1),
                      documentChanged(doc("webhooks/a"), {}, 1), targetCurrent(1, "t"), consistentPoint(1)});
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "b"}));
}

// z and y tie at n 1, so the ascending path puts y first; a has n 2 and falls past the limit of 2.
TEST_F(WatchTargetTest, AnAscendingOrderBreaksTiesByPathAscending)
{
    // The bool in OrderBy is descending; false gives ascending order.
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), false}, 2}, 1);
    target.streamStarted();
    const auto ids = play(target, {documentChanged(doc("events/z"), {{"n", integerValue(1)}}, 1),
                                   documentChanged(doc("events/y"), {{"n", integerValue(1)}}, 1),
                                   documentChanged(doc("events/a"), {{"n", integerValue(2)}}, 1), targetCurrent(1, "t"),
                                   consistentPoint(1)});
    EXPECT_EQ(ids, (std::vector<std::string>{"y", "z"}));
}

// The first consistent point raises nothing because target 1 is not yet current, and events/other
// belongs to target 2, so it never appears.
TEST_F(WatchTargetTest, NothingIsRaisedBeforeTheTargetIsCurrentAndOtherTargetsAreIgnored)
{
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
    target.streamStarted();
    play(target, {documentChanged(doc("events/a"), {}, 1), documentChanged(doc("events/other"), {}, 2),
                  targetCurrent(2, "t2"), consistentPoint(1)});
    EXPECT_EQ(snapshots, 0);

    // Once target 1 is current, the next consistent point raises the document held since before,
    // and takes t1 as the resume token.
    const auto ids = play(target, {targetCurrent(1, "t1"), consistentPoint(2)});
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(ids, (std::vector<std::string>{"a"}));
    EXPECT_EQ(target.resumeToken(), QByteArray("t1"));
}

// A token is kept only when a consistent point comes after it; a target change on its own only
// holds it as pending.
TEST_F(WatchTargetTest, TheResumeTokenMovesOnlyAtConsistentPoints)
{
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
    target.streamStarted();
    play(target, {targetCurrent(1, "first"), consistentPoint(1)});
    EXPECT_EQ(target.resumeToken(), QByteArray("first"));

    // This NO_CHANGE names target 1 and is not the global NO_CHANGE with a read time that
    // consistentPoint builds, so it is not a consistent point and "midway" is not kept.
    v1::ListenResponse midway = targetCurrent(1, "midway");
    midway.mutable_target_change()->set_target_change_type(v1::TargetChange::NO_CHANGE);
    play(target, {documentChanged(doc("events/a"), {}, 1), midway});
    EXPECT_EQ(target.resumeToken(), QByteArray("first"));

    // The stream breaks here: the change and its token are dropped together.
    target.streamStarted();
    // After the restart the held set is still empty, as it was at the first snapshot, so the new
    // consistent point moves the token to "second" but raises nothing.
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
        // A fresh target for each name, so one refused name cannot affect the next case.
        WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, {}, {}}, 1);
        target.streamStarted();
        // Cleared so each case checks its own snapshot's paths.
        paths.clear();
        play(target, {documentChanged(doc("events/a"), {}, 1), documentChanged(name, {}, 1), targetCurrent(1, "t"),
                      consistentPoint(1)});
        EXPECT_EQ(paths, (std::vector<std::string>{"events/a"}));

        // Nor does such a name remove anything, and the server's count is of the real ones.
        EXPECT_EQ(target.apply(documentDeleted(name, 1), serializer).outcome, WatchTarget::Outcome::None);
        // A refused name removes nothing, so removing by it changes no snapshot.
        EXPECT_EQ(target.apply(documentRemoved(name, 1), serializer).outcome, WatchTarget::Outcome::None);
        EXPECT_EQ(target.apply(existenceFilter(1, 1), serializer).outcome, WatchTarget::Outcome::None);
    }
}

// A double Value, which WatchResponses.h does not build.
v1::Value doubleValue(double value)
{
    v1::Value v;
    v.set_double_value(value);
    return v;
}

// NaN never equals itself, so comparing values with == would see the same document as changed
// every time. NaN is placed at the top level, inside an array, inside a map and as a geo point's
// longitude, and each place must give one snapshot over points 1 to 3 and a second only when n
// becomes 1.
TEST_F(WatchTargetTest, AFieldHoldingNaNRaisesItsSnapshotOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v1::Value inArray;
    *inArray.mutable_array_value()->add_values() = doubleValue(nan);
    v1::Value inMap;
    (*inMap.mutable_map_value()->mutable_fields())["x"] = doubleValue(nan);
    v1::Value geoPoint;
    geoPoint.mutable_geo_point_value()->set_longitude(nan);
    const std::vector<std::pair<const char*, v1::Value>> fields{
        {"a field", doubleValue(nan)}, {"an array", inArray}, {"a map", inMap}, {"a geo point", geoPoint}};

    for (const auto& [where, value] : fields) {
        SCOPED_TRACE(where);
        // The fixture's counter carries over from the previous case, so it is reset here.
        snapshots = 0;
        WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), false}, {}}, 1);
        target.streamStarted();
        play(target, {documentChanged(doc("events/a"), {{"n", value}}, 1), targetCurrent(1, "t"), consistentPoint(1)});
        // A consistent point with no change must raise nothing.
        play(target, {consistentPoint(2)});
        // The same NaN value sent again must count as unchanged.
        play(target, {documentChanged(doc("events/a"), {{"n", value}}, 1), consistentPoint(3)});
        EXPECT_EQ(snapshots, 1);
        play(target, {documentChanged(doc("events/a"), {{"n", doubleValue(1)}}, 1), consistentPoint(4)});
        EXPECT_EQ(snapshots, 2);
    }
}

// Limit 2, ascending by n. After the first point the target holds a 1, b 2 and c 3, and raises a
// and b. Each step below ends with its own consistent point. For example, "deleted within the
// limit" leaves b 0 and d 5 (c left a step earlier), so b and d are raised. "Reset to the same
// set" again holds e 7, f 8 and b 9, whose cut e, f equals the last one raised, so nothing is
// raised.
TEST_F(WatchTargetTest, OnlyChangesWithinTheLimitRaiseASnapshot)
{
    const auto n = [](int value) { return std::map<std::string, v1::Value>{{"n", integerValue(value)}}; };
    WatchTarget target(QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), false}, 2}, 1);
    target.streamStarted();
    EXPECT_EQ(play(target, {documentChanged(doc("events/a"), n(1), 1), documentChanged(doc("events/b"), n(2), 1),
                            documentChanged(doc("events/c"), n(3), 1), targetCurrent(1, "t"), consistentPoint(1)}),
              (std::vector<std::string>{"a", "b"}));

    struct Step {
        const char* what;
        std::vector<v1::ListenResponse> responses;
        std::vector<std::string> ids; // empty: no snapshot
    };
    const std::vector<Step> steps{
        {"changed beyond the limit", {documentChanged(doc("events/c"), n(4), 1)}, {}},
        {"added beyond the limit", {documentChanged(doc("events/d"), n(5), 1)}, {}},
        {"removed beyond the limit", {documentLeft(doc("events/c"), 1)}, {}},
        {"sent again unchanged", {documentChanged(doc("events/b"), n(2), 1)}, {}},
        {"moved to the front", {documentChanged(doc("events/b"), n(0), 1)}, {"b", "a"}},
        {"deleted within the limit", {documentDeleted(doc("events/a"), 1)}, {"b", "d"}},
        {"moved out of the limit", {documentChanged(doc("events/b"), n(9), 1)}, {"d", "b"}},
        {"added within the limit", {documentChanged(doc("events/e"), n(6), 1)}, {"d", "e"}},
        {"changed and moved back within the limit",
         {documentChanged(doc("events/e"), n(7), 1), documentChanged(doc("events/f"), n(8), 1),
          documentDeleted(doc("events/d"), 1)},
         {"e", "f"}},
        {"reset to the same set",
         {targetReset(1), documentChanged(doc("events/b"), n(9), 1), documentChanged(doc("events/e"), n(7), 1),
          documentChanged(doc("events/f"), n(8), 1), targetCurrent(1, "t2")},
         {}},
        {"reset to a smaller set",
         {targetReset(1), documentChanged(doc("events/b"), n(9), 1), targetCurrent(1, "t3")},
         {"b"}},
    };
    // Starts at 1 because the opening batch used read time 1; each step's point gets a later time.
    std::int64_t readTime = 1;
    for (const Step& step : steps) {
        const int before = snapshots;
        // A copy, so that the consistent point can be appended while the step itself stays const.
        std::vector<v1::ListenResponse> responses = step.responses;
        responses.push_back(consistentPoint(++readTime));
        const std::vector<std::string> ids = play(target, responses);
        // A step expects exactly one snapshot when it lists ids and none when it lists nothing.
        EXPECT_EQ(snapshots - before, step.ids.empty() ? 0 : 1) << step.what;
        if (!step.ids.empty()) {
            EXPECT_EQ(ids, step.ids) << step.what;
        }
    }
}

// Random changes, deletions and resets of a few documents with many equal values, against the
// rule itself: at every consistent point the whole set sorted by value, then by path, and cut to
// the limit, raised exactly when that differs from the last one raised.
TEST_F(WatchTargetTest, EveryConsistentPointRaisesTheSortedCutSetWhenItChanged)
{
    struct Query {
        const char* what;
        bool descending;
        std::optional<int> limit;
    };
    // One descending query with a limit and one ascending query without a limit, so both the
    // tie-break direction and the cut are checked.
    for (const Query& q : {Query{"descending, limit 3", true, 3}, Query{"ascending, no limit", false, {}}}) {
        SCOPED_TRACE(q.what);
        WatchTarget target(
            QueryDefinition{QStringLiteral("events"), {}, OrderBy{QStringLiteral("n"), q.descending}, q.limit}, 1);
        target.streamStarted();
        // A fixed seed keeps the same sequence of steps on every run, so a failing step number can
        // be reproduced.
        std::mt19937 random(7);
        std::map<std::string, int> held;    // path → n, as the server has it
        std::map<std::string, int> pending; // the same at the next consistent point
        std::vector<std::pair<std::string, int>> lastRaised;
        bool raised = false;
        // The first batch opens with targetCurrent so that its consistent point can raise.
        std::vector<v1::ListenResponse> responses{targetCurrent(1, "t")};
        for (int step = 0; step < 3000; ++step) {
            // Ten paths, events/a to events/j, with values 0 to 3 below, so many documents tie on
            // n and the path decides.
            const std::string path = "events/" + std::string(1, static_cast<char>('a' + random() % 10));
            // Out of eight, case 0 deletes and six cases change a value; case 1 resets only one
            // time in ten, so a reset comes about once per 80 steps.
            switch (random() % 8) {
            case 0:
                responses.push_back(documentDeleted(doc(path), 1));
                pending.erase(path);
                break;
            case 1:
                if (random() % 10 == 0) {
                    responses.push_back(targetReset(1));
                    pending.clear();
                    // A reset re-lists roughly three quarters of what the server held at the last
                    // consistent point, and pending becomes just those documents, so changes made
                    // earlier in the same batch are dropped with it.
                    for (const auto& [p, n] : held)
                        if (random() % 4 != 0) {
                            responses.push_back(documentChanged(doc(p), {{"n", integerValue(n)}}, 1));
                            pending[p] = n;
                        }
                    responses.push_back(targetCurrent(1, "t"));
                }
                break;
            default: {
                const int n = static_cast<int>(random() % 4);
                responses.push_back(documentChanged(doc(path), {{"n", integerValue(n)}}, 1));
                pending[path] = n;
            }
            }
            // About two steps in three end without a consistent point, so batches often carry
            // several changes.
            if (random() % 3 != 0)
                continue;

            // step + 1 keeps read times increasing, starting above zero.
            responses.push_back(consistentPoint(step + 1));
            const int before = snapshots;
            play(target, responses);
            responses.clear();
            // What was pending becomes the server's state at this point, and the next batch starts
            // from it.
            held = pending;

            // std::map gives held ordered by path; the comparator below orders fully by value and
            // path in either case.
            std::vector<std::pair<std::string, int>> expected(held.begin(), held.end());
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                // Descending reverses both the value and the path tie-break.
                return q.descending ? a.second > b.second || (a.second == b.second && a.first > b.first)
                                    : a.second < b.second || (a.second == b.second && a.first < b.first);
            });
            if (q.limit && expected.size() > static_cast<std::size_t>(*q.limit))
                expected.resize(static_cast<std::size_t>(*q.limit));
            // The first consistent point always raises, even with an empty set, because nothing
            // has been raised yet.
            const bool changed = !raised || expected != lastRaised;
            // ASSERT stops at the first step that differs, so the step number points at the cause.
            ASSERT_EQ(snapshots - before, changed ? 1 : 0) << "at step " << step;
            if (changed) {
                std::vector<std::string> expectedPaths;
                for (const auto& [p, n] : expected)
                    expectedPaths.push_back(p);
                ASSERT_EQ(paths, expectedPaths) << "at step " << step;
                lastRaised = expected;
                raised = true;
            }
        }
    }
}

} // namespace
