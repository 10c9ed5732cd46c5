/*
 * Gives the transport one shared logger, looked up by name on the first call and kept.
 */
#include "Log.h"

namespace ferrylink {

log4cplus::Logger& LinkLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("platform.ferrylink"));
    return logger;
}

}  // namespace ferrylink
