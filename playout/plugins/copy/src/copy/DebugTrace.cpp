/*
 * Formats a printf-style message for the "playout.dupliq" logger, skipping the formatting while
 * debug level is off and cutting text beyond 1023 characters.
 */
#include "Dupliq/copy/DebugTrace.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdarg>
#include <cstdio>

namespace dupliq {

void DebugTrace(const char* format, ...)
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("playout.dupliq");
    if (!logger.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL))
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LOG4CPLUS_DEBUG(logger, buffer);
}

}  // namespace dupliq
