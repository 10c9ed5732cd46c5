#pragma once
// The library's own logger. Connection diagnostics (the "Wirelode - <class> - <operation>" texts)
// are DEBUG lines; faults that need attention (bad packets, dropped peers, refused sends) are WARN.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdint>

namespace wirelode {

log4cplus::Logger& NetLog();

// Handles and pointers print as numbers, as the diagnostic texts show them.
inline unsigned long long HandleNumber(const void* p) noexcept { return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace wirelode
