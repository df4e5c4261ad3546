#pragma once

#include <pthread.h>

namespace firebase::firestore {

// Names the calling thread (at most 15 characters), so that it can be told apart in the system's
// tools and in the process figures.
inline void nameThisThread(const char* name)
{
#if defined(__APPLE__)
    pthread_setname_np(name);
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

} // namespace firebase::firestore
