/*
 * Compares the calling thread with the application object's thread and, on a mismatch, logs the
 * call site and may abort the process.
 */
#include "foundation/MainThread.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QThread>

#include <cstdlib>
#include <mutex>

namespace foundation {

namespace {

bool abortsOffMainThread()
{
#ifndef QT_NO_DEBUG
    // Debug builds always abort; release builds abort only when MARLUNE_ABORT_OFF_MAIN_THREAD is a
    // nonzero integer.
    return true;
#else
    return qEnvironmentVariableIntValue("MARLUNE_ABORT_OFF_MAIN_THREAD") != 0;
#endif
}

void reportOffMainThread(const std::source_location& where)
{
    const bool aborts = abortsOffMainThread();
    bool isFirst = true;
    {
        static std::mutex mutex;
        static QSet<QString> reported;
        const QString place = QString::fromUtf8(where.file_name()) + u':' + QString::number(where.line());
        std::lock_guard lock(mutex);
        // The set of file:line places is shared by every thread, hence the mutex; a place already
        // in it is not logged again unless the process is about to abort.
        isFirst = !reported.contains(place);
        reported.insert(place);
    }
    if (isFirst || aborts)
        qCCritical(lcApp, "%s was called off the main thread (%s:%u)", where.function_name(), where.file_name(),
                   static_cast<unsigned>(where.line()));
    if (aborts)
        std::abort();
}

} // namespace

void assertMainThread(std::source_location where)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the call passes.
    if (!app || QThread::currentThread() == app->thread()) [[likely]]
        return;
    reportOffMainThread(where);
}

} // namespace foundation
