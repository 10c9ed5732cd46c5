/*
 * Reads the steady clock in whole milliseconds through one shared instance, built on first use,
 * which also serves the tick count.
 */
#include "PlatformOs/Clock.h"

namespace platform {

std::chrono::milliseconds SystemSteadyClock::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

SystemSteadyClock& SystemSteadyClock::Instance()
{
    static SystemSteadyClock clock;
    return clock;
}

std::uint32_t TickCount()
{
    return SystemSteadyClock::Instance().Tick();
}

}  // namespace platform
