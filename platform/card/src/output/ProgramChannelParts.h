#pragma once
// What the source files of the program channel (ProgramChannel*.cpp) share: its logger, the largest
// setting value and the change of a callback or sink registration.
#include "output/ProgramChannel.h"

#include <log4cplus/logger.h>

#include <cstdint>
#include <mutex>

namespace vexmira {

namespace program_channel {

inline log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

inline constexpr std::uint32_t kMaxSetting = 255;

}  // namespace program_channel

template <class Change>
void CProgramChannel::ChangeCallouts(Change&& change)
{
    std::unique_lock lock(m_calloutMutex);
    change(m_callouts);
    int sinks = 0;
    for (auto* s : m_callouts.preview)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.capture)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.previewLevel)
        sinks += s ? 1 : 0;
    for (auto* s : m_callouts.captureLevel)
        sinks += s ? 1 : 0;
    sinks += m_callouts.program ? 1 : 0;
    sinks += m_callouts.programSound ? 1 : 0;
    sinks += m_callouts.observer ? 1 : 0;
    m_sinkCount = sinks;
    // A callout that started with the old registration may still run; the caller may free what it
    // registered as soon as we return, so wait for it. The delivery thread itself (a callback that
    // changes a registration) cannot wait for its own call.
    if (!IsDeliveryThread())
        m_calloutCv.wait(lock, [this] { return !m_calloutBusy; });
}

}  // namespace vexmira
