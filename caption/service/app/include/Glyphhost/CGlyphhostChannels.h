#pragma once
// The render service's eight channels: a page renderer each, in shared-memory mode, the key of the
// connection it is bound to, and the two named events through which the channel's client is told of
// a page ("<prefix>NV_VANTOR_READSHAREMEM_<n>") and answers it ("...back").
//
// The events are made once in InitCgChannels and kept until FreeAllCgChannels: a generation
// thread waiting in OnNewPage reads them without any lock, so they are never replaced while a
// renderer may run. Binding a channel resets both.
//
// Threads: InitCgChannels, AllocCgChannel, FreeCgChannel(ByKey), FreeAllCgChannels and the
// renderer calls on the service thread; they take the service lock around the table and every
// renderer call. OnNewPage on a renderer's generation thread, without the lock. GetChannelKey from
// any thread.
#include "Glyphhost/CCgPageSeverRenderer.h"
#include "Glyphhost/CgObjectNames.h"
#include "Glyphhost/ICgServiceChannels.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/NewPageEvent.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class NamedEvent;
}

namespace glyphhost {

inline constexpr int kGlyphhostChannels = 8;

class CGlyphhostChannels final : public ICgChannelTable, public NewPageEvent {
public:
    using LogFn = std::function<void(const QString&)>;
    // Closes a client connection after its pending reply (the transport's CloseConnection).
    using CloseFn = std::function<void(std::int32_t key)>;

    CGlyphhostChannels(std::mutex& serviceLock, CloseFn closeConnection, std::string namePrefix, LogFn log);
    ~CGlyphhostChannels() override;  // FreeAllCgChannels
    CGlyphhostChannels(const CGlyphhostChannels&) = delete;
    CGlyphhostChannels& operator=(const CGlyphhostChannels&) = delete;

    // Sets up the eight renderers (canvas size, block names, text order and GDI switches from the
    // text-order setting: 1 turns both on) and makes the events. False when an event cannot be made
    // (logged); the channels without events then refuse to bind.
    bool InitCgChannels(int textOrder);

    // ICgChannelTable
    std::optional<int> AllocCgChannel(std::int32_t key) override;
    // Wakes the channel's generator before stopping its renderer, so a release never waits out a
    // client that stopped answering.
    void FreeCgChannel(int channel) override;
    std::int32_t GetChannelKey(int channel) const override;
    void SetBackEvent(int channel) override;
    ICgPageRenderer& Renderer(int channel) override;
    void SetCanvasSize(int width, int height) override;
    // A client-paced channel's generator makes its next page only when the client answered the
    // last one on the back event (or the page wait passed, so a client that stopped answering
    // slows its channel to one page a wait, as before): one frame index per page, whatever the
    // wall clock says. OnNewPage then only wakes the client, and the command kicks of SetBackEvent
    // are left out, since they would count as answers.
    void SetClientPaced(int channel, bool paced) override;
    bool IsClientPaced(int channel) const;

    // The channel bound to key released; false when none is.
    bool FreeCgChannelByKey(std::int32_t key);
    // Releases every channel, closes their connections and removes the events' names.
    void FreeAllCgChannels();

    // NewPageEvent: wakes the channel's client and waits for its answer, at most the page wait.
    void OnNewPage(unsigned int channel) override;

    CCGPageSever& Page(int channel) { return *m_channels[std::size_t(channel)].page; }
    int BoundCount() const;
    // The text-order setting the channels were set up with (1: reading order and GDI text on).
    int TextOrder() const { return m_textOrder; }
    // How long a generator on the service's own clock waits for its client per page (1,000 ms); a
    // client-paced channel waits for every answer, however long.
    void SetPageWait(std::chrono::milliseconds wait) { m_pageWait = wait; }

private:
    struct Channel {
        std::unique_ptr<CCGPageSever> page;
        std::unique_ptr<CCgPageSeverRenderer> renderer;
        std::atomic<std::int32_t> key{0};
        std::unique_ptr<platform::NamedEvent> readEvent;  // made once, kept to exit
        std::unique_ptr<platform::NamedEvent> backEvent;
        std::atomic<bool> clientPaced{false};
    };
    bool InitRenderer(Channel& channel, int index);
    bool FreeLocked(int channel);
    void Log(const QString& text) const;

    std::mutex& m_serviceLock;
    CloseFn m_close;
    std::string m_prefix;
    LogFn m_log;
    int m_textOrder = 0;
    int m_width = 720;  // canvas, until a client sets its mode
    int m_height = 576;
    std::chrono::milliseconds m_pageWait{1000};
    std::array<Channel, kGlyphhostChannels> m_channels;
};

}  // namespace glyphhost
