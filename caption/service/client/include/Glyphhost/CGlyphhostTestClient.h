#pragma once
// A caption client for tests and benchmarks: what the caption plug-in's link and frame pump do
// against the render service. Connects, starts a channel, opens the channel's events and its
// rendered-page block, sends commands and takes pages (BeginRead, copy, EndRead, back event).
//
// One thread at a time.
#include "Ferrylink/CFerrylinkClient.h"
#include "Ferrylink/FerrylinkPack.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Obj_TimeControl;
class wr_share_memory;
namespace platform {
class NamedEvent;
}

namespace glyphhost {

class CGlyphhostTestClient {
public:
    struct Page {
        std::uint32_t seq = 0;
        std::vector<std::uint32_t> pixels;  // width x height, rows top-down, BGRA words
    };

    explicit CGlyphhostTestClient(std::string namePrefix);
    ~CGlyphhostTestClient();
    CGlyphhostTestClient(const CGlyphhostTestClient&) = delete;
    CGlyphhostTestClient& operator=(const CGlyphhostTestClient&) = delete;

    bool Connect(int port);
    // Sends a pack built by `build` and returns the transport's result (0 when the reply came);
    // the reply stays in LastReply().
    int Send(const std::function<void(_DATA_PACK_INFO&)>& build);
    // The reply status of a command, or -1 when the transport failed.
    int Command(const std::function<void(_DATA_PACK_INFO&)>& build);
    // CG_SERVER_START: the channel, with its events and page block opened; nullopt when refused.
    std::optional<int> Start();
    // CG_SERVER_SETCGMODE: also the size TakePage reads.
    int SetCgMode(int width, int height);
    // Leaves a content list in the channel's content-list block for the next logo command, as the
    // caption plug-in does before a logo with a list; false when the block is busy or too small.
    bool FillContentList(const Obj_TimeControl& list);
    // Waits for the channel's read event, takes the filled block, answers the back event.
    std::optional<Page> TakePage(std::chrono::milliseconds timeout);
    // Waits for the read event only and leaves the page in the block (a client that stopped reading).
    bool WaitReadEvent(std::chrono::milliseconds timeout);
    void Close();

    const _DATA_PACK_INFO& LastReply() const { return m_pack; }
    CFerrylinkClient& Link() { return m_link; }
    int Channel() const { return m_channel; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    std::string m_prefix;
    CFerrylinkClient m_link;
    _DATA_PACK_INFO m_pack;
    int m_channel = -1;
    int m_width = 720;
    int m_height = 576;
    std::unique_ptr<platform::NamedEvent> m_read;
    std::unique_ptr<platform::NamedEvent> m_back;
    std::unique_ptr<wr_share_memory> m_frames;
    std::unique_ptr<wr_share_memory> m_lists;
};

}  // namespace glyphhost
