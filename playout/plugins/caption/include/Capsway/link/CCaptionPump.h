#pragma once
// The caption frame pump: one thread, from the link's Start to its Stop, that moves the pages the
// render service renders on the link's channel into the card's caption buffer. It waits for a
// channel (none while the link is disconnected), follows each new one the link hands it (reopening
// the channel's rendered-page block, dropping the first page of each, restarting the sequence
// check), and for each page: takes the filled block, has the card copy the frame straight out of it
// (UpdateOneCgFrameFrom: one copy per page, no caption buffer in between), gives the block back,
// answers the service on the back event and then waits for the card's next frame, so that the card
// airs at most one page per frame. A card that refuses the frame gets nothing more for this page; the
// block is given back and answered all the same. A wake that finds no page is not answered. The card
// is never asked to read past the block nor the card's 1920 x 1080 x 4 buffer, whatever the frame
// byte count says.
//
// Threads: the public methods on the GUI thread (the link's); the pump's own thread reads the
// channel under m_mutex, the frame byte count atomically, and calls the card's caption operations,
// which the card wrapper allows from any thread.
#include "Capsway/link/CgLinkSeams.h"

#include "PlatformOs/Event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class CNVCard;
namespace platform {
class NamedEvent;
}

namespace capsway {

// A channel the service gave the link: its events and the name of its rendered-page block set.
struct CgPumpChannel {
    int number = -1;
    std::shared_ptr<platform::NamedEvent> readEvent;
    std::shared_ptr<platform::NamedEvent> backEvent;
    std::string frameBlockName;
};

struct CgPumpStats {
    std::uint64_t aired = 0;         // pages the card took
    std::uint64_t firstDropped = 0;  // first pages of a channel, given back uncopied
    std::uint64_t gaps = 0;          // sequence gaps seen
    std::uint64_t idleWakes = 0;     // wakes that found no page (not answered)
    std::uint64_t noBuffer = 0;      // pages given back because the card refused them
};

class CCaptionPump {
public:
    static constexpr int kFrameBlockBytes = 16 + 1920 * 1080 * 4;  // 8,294,416
    static constexpr int kCardBufferBytes = 1920 * 1080 * 4;
    // The SCHED_FIFO priority the pump thread asks for: above the service's page generation (8),
    // whose next page waits for the pump's answer, below the card's frame clock (10), which airs
    // what the pump hands over.
    static constexpr int kRealTimePriority = 9;

    // card: the host's card wrapper; the program channel it holds is the card handle. frameBytes:
    // the link's frame byte count (width x height x 4 of the size the service accepted).
    CCaptionPump(CNVCard* card, const std::atomic<int>& frameBytes, LinkLogFn log);
    ~CCaptionPump();  // Stop
    CCaptionPump(const CCaptionPump&) = delete;
    CCaptionPump& operator=(const CCaptionPump&) = delete;

    // The card whose frame event paces the pump (-1: none; the pump then answers each page as it
    // comes). Followed while the pump runs: the link starts the pump before it knows the video
    // mode, so the number usually comes after the start; the pump takes that card's frame event
    // before it airs its next page.
    void SetCardNumber(int card) { m_cardNumber.store(card, std::memory_order_release); }
    // The card wrapper; call while the pump is stopped.
    void SetCard(CNVCard* card) { m_card = card; }
    // Starts the thread; true when it runs (already, or now).
    bool Start();
    // Ends the thread within one loop, also while it waits for a page or a frame.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The channel to follow (null: none, the link is disconnected). Wakes the thread.
    void SetChannel(std::shared_ptr<const CgPumpChannel> channel);
    // Wakes the thread as the service's read event does (after a command that changes the page).
    void Wake();

    CgPumpStats Stats() const;

private:
    void Run(std::stop_token stop);
    void Log(LinkLogLevel level, const QString& text) const;

    CNVCard* m_card;
    const std::atomic<int>& m_frameBytes;
    LinkLogFn m_log;
    std::atomic<int> m_cardNumber{-1};

    mutable std::mutex m_mutex;  // guards m_channel and m_stats
    std::condition_variable_any m_channelChanged;
    std::shared_ptr<const CgPumpChannel> m_channel;
    CgPumpStats m_stats;
    platform::Event m_stopEvent{platform::ResetMode::Manual};
    std::jthread m_thread;  // last: stopped first
};

}  // namespace capsway
