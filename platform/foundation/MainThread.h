#pragma once

#include <source_location>

namespace foundation {

// The check at the doors of the objects that live on the main thread (the thread of the
// application object): the state object's setters, tasks, the watch listeners and what their
// streams hand over, the notification center.
//
// It is on in every build, release builds included (Q_ASSERT is not: RelWithDebInfo, which
// the tests build, defines QT_NO_DEBUG); it costs one comparison of thread pointers. A call from
// another thread is logged as critical in marlune.app, with the function and the place of the
// call, once per place. The process then aborts in debug builds and wherever the environment
// sets MARLUNE_ABORT_OFF_MAIN_THREAD=1, which the test programs do, so that a test that makes
// such a call fails; elsewhere it carries on. Before the application object exists, and after,
// nothing is checked.
void assertMainThread(std::source_location where = std::source_location::current());

} // namespace foundation
