#pragma once
// The transport's own logger: refused binds, dropped connections and failed calls are WARN;
// connection comings and goings are DEBUG.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace ferrylink {
log4cplus::Logger& LinkLog();
}
