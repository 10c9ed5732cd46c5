#pragma once
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace figmora {
// The page renderer's logger: refused commands and failed opens are WARN, state changes INFO.
log4cplus::Logger& RenderLog();
}  // namespace figmora
