/*
 * Creates the library's logger on first use and returns that one afterwards.
 */
#include "Log.h"

namespace wirelode {

log4cplus::Logger& NetLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("net.wirelode"));
    return logger;
}

}  // namespace wirelode
