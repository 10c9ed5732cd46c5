/*
 * Hands every caller the same logger.
 */
#include "Log.h"

namespace showpipe {

log4cplus::Logger& GraphLog()
{
    // Built on first call, so static initialisation order cannot matter.
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("platform.mediagraph"));
    return logger;
}

}  // namespace showpipe
