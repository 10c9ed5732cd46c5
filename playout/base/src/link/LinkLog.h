#pragma once
// Loggers of the master/backup link. "playout.link" carries what an operator or a support engineer
// needs (refusals, role changes, lost links); "playout.link.debug" carries the link's trace texts,
// off unless someone switches it on.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace playout::link {

inline log4cplus::Logger Log()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.link"));
}

inline log4cplus::Logger Debug()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("playout.link.debug"));
}

}  // namespace playout::link
