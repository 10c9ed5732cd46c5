#pragma once
// The program output written or sent as MPEG-TS (MPEG-2 video, MPEG-1 layer II sound) by FFmpeg's
// encoders and muxer: to a file (recorded as "<name>.part" and renamed when the channel closes, so a
// reader never takes a half-written file for a whole one) or to a udp:// address.
//
// Threads: the channel's delivery thread calls Push once per output frame; the encoder runs on a
// thread of its own behind a short queue. In real time a full queue drops the frame (counted, and
// logged at once by the caller with the frame's tick); with `waitWhenFull` (the stepped clock of tests) Push waits for room,
// so a test run records every frame.
#include "output/OutputRenderer.h"
#include "config/VideoModes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vexmira {

class CProgramEncoder {
public:
    enum class Target { Invalid = 0, File, Stream };

    CProgramEncoder(const VideoModeInfo& mode, bool waitWhenFull);
    ~CProgramEncoder();  // closes
    CProgramEncoder(const CProgramEncoder&) = delete;
    CProgramEncoder& operator=(const CProgramEncoder&) = delete;

    // Opens the muxer and the encoders and starts the thread. False (logged by the caller with the
    // reason in `error`) when the target cannot be opened.
    bool Open(Target target, const std::string& where, std::string& error);
    // One output frame: a mode-sized picture and its sound (interleaved stereo at 48 kHz). False when
    // the frame is lost: a full queue in real time (counted; the caller logs it with its tick).
    bool Push(const BgraImage& picture, const std::int16_t* sound, int soundFrames);
    // Encodes what is queued, finishes the file (renamed into place) and stops the thread.
    void Close();

    std::int64_t DroppedFrames() const noexcept { return m_dropped.load(); }
    std::int64_t WrittenFrames() const noexcept { return m_written.load(); }

    struct Muxer;  // FFmpeg's state (private to the implementation)

private:
    struct Item {
        BgraImage picture;
        std::vector<std::int16_t> sound;
    };
    void Run(std::stop_token stop);

    const VideoModeInfo m_mode;
    const bool m_waitWhenFull;
    std::unique_ptr<Muxer> m_muxer;  // the encoder thread's alone while it runs

    std::mutex m_mutex;  // guards the members below
    std::condition_variable_any m_cv;
    std::deque<Item> m_queue;
    std::vector<Item> m_spare;
    bool m_closing = false;

    std::atomic<std::int64_t> m_dropped{0};
    std::atomic<std::int64_t> m_written{0};
    std::jthread m_thread;  // last: stopped and joined first
};

}  // namespace vexmira
