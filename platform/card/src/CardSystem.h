#pragma once
// The software card library as a whole: the installed cards with their input and output settings,
// the open program channels, the call record and the test settings. One per process, as a driver is.
//
// Any thread may call any method. m_mutex guards the cards and the channel registry; it is never held
// while a channel is started, stopped or called (channels call back into SignalFieldEvents from their
// clock threads).
#include "CallRecorder.h"
#include "clock/FrameClock.h"
#include "config/Inventory.h"
#include "Vexmira/VexmiraTest.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Event;
}

namespace vexmira {

class CProgramChannel;
enum class PictureField;

class CCardSystem {
public:
    // The process's library, created on first use with the inventory beside the program.
    static CCardSystem& Instance();

    explicit CCardSystem(Inventory inventory);
    ~CCardSystem();  // closes every channel still open
    CCardSystem(const CCardSystem&) = delete;
    CCardSystem& operator=(const CCardSystem&) = delete;

    CCallRecorder& Recorder() noexcept { return m_recorder; }

    // Cards and inputs.
    int GetCardProperty(VXTOTEL_PROPERTY* property);
    int GetInputPicture(std::uint32_t card, std::uint32_t channel, PictureField field, std::uint32_t* value);
    int SetInputPicture(std::uint32_t card, std::uint32_t channel, PictureField field, std::uint32_t value);
    int RestoreDefault(std::uint32_t card);
    int GetVideoMode(std::uint32_t* mode, std::uint32_t card, std::uint32_t channel);
    int SetVideoMode(std::uint32_t mode, std::uint32_t card, std::uint32_t channel);
    int GetSource(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t* source);
    int SetSource(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t source);
    int GetInputStatus(std::uint32_t card, std::uint32_t channel, std::uint32_t* status);
    int GetSyncSource(std::uint32_t card, std::uint32_t* source);
    int SetSyncSource(std::uint32_t card, std::uint32_t source);
    int GetRelay(ChannelKind kind, std::uint32_t card, std::uint32_t relay, std::uint32_t* mode);
    int SetRelay(ChannelKind kind, std::uint32_t card, std::uint32_t relay, std::uint32_t mode);
    int GetOutput(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t* value);
    int SetOutput(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t value);
    enum class VersionKind { Invalid = 0, Board, Fpga, Driver, Sdk };
    int GetVersion(VersionKind kind, std::uint32_t card, std::uint32_t* version);
    int CreateFieldEvent(std::uint32_t card, void** event);
    int CloseFieldEvent(std::uint32_t card, void* event);
    int GetFieldNumber(std::uint32_t card, std::uint32_t* number);
    int GetTimeStamp(std::uint32_t card, std::int64_t* stamp);
    int GetTsConfig(std::uint32_t card, NV_TS_CONFIG* config);
    int SetTsConfig(std::uint32_t card, const NV_TS_CONFIG* config);

    // Program channels.
    int OpenChannel(const MEIDA_PROGRAM_INFO& info, void** handle);
    int CloseChannel(void* handle);
    std::shared_ptr<CProgramChannel> FindChannel(void* handle);
    // `handle` when it names an open channel, else the channel opened last (previews pass a window).
    std::shared_ptr<CProgramChannel> PreviewChannel(void* handle);

    // Test settings.
    int SetClockMode(int mode);
    int SetClipDecoding(int on);
    int SetInputStatus(std::uint32_t card, std::uint32_t channel, std::uint32_t status);
    int LoadInventory(const char* path);
    int Reset();

private:
    struct CardState {
        InventoryCard info;
        std::map<std::uint32_t, std::uint32_t> videoModes;   // video channel -> mode
        std::map<std::uint32_t, std::array<std::uint32_t, 4>> inputPicture;  // contrast, brightness, hue, saturation
        std::map<std::uint32_t, std::uint32_t> videoSource;  // input video channel -> code
        std::map<std::uint32_t, std::uint32_t> audioSource;  // input audio channel -> code
        std::array<std::uint32_t, 256> inputStatus{};       // by video channel
        std::uint32_t syncSource = 0;
        std::map<std::uint32_t, std::uint32_t> videoRelays;
        std::map<std::uint32_t, std::uint32_t> audioRelays;
        std::map<std::uint32_t, std::uint32_t> videoOutputs;
        std::map<std::uint32_t, std::uint32_t> audioOutputs;
        std::vector<std::unique_ptr<platform::Event>> fieldEvents;
        std::array<std::int32_t, 6 + 8 * 11> tsValues{};
        std::array<char, 128> tsText1{};
        std::array<char, 128> tsText2{};
    };

    static std::vector<CardState> BuildCards(const Inventory& inventory);
    CardState* CardLocked(std::uint32_t card);  // caller holds m_mutex
    // Runs `action(CardState&)` under m_mutex; NV_ERR_NO_SUCH_CARD for a card the inventory lacks.
    template <typename Action>
    int OnCard(std::uint32_t card, Action&& action);
    void SignalFieldEvents(std::uint32_t card);
    std::uint32_t NextMediaId();
    std::vector<std::shared_ptr<CProgramChannel>> TakeAllChannels();

    CCallRecorder m_recorder;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();

    std::mutex m_mutex;
    std::vector<CardState> m_cards;                                     // guarded by m_mutex
    std::map<void*, std::shared_ptr<CProgramChannel>> m_channels;       // guarded by m_mutex
    std::vector<void*> m_openOrder;                                     // guarded by m_mutex
    std::uintptr_t m_nextHandle = 0x1000;                               // guarded by m_mutex
    CFrameClock::Mode m_clockMode = CFrameClock::Mode::RealTime;        // guarded by m_mutex
    bool m_decodeClips = true;                                          // guarded by m_mutex
    std::uint32_t m_nextMediaId = 1;                                    // guarded by m_mutex
};

}  // namespace vexmira
