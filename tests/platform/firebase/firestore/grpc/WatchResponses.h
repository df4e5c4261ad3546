#pragma once

#include "google/firestore/v1/listen.pb.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Builders of the messages a Listen server sends, for scripting ScriptedListenServer.
namespace testsupport::watch {

namespace v1 = google::firestore::v1;

// projects/<project>/databases/(default)/documents/<path>
std::string documentName(const std::string& project, const std::string& path);

v1::Value stringValue(const std::string& value);
v1::Value integerValue(std::int64_t value);
v1::Value timestampValue(std::int64_t seconds, std::int32_t nanos = 0);

v1::ListenResponse targetAdded(int targetId);
v1::ListenResponse targetCurrent(int targetId, const std::string& resumeToken);
v1::ListenResponse targetReset(int targetId);
v1::ListenResponse targetRemoved(int targetId, int code, const std::string& message);
// The whole stream is consistent at `readSeconds` (a global NO_CHANGE with a read time).
v1::ListenResponse consistentPoint(std::int64_t readSeconds, const std::string& resumeToken = {});

v1::ListenResponse documentChanged(const std::string& name, const std::map<std::string, v1::Value>& fields,
                                   int targetId);
// The document no longer matches: a change that names the target among the removed ones.
v1::ListenResponse documentLeft(const std::string& name, int targetId);
v1::ListenResponse documentDeleted(const std::string& name, int targetId);
v1::ListenResponse documentRemoved(const std::string& name, int targetId);
v1::ListenResponse existenceFilter(int targetId, int count);

} // namespace testsupport::watch
