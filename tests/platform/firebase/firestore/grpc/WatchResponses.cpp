/*
 * Builds the v1 values and ListenResponse messages that tests feed to ScriptedListenServer, so
 * that a test script can read as a sequence of server events. Document names are formed for the
 * default database of a given project. Target changes and document changes name a single target
 * id. Each builder returns a fresh message, and none keeps any state between calls.
 */
#include "WatchResponses.h"

namespace testsupport::watch {

std::string documentName(const std::string& project, const std::string& path)
{
    // The database is always (default), and path is appended as given, with no escaping.
    return "projects/" + project + "/databases/(default)/documents/" + path;
}

v1::Value stringValue(const std::string& value)
{
    v1::Value v;
    v.set_string_value(value);
    return v;
}

v1::Value integerValue(std::int64_t value)
{
    v1::Value v;
    v.set_integer_value(value);
    return v;
}

v1::Value timestampValue(std::int64_t seconds, std::int32_t nanos)
{
    v1::Value v;
    v.mutable_timestamp_value()->set_seconds(seconds);
    v.mutable_timestamp_value()->set_nanos(nanos);
    return v;
}

namespace {

// Every target change built from here names exactly one target.
v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, int targetId)
{
    v1::ListenResponse response;
    v1::TargetChange* change = response.mutable_target_change();
    change->set_target_change_type(type);
    change->add_target_ids(targetId);
    return response;
}

} // namespace

v1::ListenResponse targetAdded(int targetId)
{
    return targetChange(v1::TargetChange::ADD, targetId);
}

v1::ListenResponse targetCurrent(int targetId, const std::string& resumeToken)
{
    v1::ListenResponse response = targetChange(v1::TargetChange::CURRENT, targetId);
    // A CURRENT change also carries the resume token that a later Listen can resume from.
    response.mutable_target_change()->set_resume_token(resumeToken);
    return response;
}

v1::ListenResponse targetReset(int targetId)
{
    return targetChange(v1::TargetChange::RESET, targetId);
}

v1::ListenResponse targetRemoved(int targetId, int code, const std::string& message)
{
    v1::ListenResponse response = targetChange(v1::TargetChange::REMOVE, targetId);
    // The cause holds the status code and message explaining why the server dropped the target.
    response.mutable_target_change()->mutable_cause()->set_code(code);
    response.mutable_target_change()->mutable_cause()->set_message(message);
    return response;
}

// No target ids are added, only the read time and, when a token is given, the resume token.
v1::ListenResponse consistentPoint(std::int64_t readSeconds, const std::string& resumeToken)
{
    v1::ListenResponse response;
    v1::TargetChange* change = response.mutable_target_change();
    change->set_target_change_type(v1::TargetChange::NO_CHANGE);
    change->mutable_read_time()->set_seconds(readSeconds);
    // An empty token leaves the field unset instead of setting it to an empty string.
    if (!resumeToken.empty())
        change->set_resume_token(resumeToken);
    return response;
}

v1::ListenResponse documentChanged(const std::string& name, const std::map<std::string, v1::Value>& fields,
                                   int targetId)
{
    v1::ListenResponse response;
    v1::DocumentChange* change = response.mutable_document_change();
    change->mutable_document()->set_name(name);
    for (const auto& [key, value] : fields)
        (*change->mutable_document()->mutable_fields())[key] = value;
    change->add_target_ids(targetId);
    return response;
}

// A document_change whose only target appears under removed_target_ids means the document still
// exists but has left the target. This differs from the document_delete and document_remove
// messages built below.
v1::ListenResponse documentLeft(const std::string& name, int targetId)
{
    v1::ListenResponse response;
    v1::DocumentChange* change = response.mutable_document_change();
    change->mutable_document()->set_name(name);
    change->add_removed_target_ids(targetId);
    return response;
}

v1::ListenResponse documentDeleted(const std::string& name, int targetId)
{
    v1::ListenResponse response;
    response.mutable_document_delete()->set_document(name);
    response.mutable_document_delete()->add_removed_target_ids(targetId);
    return response;
}

v1::ListenResponse documentRemoved(const std::string& name, int targetId)
{
    v1::ListenResponse response;
    response.mutable_document_remove()->set_document(name);
    response.mutable_document_remove()->add_removed_target_ids(targetId);
    return response;
}

v1::ListenResponse existenceFilter(int targetId, int count)
{
    v1::ListenResponse response;
    // Carries only the target id and the count, with no document names.
    response.mutable_filter()->set_target_id(targetId);
    response.mutable_filter()->set_count(count);
    return response;
}

} // namespace testsupport::watch
