#pragma once
// The media graph's logger: open and read failures are WARN lines naming the file, once per failure.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace showpipe {

log4cplus::Logger& GraphLog();

}  // namespace showpipe
