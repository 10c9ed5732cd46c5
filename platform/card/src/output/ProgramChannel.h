#pragma once
// One program channel of the software card: the two decks, the frame clock, the caption buffer, the
// mosaic and audio settings, the previews and the events.
//
// Threads: any thread may call any public method. The channel owns two threads: the frame clock
// (moves the on-air deck and writes the output log; never blocks and never calls out) and the delivery
// thread (end-of-media and source callbacks, preview and capture pictures, in tick order; it notes in
// the output log which picture each frame carried). Locks:
// m_mutex guards the decks and every setting; m_calloutMutex the callbacks and sinks; m_cgMutex the
// latched caption frame; m_queueMutex the delivery queue. None is held while calling out or while
// probing a file, and none is taken while another is held (setting an end-of-file event under m_mutex
// takes only the event's own lock).
#include "playback/Deck.h"
#include "playback/SourceReaper.h"
#include "clock/FrameClock.h"
#include "config/Inventory.h"
#include "output/OutputLog.h"
#include "output/OutputRenderer.h"
#include "output/ZeroedPages.h"
#include "output/ProgramEncoder.h"
#include "config/VideoModes.h"
#include "Vexmira/VexmiraTest.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class Event;
}

namespace vexmira {

enum class PictureField { Invalid = 0, Contrast, Brightness, Hue, Saturation };
enum class DeckIndexField { Invalid = 0, DvdAudio, DvdSubPicture, Demultiplexer };
enum class AudioField { Invalid = 0, Volume, BaseVolume, Channel, PlaybackMode };

struct ChannelConfig {
    void* handle = nullptr;
    std::uint32_t card = 0;
    InventoryCard cardInfo;
    std::uint32_t videoChannel = 0;
    std::uint32_t audioChannel = 0;
    const VideoModeInfo* mode = nullptr;
    CFrameClock::Mode clockMode = CFrameClock::Mode::RealTime;
    std::array<std::optional<CAPTURE_CHANNEL_INFO>, 2> captures;  // the description's capture blocks
    std::array<std::uint32_t, 256> inputStatus{};  // by video channel sequence number
    std::function<std::uint32_t()> nextMediaId;      // library-wide unique ids
    std::function<void()> onFrame;                   // once per output frame, on the clock thread
    // Makes the picture source of a clip just opened (a slate when unset). Runs on the opener's
    // thread without any lock of the channel.
    std::function<std::shared_ptr<IFrameSource>(const DeckClip&)> makeFrameSource;
};

class CProgramChannel {
public:
    explicit CProgramChannel(ChannelConfig config);
    ~CProgramChannel();
    CProgramChannel(const CProgramChannel&) = delete;
    CProgramChannel& operator=(const CProgramChannel&) = delete;

    void Start();
    // Stops both threads; afterwards every call returns NV_ERR_INVALID_HANDLE. False (nothing done)
    // when called on one of the channel's own threads, which cannot join themselves.
    bool Shutdown();
    bool IsOwnThread() const noexcept;

    void* Handle() const noexcept { return m_config.handle; }
    std::uint32_t Card() const noexcept { return m_config.card; }
    std::uint32_t VideoChannel() const noexcept { return m_config.videoChannel; }
    std::string Name() const;

    // Events and callbacks.
    int CreateEndOfFileEvent(void** event);
    int SetEndCallback(MediaEndCallback callback, void* user);
    int SetSourceCallback(SourceEventCallback callback, void* user);
    int SetDefaultScreenOnEnd(std::int32_t a, std::int32_t b);
    void NotifyInputStatus(std::uint32_t channel, std::uint32_t status);

    // Next deck.
    int NextOpen(const std::filesystem::path& path, std::uint32_t* mediaId);
    int NextSeek(std::uint32_t start, std::uint32_t end);
    int NextPeek(std::uint32_t* start, std::uint32_t* end);
    int NextSetRate(double rate);
    int NextGetStatus(std::uint32_t* status);
    int NextSetPicture(PictureField field, std::uint32_t value);
    int NextGetPicture(PictureField field, std::uint32_t* value);
    int NextSetIndex(DeckIndexField field, std::uint32_t value);
    int NextFileInformation(MEDIA_FILE_INFORMATION* info);

    // On-air deck.
    int Switch();
    int SwitchAt(std::uint32_t delayMs, std::int64_t* tick);
    int CancelSwitch();
    int GetSwitchState(NV_SWITCH_STATE* state);
    int Play();
    int Pause();
    int Stop();
    int Seek(std::uint32_t start, std::uint32_t end);
    int Peek(std::uint32_t* position, std::uint32_t* end);
    int SetFirstFramePause(bool armed);
    int GetStatus(std::uint32_t* status);
    int GetTimeCode(std::uint32_t* timeCode);
    int SetRate(double rate);
    int SetOnAirIndex(DeckIndexField field, std::uint32_t value);
    int SetDvdSubEnable(int enable);
    int FileInformation(MEDIA_FILE_INFORMATION* info);

    // Output picture.
    int SetPlayback(std::uint32_t n, bool enable);
    int SetOutputPicture(PictureField field, std::uint32_t value);
    int GetOutputPicture(PictureField field, std::uint32_t* value);
    int SetBackgroundPicture(const std::uint32_t* picture);
    int SetDveWindow(bool destination, const std::array<std::uint32_t, 5>& values);
    int SetMosaic(const MOSAIC_RECTANGLE* rects, std::uint32_t count, std::uint32_t b, std::int32_t c);
    int SetOverlayMode(std::uint32_t mode);
    int TakeOutputPicture(_PICTURE_INFO* info);
    int SetRatioAutoAdjust(std::uint32_t window, bool enable);

    // Previews: slot 0 the program preview, slot 1 its copy.
    int SetPlaybackPreview(int slot, const _PREVIDW_PARAM& param);
    int SetCapturePreview(std::uint32_t index, const _PREVIDW_PARAM& param);

    // Audio.
    int SetAudio(AudioField field, std::uint32_t value);
    int GetAudioVolume(std::uint32_t* volume, std::uint32_t* baseVolume);
    int SetAutoAdjust(bool enable, std::int32_t level);
    int SetCaptureVolume(std::uint32_t input, std::uint32_t level, std::uint32_t value);
    int GetCaptureVolume(std::uint32_t input, std::uint32_t* level, std::uint32_t* value);

    // Caption buffer.
    int CgGetBufferAddress(void** buffer);
    int CgUpdateFrame(void* buffer);
    int CgUpdateFrameFrom(const void* pixels, std::size_t bytes);

    // Test hooks.
    int Advance(std::uint32_t frames);
    int SetSteppedTime(std::int64_t nowNs);
    int FailNextOpen(int code);
    int FailNextSwitch(int code);
    int Freeze(bool freeze);
    int ForceStatus(std::int32_t status);
    int FailStatus(int code);
    int GetClockStats(NV_CLOCK_STATS* stats);
    std::vector<std::int64_t> LatenessSamples() const;
    std::vector<NV_OUTPUT_ENTRY> OutputLog() const;
    int GetCaptionFrame(std::uint8_t* pixels, std::uint32_t size, NV_CAPTION_STATE* state);
    int GetMosaic(MOSAIC_RECTANGLE* rects, std::uint32_t capacity, NV_MOSAIC_STATE* state);
    int GetAudioState(NV_AUDIO_STATE* state);
    int SetProgramSink(NV_FRAME_SINK* video, NV_SOUND_SINK* sound);

    // The host's view of the program output (see Vexmira_SetProgramObserver).
    bool IsProgramWindowConfigured() const noexcept { return m_config.cardInfo.output.kind == OutputKind::Window; }
    int SetProgramObserver(NV_FRAME_SINK_PROC observer, void* user);

private:
    struct DeliveryItem {
        enum class Kind { Invalid = 0, EndOfMedia, Source } kind = Kind::Invalid;
        std::uint32_t mediaId = 0;
        std::uint32_t channel = 0;
        std::uint32_t status = 0;
    };
    // The program sound of one tick: `count` stereo pairs of the on-air clip from `first` on (silence
    // when nothing plays), with the output's sound settings.
    struct SoundJob {
        std::shared_ptr<IFrameSource> source;
        std::int64_t first = 0;        // in the clip's sound
        std::int64_t outputFirst = 0;  // samples the output sent before this tick
        int count = 0;
        bool playing = false;
        std::uint32_t channel = 3;
        std::uint32_t volume = 255;
        std::uint32_t baseVolume = 255;
    };
    struct FrameJob {
        ProgramSnapshot program;
        SoundJob sound;
        std::array<bool, 4> captureSignal{};
        std::array<std::int64_t, 4> captureFrame{};
    };
    class CalloutScope;
    struct Callouts {
        MediaEndCallback endCallback = nullptr;
        void* endUser = nullptr;
        SourceEventCallback sourceCallback = nullptr;
        void* sourceUser = nullptr;
        std::array<NV_FRAME_SINK*, 2> preview{};
        std::array<NV_FRAME_SINK*, 4> capture{};
        // The level targets given beside a picture target; dropped with it.
        std::array<NV_LEVEL_SINK*, 2> previewLevel{};
        std::array<NV_LEVEL_SINK*, 4> captureLevel{};
        NV_FRAME_SINK* program = nullptr;  // the whole output, mode-sized (tests)
        NV_SOUND_SINK* programSound = nullptr;
        NV_FRAME_SINK_PROC observer = nullptr;  // the host's view of the whole output
        void* observerUser = nullptr;
    };

    void OnTick(std::int64_t tick);
    void DeliveryLoop(std::stop_token stop);
    void Deliver(const DeliveryItem& item);
    void DeliverFrame(const FrameJob& job);
    // What the draw of tick `tick` put out for the on-air clip: into the output log, a late picture
    // counted (delivery thread).
    void NoteDrawn(std::int64_t tick, const DrawnPicture& drawn);
    // The capture inputs' pictures and levels of one tick (delivery thread).
    void DeliverCaptures(const Callouts& c, const FrameJob& job);
    void Post(std::optional<DeliveryItem> item, std::optional<FrameJob> job);
    void WaitDeliveryIdle();
    // Swaps a registration under m_calloutMutex and returns once no callout of the old one runs.
    template <class Change>
    void ChangeCallouts(Change&& change);
    ProgramSnapshot SnapshotLocked(std::int64_t tick) const;  // caller holds m_mutex
    bool IsDeliveryThread() const noexcept { return std::this_thread::get_id() == m_deliveryId.load(); }
    std::uint32_t StatusLocked() const;                        // caller holds m_mutex
    // The next deck's clip goes on air (a direct or an armed switch); returns the outgoing clip's
    // source, to be retired once the lock is released. Caller holds m_mutex and has a next clip.
    std::shared_ptr<IFrameSource> PutNextOnAirLocked();
    void RecordOutgoingLocked();  // the on-air clip's last frame into m_switchState; caller holds m_mutex
    // The source of a clip that left a deck, to be closed on the reaper's thread. Call with no lock
    // held: a full reaper leaves it to be closed as this returns.
    void RetireSource(std::shared_ptr<IFrameSource> source);
    int FillFileInformation(const CDeck& deck, MEDIA_FILE_INFORMATION* info) const;
    static std::uint32_t& PictureRef(PictureSettings& settings, PictureField field);
    // Video channel sequence number of capture input `index` (0 .. 3), or nullopt.
    std::optional<std::uint32_t> CaptureInputChannel(std::uint32_t index) const;

    const ChannelConfig m_config;
    std::atomic<bool> m_closed{false};
    // Closes the clips that leave the decks; declared before them and the frame queue, so it goes
    // last and closes whatever they still held.
    CSourceReaper m_reaper;

    // Guarded by m_mutex.
    mutable std::mutex m_mutex;
    CDeck m_onAir;
    CDeck m_next;
    bool m_firstFramePause = false;
    bool m_frozen = false;
    int m_failNextOpen = 0;
    int m_failNextSwitch = 0;
    int m_failStatus = 0;
    std::int32_t m_forcedStatus = -1;
    bool m_blackOnEnd = false;
    std::uint32_t m_playbackEnabled = 0;  // bit n-1 for playback n
    PictureSettings m_outputPicture;
    std::uint32_t m_overlayMode = NV_OVERLAY_MEDIA;
    std::shared_ptr<const BgraImage> m_background;
    std::array<std::uint32_t, 5> m_dveDestination{};
    std::array<std::uint32_t, 5> m_dveSource{};
    std::array<bool, 4> m_ratioAutoAdjust{};
    std::vector<MOSAIC_RECTANGLE> m_mosaic;
    NV_MOSAIC_STATE m_mosaicState{};
    NV_AUDIO_STATE m_audio{};
    std::int32_t m_dvdSubEnable = 0;
    std::array<std::uint32_t, 256> m_inputStatus{};
    std::vector<std::unique_ptr<platform::Event>> m_endEvents;
    NV_SWITCH_STATE m_switchState{};  // the armed switch (SwitchAt), or the last it made
    std::uint32_t m_lastShownMediaId = 0;  // what the last tick put out
    std::int64_t m_lastShownFrame = 0;

    // Used by the clock thread only.
    std::int64_t m_lastSummaryTick = 0;
    std::int64_t m_lateAtLastSummary = 0;
    std::int64_t m_lostAtLastSummary = 0;
    std::int64_t m_soundTicks = 0;  // ticks whose sound went out: the running sample count

    // Guarded by m_calloutMutex.
    std::mutex m_calloutMutex;
    std::condition_variable m_calloutCv;
    Callouts m_callouts;
    bool m_calloutBusy = false;
    std::atomic<int> m_sinkCount{0};

    // Latches a caption frame made of `bytes` bytes at `pixels` (the rest: the frame on air).
    void LatchCaption(const std::uint8_t* pixels, std::size_t bytes);

    // Guarded by m_cgMutex (the buffer itself belongs to the writer between updates). Zero until
    // written, its pages mapped only then.
    ZeroedPages m_cgBuffer;
    std::mutex m_cgMutex;
    std::shared_ptr<BgraImage> m_cgLatched;
    // Frames that went off air, for reuse once no output frame holds them any more (an output frame
    // being composed or queued for delivery keeps its caption): no 8 MB allocation per update.
    std::vector<std::shared_ptr<BgraImage>> m_cgFree;
    std::uint64_t m_cgCount = 0;

    // Guarded by m_queueMutex.
    std::mutex m_queueMutex;
    std::condition_variable_any m_queueCv;
    std::deque<DeliveryItem> m_queue;
    std::deque<FrameJob> m_frames;     // output frames in tick order; the clock never waits for room
    std::vector<std::int64_t> m_lostTicks;  // frames dropped from a full queue, for the delivery thread to log
    bool m_deliveryBusy = false;
    std::int64_t m_droppedFrames = 0;
    std::atomic<std::int64_t> m_lostEncoderFrames{0};

    // Written by the clock (entries) and the delivery thread (the pictures drawn), each under the
    // log's own lock, never under another.
    COutputLog m_outputLog{4096};  // the newest ticks
    std::atomic<std::int64_t> m_latePictures{0};  // frames drawn with another picture: decoding was late

    // Used by the delivery thread only.
    BgraImage m_programImage;
    std::vector<std::int16_t> m_programSound;
    BgraImage m_previewImage;
    BgraImage m_captureImage;
    std::vector<std::int16_t> m_captureSound;  // one tick of a capture input's sound, for its level

    // Capture inputs fed by a looped file: set in Start before the threads run, then read-only (their
    // frame counts too); the clock moves them, the delivery thread draws them.
    std::array<std::shared_ptr<IFrameSource>, 4> m_captureSources;
    std::array<std::int64_t, 4> m_captureLength{};

    // Set in Start before the threads run and closed in Shutdown after they stop; the delivery thread
    // feeds it.
    std::unique_ptr<CProgramEncoder> m_encoder;

    std::atomic<std::thread::id> m_deliveryId{};
    std::unique_ptr<CFrameClock> m_clock;
    std::jthread m_delivery;  // last member: stopped and joined first
};

}  // namespace vexmira
