#pragma once

#include <functional>

namespace testsupport {

// Runs the main thread's event loop until `condition` holds or `timeoutMs` has passed; true
// when it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs every piece of main-thread work that is queued now, and the work that it queues in
// turn, a few rounds deep, so that a test can check that nothing more happens.
void drainEvents();

} // namespace testsupport
