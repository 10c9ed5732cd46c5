#pragma once
// CCgRenderLink: the caption plug-in's side of the render command protocol. It connects to the
// render service, obtains a render channel, keeps the staging areas the layer dialogs fill before
// each command, sends commands by index and acts on their replies (canvas size, mosaic areas on
// the card, waking the frame pump), and owns the frame pump.
//
// A lost service is not the end of the captions: a failed transfer closes the connection (the
// transport closes after any failure), and the next command, or a retry every 2 s while the link is
// started and disconnected, connects again (starting the service anew when it is gone), obtains a
// channel, opens its events and blocks, sends the size and replays what was on air: each layer as
// last sent (created again, with its content list and visibility) and the open package. A refused
// channel start closes the connection, so nothing is ever sent for a channel that is not ours.
//
// Threads: everything on the GUI thread (the panel, its dialogs and timers), one command at a time;
// a command blocks until its reply is in. The frame pump has its own thread (CCaptionPump).
#include "Capsway/link/CCaptionPump.h"
#include "Capsway/link/CgLinkSeams.h"
#include "Capsway/link/ICgRenderLink.h"

#include "Ferrylink/FerrylinkPack.h"
#include "Figmora/Obj_TimeControl.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDCBaseOutFrame;
class CNVCard;
class wr_share_memory;
namespace platform {
class NamedEvent;
}

class CCgRenderLink final : public ICgRenderLink {
public:
    static constexpr int kDefaultPort1 = 11016;
    static constexpr int kDefaultPort2 = 11018;
    static constexpr int kConnectTries = 3;
    static constexpr std::chrono::milliseconds kRetryPeriod{2000};
    static constexpr int kMaxAddressLength = 255;
    static constexpr std::chrono::milliseconds kServiceStartGrace{10000};

    // transport: null makes the real transport client.
    explicit CCgRenderLink(std::unique_ptr<capsway::ICgTransport> transport = nullptr);
    ~CCgRenderLink() override;  // Stop; closes the blocks
    CCgRenderLink(const CCgRenderLink&) = delete;
    CCgRenderLink& operator=(const CCgRenderLink&) = delete;

    // ---- set-up, before Start ----
    // Keeps the host frame (its log, its card wrapper) and takes its program channel as the card
    // handle.
    void SetHostFrame(CDCBaseOutFrame* host);
    // The card wrapper and card handle without a host frame (tests), and the log.
    void SetCard(CNVCard* card, void* cardHandle);
    void SetLog(capsway::LinkLogFn log) { m_log = std::move(log); }
    // The address is kept (at most 255 characters) for the log only: pages cross in local shared
    // memory, so the link always connects to 127.0.0.1. Ports of 0 or less become the defaults at
    // Start; ports above 65535 are refused (logged) and become the defaults too.
    void SetServerAddress(const QString& address, int port1, int port2);
    // The prefix of the service's object names (empty on air).
    void SetNamePrefix(const std::string& prefix) { m_prefix = prefix; }
    // The service's process, consulted when the link reconnects (not owned; null: never started).
    void SetServiceProcess(capsway::ICgServiceProcess* service) { m_service = service; }
    // Whether the link asks the service to pace the channel by the pump's answers (the default).
    void SetClientPacing(bool on) { m_clientPacing = on; }

    // ---- life ----
    // 0 without a card handle. Otherwise connects (its result is not used), starts the frame pump
    // and the reconnect retries, and returns 1.
    int Start();
    int StartFrameThread();
    // Connects, starts a channel, sends the size and replays what was on air; 1 when connected.
    int Connect();
    // Asks the card for the video mode of (video channel, card), takes the canvas of that mode as
    // the requested size and sends it (index 1).
    void SetVideoMode(int videoChannel, int cardNumber);
    void SendStop();
    // The frame pump and the retries end, then the connection.
    int Stop();
    int StopFrameThread();
    // What the 2 s retry does: connects when started and disconnected.
    void RetryConnect();
    // Opens the channel's content-list block anew; false without a channel or when it cannot.
    bool OpenTimeCtrlBuffer();

    // ---- ICgRenderLink ----
    Logo_Update_Param& LayerStaging() override { return m_layerStaging; }
    void SetShowStaging(std::int32_t logoId, std::int32_t visible) override;
    int SendCommand(int index) override;
    int LastReplyStatus() const override { return m_lastStatus; }
    capsway::ContentListWrite WriteContentList(const Obj_TimeControl& list) override;
    int CurrentWidth() const override { return m_currentWidth; }
    int CurrentHeight() const override { return m_currentHeight; }

    // ---- other staging ----
    // The package path of index 4; false, staging nothing, when it does not fit the 260-byte
    // field as GBK with its terminator (a cut path would open another file).
    bool SetPackagePath(const QString& path);
    void SetDeleteStaging(std::int32_t logoId) { m_deleteId = logoId; }

    // ---- state ----
    bool IsConnected() const { return m_connected; }
    int GetChannel() const { return m_channel; }  // -1 without a channel
    int GetFrameBytes() const { return m_frameBytes.load(); }
    bool IsRetrying() const { return m_retryTimer.isActive(); }
    capsway::CgPumpStats PumpStats() const { return m_pump.Stats(); }
    // The layers a reconnection would replay, in the order they were first created.
    std::vector<std::int32_t> ReplayedLayerIds() const;

private:
    struct LayerRecord {
        Logo_Update_Param param;
        std::optional<Obj_TimeControl> list;
    };

    void Log(capsway::LinkLogLevel level, const QString& text) const;
    // Connects and restores the channel; sizeSent tells whether the size went with it.
    bool ConnectAndRestore(bool* sizeSent);
    bool SendStart();
    bool SendSize();
    bool Replay();
    // Transfers m_pack; false (and the connection closed) when the transfer failed.
    bool Transfer();
    void Disconnect();
    void UpdateRetry();
    void ApplyMosaics();
    void RecordSent(int index);
    capsway::ContentListWrite WriteList(const Obj_TimeControl& list);
    void CloseChannelObjects();

    std::unique_ptr<capsway::ICgTransport> m_transport;
    _DATA_PACK_INFO m_pack{};
    int m_requestedWidth = 720;
    int m_requestedHeight = 576;
    bool m_sizeRequested = false;
    std::array<std::uint8_t, 260> m_packagePath{};
    QString m_packagePathText;
    Logo_Update_Param m_layerStaging;
    std::int32_t m_deleteId = 0;
    std::int32_t m_showId = 0;
    std::int32_t m_showVisible = 0;
    int m_port1 = 0;
    int m_port2 = 0;
    QString m_address;
    std::string m_prefix;
    capsway::ICgServiceProcess* m_service = nullptr;
    // When the link last started the service: one still starting is not started again.
    std::optional<std::chrono::steady_clock::time_point> m_serviceStarted;
    bool m_clientPacing = true;
    capsway::LinkLogFn m_log;

    CNVCard* m_card = nullptr;
    void* m_cardHandle = nullptr;
    int m_currentWidth = 720;
    int m_currentHeight = 576;
    bool m_connected = false;
    bool m_started = false;
    bool m_stopped = false;  // after SendStop: the service closed the channel on purpose
    int m_channel = -1;
    int m_lastStatus = -1;
    std::shared_ptr<platform::NamedEvent> m_readEvent;
    std::shared_ptr<platform::NamedEvent> m_backEvent;
    std::unique_ptr<wr_share_memory> m_listWriter;
    bool m_listWritten = false;              // a list waits in the block for the next update
    std::optional<Obj_TimeControl> m_pendingList;
    std::vector<LayerRecord> m_layers;       // what a reconnection replays, creation order
    std::optional<QString> m_openPackage;
    QTimer m_retryTimer;
    std::atomic<int> m_frameBytes{0};        // read by the pump
    capsway::CCaptionPump m_pump;            // last: stopped first
};
