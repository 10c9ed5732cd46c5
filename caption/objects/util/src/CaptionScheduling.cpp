/*
 * Moves the calling thread to SCHED_FIFO if the system allows it, and logs only the first outcome
 * for each kind of thread.
 */
#include "Figmora/CaptionScheduling.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <pthread.h>
#include <sched.h>

namespace figmora {

bool RequestCaptionRealTime(int priority, const char* what)
{
    sched_param param{};
    param.sched_priority = priority;
    // The error comes back as the return value, not in errno, hence strerror(rc) below.
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard lock(mutex);
        // Keyed by the text of what, which must not be null: a second "page generation" thread
        // returns its own result here, unlogged even if it differs.
        if (!logged.insert(what).second)
            return rc == 0;
    }
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.render"));
    if (rc == 0)
        LOG4CPLUS_INFO_FMT(logger, "%s: real-time scheduling SCHED_FIFO priority %d", what, priority);
    else
        LOG4CPLUS_INFO_FMT(logger, "%s: normal scheduling (SCHED_FIFO refused: %s; needs root or CAP_SYS_NICE)", what,
                           std::strerror(rc));
    return rc == 0;
}

}  // namespace figmora
