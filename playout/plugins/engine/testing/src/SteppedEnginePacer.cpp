#include "CuefolioTesting/SteppedEnginePacer.h"

namespace engine_test {

void SteppedEnginePacer::AttachWallClock(platform::ManualWallClock* clock)
{
    std::lock_guard lock(m_lock);
    m_wall = clock;
}

void SteppedEnginePacer::AddStepHook(std::function<void(std::chrono::milliseconds)> hook)
{
    std::lock_guard lock(m_lock);
    m_hooks.push_back(std::move(hook));
}

std::chrono::milliseconds SteppedEnginePacer::Now() const
{
    std::lock_guard lock(m_lock);
    return std::chrono::milliseconds(m_now);
}

int SteppedEnginePacer::Workers() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_workers.size());
}

bool SteppedEnginePacer::Advance(std::chrono::milliseconds by, std::chrono::milliseconds step,
                                 std::chrono::milliseconds limit)
{
    if (!WaitIdle(limit))
        return false;
    std::int64_t left = by.count();
    while (left > 0) {
        const std::int64_t slice = std::min<std::int64_t>(left, step.count());
        left -= slice;
        std::vector<std::function<void(std::chrono::milliseconds)>> hooks;
        std::chrono::milliseconds reached{};
        {
            std::lock_guard lock(m_lock);
            m_now += slice;
            m_steady.Advance(std::chrono::milliseconds(slice));
            if (m_wall != nullptr)
                m_wall->AdvanceTicks(slice * 10'000);
            hooks = m_hooks;
            reached = std::chrono::milliseconds(m_now);
            m_stepping = true;
        }
        {
            // The clocks have moved and the hooks (the card's frame) have not run yet: no worker may
            // run in between, whatever wakes it, or it would see the new time with the old frame.
            struct EndStep {
                SteppedEnginePacer& pacer;
                ~EndStep()
                {
                    {
                        std::lock_guard lock(pacer.m_lock);
                        pacer.m_stepping = false;
                    }
                    pacer.m_wake.notify_all();
                }
            } endStep{*this};
            for (auto& hook : hooks)
                hook(reached);
        }
        if (!WaitIdle(limit))
            return false;
    }
    return true;
}

bool SteppedEnginePacer::IdleLocked() const
{
    if (m_parked.size() < m_workers.size())
        return false;
    for (const auto& [id, park] : m_parked) {
        if (park.event != nullptr && park.event->IsSet())
            return false;
        // A sleeper kicked or stopped is on its way out of the pause: it is not at rest until it has
        // run and parked again (time must not move on under a worker a kick just woke).
        if (park.event == nullptr && (park.wakeAt <= m_now || park.stop.stop_requested()))
            return false;
    }
    return true;
}

bool SteppedEnginePacer::WaitIdle(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_lock);
    while (!IdleLocked()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A worker waiting for an event that is set now looks at it again (sleepers due were woken
        // when the time moved); a worker that parks says so at once.
        for (const auto& [id, park] : m_parked) {
            if (park.event != nullptr && park.event->IsSet()) {
                m_wake.notify_all();
                break;
            }
        }
        m_parkedCv.wait_for(lock, std::chrono::microseconds(200));
    }
    return true;
}

void SteppedEnginePacer::WorkerStarted()
{
    std::lock_guard lock(m_lock);
    m_workers[std::this_thread::get_id()] = true;
}

void SteppedEnginePacer::WorkerStopped()
{
    std::lock_guard lock(m_lock);
    m_workers.erase(std::this_thread::get_id());
    m_parked.erase(std::this_thread::get_id());
}

bool SteppedEnginePacer::Sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    if (m_workers.find(self) == m_workers.end())
        return !stop.stop_requested();
    const std::int64_t wakeAt = m_now + duration.count();
    m_parked[self] = Park{wakeAt, stop, nullptr};
    m_parkedCv.notify_all();
    // A sleeper woken for any reason (another's kick, a wake-up for all) that gets the lock only
    // once the time has moved must still wait for the step's hooks.
    m_wake.wait(lock, stop, [&] { return m_now >= wakeAt && !m_stepping; });
    // A kick or a stop ends the pause at once, but not in the middle of a step either.
    m_wake.wait(lock, [&] { return !m_stepping; });
    m_parked.erase(self);
    return !stop.stop_requested();
}

bool SteppedEnginePacer::WaitEvent(platform::Event& event, std::stop_token stop)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    if (m_workers.find(self) == m_workers.end()) {
        lock.unlock();
        event.Wait();
        return !stop.stop_requested();
    }
    m_parked[self] = Park{-1, stop, &event};
    m_parkedCv.notify_all();
    while (true) {
        // An event set during a step (the card's end callback) is taken once the step is whole.
        if (!m_stepping && event.Wait(std::chrono::milliseconds(0)))
            break;
        if (stop.stop_requested()) {
            m_wake.wait(lock, [&] { return !m_stepping; });
            break;
        }
        // Events do not tell the pacer when they are set: look again when WaitIdle or Advance
        // wakes the workers (they do while anyone waits for them), or after a while.
        m_wake.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
    }
    m_parked.erase(self);
    return !stop.stop_requested();
}

}  // namespace engine_test
