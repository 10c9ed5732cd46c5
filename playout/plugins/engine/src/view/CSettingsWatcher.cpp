/*
 * Runs a thread that sleeps on an event and, at each wake, carries the current settings to the
 * column hook, the engine and the loop display. Start does nothing without an event or while a
 * thread is running. StopWatcher requests the stop before it sets the event, so the woken loop
 * sees it and ends.
 */
#include "Cuefolio/view/CSettingsWatcher.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace playout::view {

CSettingsWatcher::CSettingsWatcher(WatcherTargets targets) : m_targets(std::move(targets)) {}

CSettingsWatcher::~CSettingsWatcher()
{
    StopWatcher();
}

void CSettingsWatcher::Start()
{
    if (!m_thread.joinable() && m_targets.event != nullptr)
        m_thread = std::jthread([this](std::stop_token st) { Run(st); });
}

void CSettingsWatcher::StopWatcher()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_targets.event->Set();  // wakes the wait; the stop is seen before any work
    m_thread.join();
}

void CSettingsWatcher::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        m_targets.event->Wait();
        if (stop.stop_requested())
            break;
        // An exception leaving the thread function would end the process, so a failed pass is
        // logged and the loop waits for the next event.
        try {
            ApplySettings();
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("playout.cuefolio.view"),
                            "[view] settings watcher: " << e.what());
        }
    }
}

void CSettingsWatcher::ApplySettings()
{
    if (m_targets.postColumns)
        m_targets.postColumns();
    if (!m_targets.readFlags)
        return;
    const WatchedFlags flags = m_targets.readFlags();
    if (IWatcherEngine* engine = m_targets.engine) {
        // Compared first, because setting the loop also refreshes the list.
        if (engine->GetLoop() != flags.loop)
            engine->SetLoopAndRefresh(flags.loop);
        if (engine->GetReturnedByCounter() != flags.returnedByCounter)
            engine->SetReturnedByCounter(flags.returnedByCounter);
        if (engine->GetBestRecoveryPoint() != flags.bestRecoveryPoint)
            engine->SetBestRecoveryPoint(flags.bestRecoveryPoint);
    }
    if (m_targets.updateLoopState)
        m_targets.updateLoopState(flags.loop ? 1 : 0);
}

}  // namespace playout::view
