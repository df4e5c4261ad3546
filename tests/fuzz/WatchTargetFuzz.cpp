// Sequences of Listen responses into one watch target, through its public interface: every
// snapshot it raises is the set a plain reading of the protocol gives at that consistent point
// (kept here as a model that copies, sorts and compares everything), in the query's order,
// within its limit, each document once, none of them named outside the project's database; it
// raises exactly when that set changed, a NaN being equal to itself.

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "FuzzValues.h"

#include "firebase/firestore/grpc/Serializer.h"
#include "firebase/firestore/grpc/WatchTarget.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace fs = firebase::firestore;
using fs::DocumentSnapshot;
using fs::Value;
using fs::WatchTarget;
namespace v1 = fs::v1;

namespace {

// Id of the watched query; responses also name kOtherTarget, and those must not reach this
// target's documents.
constexpr int kTarget = 2;
constexpr int kOtherTarget = 4;
// Project shared by the serializer and pathInDatabase; names built with another project must stay
// out of every snapshot.
const QString kProject = QStringLiteral("fuzz-project");

// Document paths order segment by segment, each by its UTF-8 bytes.
int comparePaths(const QString& a, const QString& b)
{
    // Comparing per segment differs from comparing whole strings. For example, "a/b" against "a-b"
    // compares "a" with "a-b", and the shorter prefix wins, so it returns -1. A plain byte
    // comparison would put "a-b" first, since '-' sorts before '/'.
    const QStringList x = a.split(u'/');
    const QStringList y = b.split(u'/');
    for (qsizetype i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i].toUtf8() != y[i].toUtf8())
            return x[i].toUtf8() < y[i].toUtf8() ? -1 : 1;
    // With all shared segments equal, the path with fewer segments comes first.
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// Before `b` in the query's order: by the ordered field (a missing one as null), then by path,
// both in the order's direction.
bool before(const DocumentSnapshot& a, const DocumentSnapshot& b, const fs::QueryDefinition& query)
{
    // Without an orderBy, c stays 0 and documents are ordered by path alone, ascending.
    int c = 0;
    if (query.orderBy) {
        const Value* x = a.field(query.orderBy->field);
        const Value* y = b.field(query.orderBy->field);
        c = Value::compare(x ? *x : Value(), y ? *y : Value());
    }
    if (c == 0)
        c = comparePaths(a.path(), b.path());
    // Descending flips the combined result, so documents tied on the field also list their paths
    // in reverse.
    return query.orderBy && query.orderBy->descending ? c > 0 : c < 0;
}

// The same documents in the same order, their fields holding the same values (NaN equal to NaN);
// with `bitForBit` minus zero is not zero.
// The path of a document of the project's database from its resource name: below
// projects/P/databases/(default)/documents/, an even number of segments, none empty.
std::optional<QString> pathInDatabase(const std::string& name)
{
    const std::string root = "projects/" + kProject.toStdString() + "/databases/(default)/documents/";
    // The `<=` also refuses a name equal to the root, which would leave no path.
    if (name.size() <= root.size() || name.compare(0, root.size(), root) != 0)
        return std::nullopt;
    const QStringList segments = QString::fromStdString(name.substr(root.size())).split(u'/');
    // An odd count names a collection, and an empty segment comes from a doubled or trailing
    // slash. For example, "events/a" gives two segments and is accepted, while "events/a/" gives
    // three, the last empty, and is refused.
    if (segments.size() % 2 != 0 || segments.contains(QString()))
        return std::nullopt;
    return segments.join(u'/');
}

bool sameDocuments(const std::vector<DocumentSnapshot>& a, const std::vector<DocumentSnapshot>& b, bool bitForBit)
{
    // std::equal over both ranges also fails when the lengths differ; `bitForBit` is passed on to
    // decide whether minus zero matches zero.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [bitForBit](const auto& x, const auto& y) {
        return x.path() == y.path() && fuzz::identical(Value::map(x.data()), Value::map(y.data()), bitForBit);
    });
}

// The protocol read plainly: names outside the database are no documents of the target, and
// the set changed when a document came, went or holds another value (NaN equal to NaN).
struct Model {
    fs::QueryDefinition query;
    // Documents as of the last consistent point, keyed by path so each is held once.
    std::map<QString, DocumentSnapshot> held;
    // Token taken over at the last consistent point; a stream start builds on `held` only while it
    // is non-empty.
    QByteArray resumeToken;
    // Changes since the last consistent point: a snapshot to put, or nullopt to remove.
    std::map<QString, std::optional<DocumentSnapshot>> pending;
    // When set, the next consistent point starts from nothing instead of from `held`.
    bool pendingReset = false;
    QByteArray pendingResumeToken;
    // Set by a CURRENT change that concerns this target; consistent points are made only while it
    // holds.
    bool current = false;
    // Empty until the first raise, so the first consistent point always raises, even with no
    // documents.
    std::optional<std::vector<DocumentSnapshot>> lastRaised;

    // Drops every pending change; with no resume token, the next consistent point rebuilds the set
    // from scratch.
    void streamStarted()
    {
        pending.clear();
        pendingResumeToken.clear();
        current = false;
        pendingReset = resumeToken.isEmpty();
    }
    // How many documents a consistent point made now would hold; this is what an existence
    // filter's count is matched against. For example, held {a, b} with pending {b: removed, c:
    // put} gives 2 - 1 + 1 = 2.
    std::size_t pendingCount() const
    {
        std::size_t count = pendingReset ? 0 : held.size();
        for (const auto& [path, document] : pending) {
            // Under a pending reset nothing held counts, so only pending puts add to the count.
            const bool isHeld = !pendingReset && held.count(path) > 0;
            if (document && !isHeld)
                ++count;
            else if (!document && isHeld)
                --count;
        }
        return count;
    }
    // The snapshot of a consistent point, and whether it is to be raised.
    std::pair<std::vector<DocumentSnapshot>, bool> consistentPoint()
    {
        if (pendingReset)
            held.clear();
        for (auto& [path, document] : pending) {
            if (document)
                held.insert_or_assign(path, *document);
            else
                held.erase(path);
        }
        pending.clear();
        pendingReset = false;
        // An empty pending token leaves the last taken token in place.
        if (!pendingResumeToken.isEmpty())
            resumeToken = pendingResumeToken;
        std::vector<DocumentSnapshot> documents;
        for (const auto& [path, document] : held)
            documents.push_back(document);
        std::sort(documents.begin(), documents.end(),
                  [this](const auto& a, const auto& b) { return before(a, b, query); });
        // A negative limit counts as 0, so it empties the snapshot just as a limit of 0 does.
        if (query.limit && documents.size() > std::size_t(std::max(*query.limit, 0)))
            documents.resize(std::size_t(std::max(*query.limit, 0)));
        // Compared without `bitForBit`, so re-sending the same values, NaNs included, raises
        // nothing.
        const bool changed = !lastRaised || !sameDocuments(documents, *lastRaised, false);
        if (changed)
            lastRaised = documents;
        return {documents, changed};
    }
};

v1::Value toWire(const fs::Serializer& serializer, const Value& v)
{
    return serializer.toProto(v);
}

// Five draws in eight name one of five fixed documents, events/a to events/e, so changes often hit
// the same paths. The rest name another project, another database, or a document with a generated
// id.
std::string documentName(fuzz::Input& in, const fs::Serializer& serializer)
{
    switch (in.below(8)) {
    case 0: return "projects/other/databases/(default)/documents/events/x";
    case 1: return "projects/" + kProject.toStdString() + "/databases/other/documents/events/y";
    case 2: return serializer.resourceName(QStringLiteral("events/") + fuzz::text(in));
    default: return serializer.resourceName(QStringLiteral("events/") + QChar(u'a' + in.below(5)));
    }
}

// Of five draws, two give only kTarget, one none, one only kOtherTarget and one both.
void addTargets(fuzz::Input& in, google::protobuf::RepeatedField<std::int32_t>* ids)
{
    switch (in.below(5)) {
    case 0: return;
    case 1: ids->Add(kOtherTarget); return;
    case 2:
        ids->Add(kOtherTarget);
        ids->Add(kTarget);
        return;
    default: ids->Add(kTarget); return;
    }
}

// Half the draws are timestamps from only 4 × 3 = 12 possible values, so ties on the ordered field
// are common and ordering falls back to paths.
Value orderField(fuzz::Input& in)
{
    switch (in.below(6)) {
    case 0: return fuzz::value(in, 1);
    case 1: return Value::number(fuzz::awkwardDouble(in));
    case 2: return Value::integer(fuzz::awkwardInteger(in));
    default: {
        const std::int64_t seconds = in.below(4);
        return Value::timestamp(fs::Timestamp::fromValidParts(seconds, static_cast<std::int32_t>(in.below(3))));
    }
    }
}

v1::ListenResponse response(fuzz::Input& in, const fs::Serializer& serializer)
{
    v1::ListenResponse r;
    // Of ten draws, three are document changes, one each is a delete, a remove or a filter, and
    // four are target changes.
    switch (in.below(10)) {
    case 0:
    case 1:
    case 2: {
        v1::DocumentChange* change = r.mutable_document_change();
        change->mutable_document()->set_name(documentName(in, serializer));
        auto* fields = change->mutable_document()->mutable_fields();
        // Three documents in four carry the ordered field; the rest lack it and sort as null.
        if (in.below(4))
            (*fields)["timestamp"] = toWire(serializer, orderField(in));
        if (in.flag())
            (*fields)["n"] = toWire(serializer, in.flag() ? Value::integer(in.below(3)) : fuzz::value(in, 1));
        addTargets(in, change->mutable_target_ids());
        if (in.below(4) == 0)
            addTargets(in, change->mutable_removed_target_ids());
        break;
    }
    case 3: {
        v1::DocumentDelete* change = r.mutable_document_delete();
        change->set_document(documentName(in, serializer));
        addTargets(in, change->mutable_removed_target_ids());
        break;
    }
    case 4: {
        v1::DocumentRemove* change = r.mutable_document_remove();
        change->set_document(documentName(in, serializer));
        addTargets(in, change->mutable_removed_target_ids());
        break;
    }
    case 5: {
        v1::ExistenceFilter* filter = r.mutable_filter();
        filter->set_target_id(in.below(4) ? kTarget : kOtherTarget);
        // Half the counts are small enough to often match the held count; the rest are any 32-bit
        // number, negatives included.
        filter->set_count(in.flag() ? static_cast<std::int32_t>(in.below(6)) : in.raw<std::int32_t>());
        break;
    }
    default: {
        v1::TargetChange* change = r.mutable_target_change();
        // Global changes with a read time are what make consistent points: make them common.
        const int type = in.below(3) == 0 ? static_cast<int>(in.below(6)) : (in.flag() ? 0 : 3);
        change->set_target_change_type(static_cast<v1::TargetChange::TargetChangeType>(type));
        // Type 0 leaves the id list empty in two draws of three, which makes it address every
        // target.
        if (type != 0 || in.below(3) == 0)
            addTargets(in, change->mutable_target_ids());
        if (in.flag())
            change->set_resume_token(in.pick({std::string("t1"), std::string("t2"), std::string()}));
        if (in.below(4))
            change->mutable_read_time()->set_seconds(in.below(100));
        // A cause is set only with type 2, and then in half of the draws.
        if (type == 2 && in.flag())
            change->mutable_cause()->set_code(static_cast<std::int32_t>(in.below(17)));
        break;
    }
    }
    return r;
}

// Checks what any raised snapshot must satisfy by itself: only paths the stream named inside the
// database, no more than the limit, and each adjacent pair strictly in query order.
void checkSnapshot(const std::vector<DocumentSnapshot>& documents, const fs::QueryDefinition& query,
                   const QSet<QString>& pathsInDatabase)
{
    for (const DocumentSnapshot& document : documents)
        FUZZ_CHECK_MSG(pathsInDatabase.contains(document.path()),
                       "not in the database: " + fuzz::show(document.path()));
    if (query.limit)
        FUZZ_CHECK(documents.size() <= std::size_t(std::max(*query.limit, 0)));
    for (std::size_t i = 1; i < documents.size(); ++i) {
        FUZZ_CHECK_MSG(before(documents[i - 1], documents[i], query),
                       fuzz::show(documents[i - 1].path()) + " before " + fuzz::show(documents[i].path()));
        FUZZ_CHECK(documents[i - 1].path() != documents[i].path());
    }
}

} // namespace

FUZZ_TARGET(WatchTarget)
{
    fuzz::Input in(data, size);
    const fs::Serializer serializer(kProject, QStringLiteral("(default)"));
    fs::QueryDefinition query;
    query.collection = QStringLiteral("events");
    // Three queries in four order by "timestamp"; in half of the inputs there is also a limit from
    // 0 to 4.
    if (in.below(4))
        query.orderBy = fs::OrderBy{QStringLiteral("timestamp"), in.below(4) != 0};
    if (in.flag())
        query.limit = static_cast<int>(in.below(5));

    WatchTarget target(query, kTarget);
    Model model;
    model.query = query;
    QSet<QString> pathsInDatabase; // of every document the stream named within the database
    target.streamStarted();
    model.streamStarted();
    // At most 400 steps, so a run stays bounded however long the input is.
    for (int step = 0; step < 400 && !in.atEnd(); ++step) {
        // One step in sixteen restarts the stream on both sides; the resume tokens are kept.
        if (in.below(16) == 0) {
            target.streamStarted();
            model.streamStarted();
            continue;
        }
        const v1::ListenResponse r = response(in, serializer);
        // The target reads the response first, and the model then reads the same one; the target's
        // outcome is checked against what the model expects.
        const WatchTarget::Result result = target.apply(r, serializer);

        // What the model makes of the same response.
        std::optional<std::pair<std::vector<DocumentSnapshot>, bool>> point;
        switch (r.response_type_case()) {
        case v1::ListenResponse::kDocumentChange: {
            const auto& in = r.document_change().target_ids();
            const auto& out = r.document_change().removed_target_ids();
            const std::optional<QString> path = pathInDatabase(r.document_change().document().name());
            // A name outside the database changes nothing in the model and is not recorded among
            // the known paths.
            if (!path)
                break;
            pathsInDatabase.insert(*path);
            // Naming kTarget among the added targets wins over also naming it among the removed
            // ones.
            if (std::find(in.begin(), in.end(), kTarget) != in.end())
                model.pending.insert_or_assign(*path, serializer.fromProto(r.document_change().document()));
            else if (std::find(out.begin(), out.end(), kTarget) != out.end())
                model.pending.insert_or_assign(*path, std::nullopt);
            break;
        }
        case v1::ListenResponse::kDocumentDelete:
        case v1::ListenResponse::kDocumentRemove: {
            const bool isDelete = r.has_document_delete();
            const auto& ids =
                isDelete ? r.document_delete().removed_target_ids() : r.document_remove().removed_target_ids();
            const std::optional<QString> path =
                pathInDatabase(isDelete ? r.document_delete().document() : r.document_remove().document());
            // An empty removed-target list applies the delete or remove to every target, this one
            // included.
            if (path && (ids.empty() || std::find(ids.begin(), ids.end(), kTarget) != ids.end()))
                model.pending.insert_or_assign(*path, std::nullopt);
            break;
        }
        case v1::ListenResponse::kFilter:
            // A count differing from the model's makes the target relisten. It must drop its
            // resume token, so both sides restart from scratch. A negative count, converted to
            // size_t, never matches.
            if (r.filter().target_id() == kTarget && std::size_t(r.filter().count()) != model.pendingCount()) {
                FUZZ_CHECK(result.outcome == WatchTarget::Outcome::Relisten);
                FUZZ_CHECK(target.resumeToken().isEmpty());
                model.resumeToken.clear();
                target.streamStarted();
                model.streamStarted();
                continue;
            }
            break;
        case v1::ListenResponse::kTargetChange: {
            const v1::TargetChange& change = r.target_change();
            const auto& ids = change.target_ids();
            // An empty list addresses every target, while `names` needs kTarget listed; only
            // REMOVE uses the stricter test.
            const bool concerns = ids.empty() || std::find(ids.begin(), ids.end(), kTarget) != ids.end();
            const bool names = std::find(ids.begin(), ids.end(), kTarget) != ids.end();
            if (concerns && !change.resume_token().empty() && change.target_change_type() != v1::TargetChange::REMOVE)
                model.pendingResumeToken = QByteArray::fromStdString(change.resume_token());
            switch (change.target_change_type()) {
            case v1::TargetChange::NO_CHANGE:
                // Only a change with no target ids and a read time, arriving while current, is a
                // consistent point.
                if (ids.empty() && change.has_read_time() && model.current)
                    point = model.consistentPoint();
                break;
            case v1::TargetChange::CURRENT: model.current = model.current || concerns; break;
            case v1::TargetChange::RESET:
                if (concerns) {
                    model.pending.clear();
                    model.pendingReset = true;
                    model.current = false;
                }
                break;
            case v1::TargetChange::REMOVE:
                if (names) {
                    // A REMOVE naming this target ends the listen. With a nonzero cause it is an
                    // error and the run stops. Otherwise the target must ask to reconnect, and
                    // both sides restart.
                    const bool failed = change.has_cause() && change.cause().code() != 0;
                    FUZZ_CHECK(result.outcome ==
                               (failed ? WatchTarget::Outcome::Error : WatchTarget::Outcome::Reconnect));
                    if (failed)
                        return; // the listener ends with the error
                    target.streamStarted();
                    model.streamStarted();
                    continue;
                }
                break;
            default: break;
            }
            break;
        }
        default: break;
        }

        if (point && point->second) {
            FUZZ_CHECK_MSG(result.outcome == WatchTarget::Outcome::Snapshot, "a changed set was not raised");
            checkSnapshot(result.snapshot->documents, query, pathsInDatabase);
            FUZZ_CHECK_MSG(sameDocuments(result.snapshot->documents, point->first, true),
                           std::to_string(result.snapshot->documents.size()) + " documents, expected " +
                               std::to_string(point->first.size()));
            // After a raised snapshot, the target's resume token must equal the one the model took
            // over.
            FUZZ_CHECK(target.resumeToken() == model.resumeToken);
        } else {
            // Every other step must raise nothing, including consistent points whose set did not
            // change.
            FUZZ_CHECK_MSG(result.outcome == WatchTarget::Outcome::None, "raised without a change");
        }
    }
}
