/*
 * Runs caller-supplied steps on an owned thread, one worker paced by the clock and the other by a
 * queue. Both sleep in waits tied to the thread's stop token, so Stop can wake them at once and
 * then join. A step that throws is logged and does not end the thread.
 */
#include "PeriodicWorker.h"

#include "LinkLog.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace playout::link {

void PeriodicWorker::Start(std::string name, std::chrono::milliseconds period, std::function<bool()> step,
                           bool runFirstAtOnce)
{
    // Assigning to m_thread would join the old thread too, but only after the new one had started,
    // and two steps could overlap.
    Stop();
    // A period of zero would make the division by period below fail.
    if (period <= std::chrono::milliseconds(0))
        period = std::chrono::milliseconds(1);
    m_thread = std::jthread([name = std::move(name), period, step = std::move(step), runFirstAtOnce](std::stop_token stop) {
        using Clock = std::chrono::steady_clock;
        std::mutex mutex;
        std::condition_variable_any wake;
        const auto start = Clock::now();
        std::int64_t tick = runFirstAtOnce ? 0 : 1;
        while (!stop.stop_requested()) {
            const auto deadline = start + period * tick;
            {
                std::unique_lock lock(mutex);
                // The predicate stays false, so the wait ends at the deadline or on a stop, and
                // stop_requested() tells which.
                if (wake.wait_until(lock, stop, deadline, [] { return false; }) || stop.stop_requested())
                    return;
            }
            try {
                if (!step())
                    return;
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(Log(), "[" << name.c_str() << "] step failed: " << e.what());
            } catch (...) {
                LOG4CPLUS_ERROR(Log(), "[" << name.c_str() << "] step failed");
            }
            ++tick;
            // Skip the periods that passed while the step ran or the machine was busy.
            const auto behind = (Clock::now() - start) / period;
            // With a 100 ms period, a step that runs from 100 to 350 ms leaves tick at 2 and
            // behind at 3, so the next run is tick 4, at 400 ms.
            if (behind >= tick)
                tick = behind + 1;
        }
    });
}

void PeriodicWorker::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_thread = std::jthread();
}

void QueueWorker::Start(std::string name, CNorvaleQueue& queue, std::function<void()> step, std::chrono::milliseconds retry)
{
    Stop();
    // The queue is held by reference and must outlive the thread.
    m_thread = std::jthread([name = std::move(name), &queue, step = std::move(step), retry](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        while (queue.wait_filled(stop)) {
            try {
                step();
                // Skips the retry pause, which is only for a step that threw.
                continue;
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(Log(), "[" << name.c_str() << "] step failed: " << e.what());
            } catch (...) {
                LOG4CPLUS_ERROR(Log(), "[" << name.c_str() << "] step failed");
            }
            // What the failed step left in the queue is tried again later, not in a busy loop.
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, stop, retry, [] { return false; }) || stop.stop_requested())
                return;
        }
    });
}

void QueueWorker::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_thread = std::jthread();
}

}  // namespace playout::link
