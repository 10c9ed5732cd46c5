#include "playback/SourceReaper.h"

#include <chrono>
#include <utility>

namespace vexmira {

namespace {

// How often a source still held by an output frame is looked at again: that frame is delivered
// within a frame or two.
constexpr auto kHeldRecheck = std::chrono::milliseconds(20);

}  // namespace

CSourceReaper::CSourceReaper()
{
    m_pending.reserve(kCapacity);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CSourceReaper::~CSourceReaper()
{
    m_thread.request_stop();
    m_thread.join();
    // The last of them are closed here, held elsewhere or not: the owner is going.
    m_pending.clear();
}

bool CSourceReaper::Retire(std::shared_ptr<IFrameSource>& source)
{
    if (!source)
        return true;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.size() >= kCapacity)
            return false;
        m_pending.push_back(std::move(source));
    }
    m_cv.notify_all();
    return true;
}

void CSourceReaper::Run(std::stop_token stop)
{
    std::vector<std::shared_ptr<IFrameSource>> closing;
    closing.reserve(kCapacity);
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // Only sources nobody else holds: the last reference dropped here closes them here.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->use_count() == 1) {
                closing.push_back(std::move(*it));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        if (!closing.empty()) {
            lock.unlock();
            closing.clear();  // the slow part, with no lock held
            lock.lock();
            continue;
        }
        if (m_pending.empty())
            m_cv.wait(lock, stop, [this] { return !m_pending.empty(); });
        else
            m_cv.wait_for(lock, stop, kHeldRecheck, [] { return false; });
    }
}

}  // namespace vexmira
