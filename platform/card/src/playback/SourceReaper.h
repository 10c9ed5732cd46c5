#pragma once
// Closes the frame sources of clips that left a deck, on a thread of its own. Closing a decoded clip
// stops and joins its decode threads and frees FFmpeg's own: tens of milliseconds on a busy machine.
// Where the deck let go of its clip the channel's lock is held (a switch, a stop, a new next clip)
// or the frame clock's thread runs (an armed switch); closing there made the clock's next tick wait
// for it, a late frame on air at every switch.
//
// A source still held elsewhere (an output frame on its way to delivery) is closed once the reaper
// holds the last reference, so neither the delivery thread nor the clock closes it.
#include "playback/FrameSource.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vexmira {

class CSourceReaper {
public:
    // Sources waiting at most; a switch every frame for this many frames outruns any close.
    static constexpr std::size_t kCapacity = 16;

    CSourceReaper();
    ~CSourceReaper();  // lets go of what is left: closed here unless held elsewhere still
    CSourceReaper(const CSourceReaper&) = delete;
    CSourceReaper& operator=(const CSourceReaper&) = delete;

    // Any thread, the clock's too: never waits for a close and never allocates. False when the
    // queue is full: the source is left with the caller, who drops it outside its locks.
    bool Retire(std::shared_ptr<IFrameSource>& source);

private:
    void Run(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_cv;
    std::vector<std::shared_ptr<IFrameSource>> m_pending;  // guarded by m_mutex; capacity kCapacity
    std::jthread m_thread;                                 // last member: stopped and joined first
};

}  // namespace vexmira
