#pragma once
// CNVCard: the playout product's wrapper over the card library. The host frame embeds one as its
// `m_card` and hands it the program channel it opens at start-up; the settings pages construct
// their own only to enumerate cards and channels.
//
// Results follow three kinds:
//  - passed through: the card library's code unchanged (0 success, another value an error);
//  - mapped: 0 for success, -1 for any library error; out-values are written only on success;
//  - guarded: operations on the program channel return kNoProgramChannel (4096) without
//    calling the library while no program channel is held.
//
// Threads: the program-channel handle and the two deck flags are atomic, so the engine's worker
// threads, the GUI thread and the caption frame thread may call the program-channel operations at
// once (the card library accepts concurrent calls on one channel). The card list and the channel
// tables are guarded by an internal lock that is never held while calling the card library.
// GetTotalCardInfo and GetAllCh replace them; pointers from InitLstEx stay valid for the life of
// the wrapper but their contents change when GetAllCh is called again.
#include "Corestead/card/CardRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace playout {
class ICardLibrary;
}

// One row of a channel table handed to the settings pages.
struct tagCardChannelInfo {
    int cardNumber;          // the card's sequence number
    wchar_t name[50];        // GetCardTypeName of the card: "<sequence + 1>-<model>"
    int channelSequence;     // the card library's number for the channel
    int similarChannel;      // position among the card's channels of that kind
    int reserved;            // not written; 0 in every table GetAllCh builds
};

// Channel table: the channels of one direction (0 input, 1 output) and type (0 video, 1 audio).
struct tagCardChannelGrpInfo {
    static constexpr int kMaxChannels = 20;
    int count;
    tagCardChannelInfo channels[kMaxChannels];
};

class CNVCard {
public:
    static constexpr int kNoProgramChannel = 4096;  // result of guarded operations without a channel
    static constexpr int kMaxCards = 6;             // cards the card list has room for
    static constexpr int kMaxCardChannels = 9;      // channel records per card
    static constexpr int kVirtualCardType = 16;     // CARD_TYPE_VIRTUAL
    static constexpr int kVideoSourceCount = 11;
    static constexpr int kAudioSourceCount = 7;
    static constexpr int kVideoSourceLists = 16;
    static constexpr int kSourceNameLength = 20;    // characters, terminator included

    // Uses the card library of this program (DefaultCardLibrary). Does not touch the card.
    CNVCard();
    // Uses `library` (tests pass a fake; null falls back to the default library).
    explicit CNVCard(std::shared_ptr<playout::ICardLibrary> library);
    // Does not close the program channel: the playout program closes it at shutdown.
    ~CNVCard();
    CNVCard(const CNVCard&) = delete;
    CNVCard& operator=(const CNVCard&) = delete;

    // The card library this wrapper calls; the host's start-up opens the program channel with it.
    playout::ICardLibrary& GetLibrary() const { return *m_library; }

    // The program channel the guarded operations work on (null: none). The host's start-up stores
    // the handle it opened itself. Setting another handle resets the deck flags, which describe
    // the channel held.
    void SetProgramChannelHandle(void* channel);
    void* GetProgramChannelHandle() const { return m_hProgramChannel.load(); }
    int IsPlaybackEnabled() const { return m_bPlaybackEnabled.load(); }
    int IsMediaStopped() const { return m_bStopped.load(); }

    // ---------------------------------------------------------------------------------------------
    // Card enumeration. Card index i counts from 0 in card list order; j is a channel index within
    // card i. Indexes outside the card list (at most kMaxCards cards of kMaxCardChannels channels)
    // give -1 (0 for the Is* tests, an empty name, no list) and are logged.
    int GetCardProperty(VXTOTEL_PROPERTY& out);  // passed through
    // Reads the card list into the wrapper: the library's error, else 0 for at most six cards,
    // else the count itself (callers treat it as a failure).
    int GetTotalCardInfo();
    int IsHasCard() const { return 1; }
    unsigned GetCardCnt() const;  // the count; 0xFFFFFFFF when it is 0
    int IsVirtualCard(int i) const;
    int GetCardType(int i) const;
    int GetCardSubType(int i) const;
    int GetCardChannalnum(int i) const;
    int GetCardSequenceNum(int i) const;
    int GetChannelSequenceNum(int i, int j) const;
    int GetSimilarChannelNum(int i, int j) const;
    int GetChannalType(int i, int j) const;
    int GetChannalDirection(int i, int j) const;
    int IsQm520(int i) const;
    int IsVx400(int i) const;
    QString GetCardTypeName(int i) const;  // "<sequence + 1>-<model>"
    // The virtual model name of card i by its subtype; 0, or -1 (name untouched) for a bad index.
    int GetVirtualCardTypeNo(int i, QString& name) const;
    // Index of the first virtual card on which a program channel can be opened, or -1. The
    // channel opened to probe is closed again.
    int GetFirstIdleVirtualCard();

    // ---------------------------------------------------------------------------------------------
    // Sources.
    void InitSrc();
    // kind 0 video, 1 audio: the code of the first entry named exactly `name`; -1 for a null
    // name, another kind or no match.
    int SearchSrcDef(int kind, const wchar_t* name) const;
    // The name of the first entry with `code`; null for code -1, another kind or no match.
    const wchar_t* SearchDefSrc(int kind, int code) const;
    // The video sources allowed on card i, or null for a card without a list.
    const QStringList* ListVideoSrc(int i) const;
    // Appends the audio sources allowed on card i with `videoSource`; `out` is not emptied.
    void ListAudioSrc(int i, const QString& videoSource, QStringList& out) const;

    // ---------------------------------------------------------------------------------------------
    // Channel tables of the settings pages.
    // Fills `out` with every channel of that direction and type, at most 20; 0, or -1 for null.
    int GetAllChannel(int direction, int type, tagCardChannelGrpInfo* out) const;
    // Rebuilds the wrapper's table of that direction (0, 1) and type (0, 1); other values change
    // nothing.
    void GetAllCh(int direction, int type);
    // kind 4: input video channels; kind 5: output video channels; other kinds null.
    const tagCardChannelGrpInfo* InitLstEx(int kind) const;
    // A copy of the table of kind 0 input video, 1 input audio, 2 output video, 3 output audio, as
    // the last GetAllCh left it; false (and `out` untouched) for another kind.
    bool GetChannelTable(int kind, tagCardChannelGrpInfo& out) const;

    // ---------------------------------------------------------------------------------------------
    // Inputs and the card as a whole, mapped (0 or -1; the out-value only on success).
    int GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel);
    int SetVideoInputContrast(unsigned card, unsigned value, unsigned channel);
    int GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel);
    int SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel);
    int GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel);
    int SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel);
    int GetVideoInputHue(unsigned card, unsigned* value, unsigned channel);
    int SetVideoInputHue(unsigned card, unsigned value, unsigned channel);
    int RestoreDefault(unsigned card);
    int GetVideoMode(unsigned* mode, unsigned card, unsigned channel);
    int SetVideoMode(unsigned mode, unsigned card, unsigned channel);
    // On an error `source` becomes 0xFFFFFFFF.
    int GetVideoSource(unsigned card, unsigned* source, unsigned channel);
    int GetSyncSource(unsigned* source, unsigned card);
    int SetSyncSource(unsigned source, unsigned card);

    // Input settings that need the program channel (guarded): mapped, except the hue, which is
    // passed through.
    int SetVideoInContrast(unsigned card, unsigned value, unsigned channel);
    int SetVideoInBrightness(unsigned card, unsigned value, unsigned channel);
    int SetVideoInSaturation(unsigned card, unsigned value, unsigned channel);
    int SetVideoInHue(unsigned card, unsigned value, unsigned channel);

    // Passed through without any check.
    int SetVideoSource(unsigned card, unsigned source, unsigned channel);
    int SetAudioSource(unsigned card, unsigned source, unsigned channel);
    int GetVideoInputStatus(unsigned card, unsigned& status, unsigned channel);
    int GetAudioSource(unsigned card, unsigned& source, unsigned channel);
    int SetVideoRelayMode(unsigned a, unsigned b, unsigned c);
    int GetVideoRelayMode(unsigned a, unsigned& mode, unsigned c);
    int SetAudioRelayMode(unsigned a, unsigned b, unsigned c);
    int GetAudioRelayMode(unsigned a, unsigned& mode, unsigned c);
    int GetVideoOutput(unsigned a, void* out, unsigned c);
    int SetVideoOutput(unsigned a, unsigned b, unsigned c);
    int GetAudioOutput(unsigned a, void* out, unsigned c);
    int SetAudioOutput(unsigned a, unsigned b, unsigned c);
    int GetBoardVersion(std::uint32_t& version, unsigned card);
    int GetFpgaVersion(std::uint32_t& version, unsigned card);
    int GetDriverVersion(std::uint32_t& version, unsigned card);
    int GetSdkVersion(std::uint32_t& version, unsigned card);
    int InitialFieldEvent(const wchar_t* name, void*& event, unsigned card);
    int CloseFieldEvent(void* event, unsigned card);
    int GetFieldNumber(unsigned& number, unsigned card);
    int GetCardTimeStamp(std::int64_t& stamp, unsigned card);
    int GetDirectShowTimer(std::int64_t& time, unsigned card);

    // ---------------------------------------------------------------------------------------------
    // Program channel and its events.
    // Not guarded. The wrapper keeps the channel only when the library reports success; `handle`
    // is what the library wrote either way.
    int OpenProgramChannel(MEIDA_PROGRAM_INFO info, void*& handle);
    // Not guarded. When `handle` is the channel the wrapper holds and closing succeeds, the
    // wrapper lets it go, so later operations report kNoProgramChannel instead of using a dead
    // handle.
    int CloseProgramChannel(void* handle);
    int InitialEndOfFilePlaybackEvent(const wchar_t* name, void*& event);
    int SetEndEventCallback(MediaEndCallback callback, void* user);
    int SetSourceEventCallback(void* callback, void* user);
    int SetDefaultScreenOnMediaEnd(long a, long b);

    // Next deck (guarded). Time codes are packed hh:mm:ss:ff, one byte each from the top.
    int MediaNextOpen(const wchar_t* path);
    int MediaNextOpenEx(const wchar_t* path, unsigned& mediaId);
    int MediaNextSeek(std::uint32_t start, std::uint32_t end);
    int MediaNextPeek(std::uint32_t& a, std::uint32_t& b);
    int MediaNextSetRate(double rate);
    int MediaNextGetStatus(unsigned& status);
    int MediaNextSetContrast(unsigned value);
    int MediaNextSetBrightness(unsigned value);
    int MediaNextSetHue(unsigned value);
    int MediaNextSetSaturation(unsigned value);
    int MediaNextGetContrast(unsigned& value);
    int MediaNextGetBrightness(unsigned& value);
    int MediaNextGetHue(unsigned& value);
    int MediaNextGetSaturation(unsigned& value);
    int MediaNextSetDvdAudioIndex(unsigned n);
    int MediaNextSetDvdSubPictureIndex(unsigned n);
    int MediaNextSetDemultiplexerNumber(unsigned n);
    int GetNextFileInformation(MEDIA_FILE_INFORMATION& info);

    // On-air deck (guarded). Switch, play, pause, stop, seek and peek enable video playback once
    // first. A stop while the deck is already stopped returns 0 without a call; switch and play
    // clear the stopped state.
    int MediaSwitch();
    // A switch armed ahead for the first frame at or after now + delayMs (`tick` gets that frame), its
    // cancellation, and what became of it (the last frame of the clip it replaced, for a resume).
    int MediaSwitchAt(std::uint32_t delayMs, std::int64_t& tick);
    int MediaCancelSwitch();
    int MediaGetSwitchState(NV_SWITCH_STATE& state);
    int MediaPlay();
    int MediaPause();
    int MediaStop();
    int MediaSeek(std::uint32_t start, std::uint32_t end);
    int MediaPeek(std::uint32_t& a, std::uint32_t& b);
    int MediaEnableFirstFramePause();
    int MediaDisableFirstFramePause();
    int MediaGetStatus(unsigned& status);
    int MediaGetTimeCode(std::uint32_t& timeCode);
    int MediaSetRate(double rate);
    int MediaGetContrast(unsigned& value);
    int MediaGetBrightness(unsigned& value);
    int MediaGetHue(unsigned& value);
    int MediaGetSaturation(unsigned& value);
    int MediaSetDvdAudioIndex(unsigned n);
    int MediaSetDvdSubPictureIndex(unsigned n);
    int MediaSetDVDSubEnable(int enable);
    int GetFileInformation(MEDIA_FILE_INFORMATION& info);

    // Output picture (guarded).
    // n = 1 is the wrapper's own video playback switch: enabling it again, or disabling it while
    // off, returns 0 without a call. Other values always reach the library.
    int EnableVideoPlayback(unsigned n);
    int DisableVideoPlayback(unsigned n);
    int SetVideoOutContrast(unsigned value);    // mapped
    int SetVideoOutBrightness(unsigned value);  // mapped
    int SetVideoOutSaturation(unsigned value);  // mapped
    int SetVideoOutHue(unsigned value);         // mapped
    int SetBgPic(std::uint32_t* picture);
    int SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e);
    int SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e);
    // The engine clears the mosaic with (null, 0, 0, 0); the caption plug-in sets it with
    // (rects, count, 0, 1).
    int SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, int c);
    int SetVideoOverlayMode(unsigned mode);
    int TakeOutputPicture(_PICTURE_INFO& info);
    // Automatic picture-ratio adjustment of output window `window`; nothing without a channel.
    void SetWindowRatioAutoAdjust(int enable, unsigned window);

    // Previews. The first two need no program channel.
    int SetPlaybackPreview(void* window, _PREVIDW_PARAM param);
    int SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param);
    int SetPlaybackPreview_Copy(_PREVIDW_PARAM param);  // guarded

    // Audio (guarded).
    int SetAudioVolumn(unsigned value);
    int SetBaseAudioVolumn(unsigned value);
    int SetAudioChannel(unsigned value);
    int SetAudioPlayBackMode(unsigned value);
    int GetAudioVolumn(unsigned& a, unsigned& b);
    int EnableAudioVolumnAutoAdjust(int level);
    int DisableAudioVolumnAutoAdjust();
    // Automatic audio level on (level 20) or off; `second` is not used; nothing without a channel.
    void SetVolumnAutoAdjust(int enable, unsigned second);
    int SetCaptureAudioVolumn(unsigned a, unsigned b, unsigned c);
    int GetCaptureAudioVolumn(unsigned a, unsigned& b, unsigned& c);

    // Caption frame buffer (guarded).
    int CgGetBufferAddress(void*& buffer);
    int UpdateOneCgFrame(void* buffer);
    // Hands the card a caption frame read straight from the caller's memory, with no copy into the
    // caption buffer first: `bytes` bytes at `pixels`, read during the call only (the caller keeps
    // them unwritten until it returns).
    int UpdateOneCgFrameFrom(const void* pixels, std::size_t bytes);

private:
    struct SourceDef {
        wchar_t name[kSourceNameLength];
        int code;
    };

    void InitVideoSrc();
    void InitAudioSrc();
    // Enables video playback (1) once per channel before a deck command.
    void EnablePlaybackOnce(void* channel);
    // Card list field access under m_tablesLock; false for an index outside the card list.
    bool ReadCardField(int i, std::size_t offset, int& value) const;
    bool ReadChannelField(int i, int j, std::size_t offset, std::size_t size, int& value) const;
    int CardCountInList() const;  // the usable card count; m_tablesLock held
    QString CardTypeNameLocked(int i) const;
    int VideoSourceListIndex(int i) const;

    std::shared_ptr<playout::ICardLibrary> m_library;

    std::atomic<void*> m_hProgramChannel{nullptr};

    mutable std::mutex m_tablesLock;              // guards m_cardList and m_channelTables
    VXTOTEL_PROPERTY m_cardList{};
    std::array<tagCardChannelGrpInfo, 4> m_channelTables{};  // index direction * 2 + type

    std::array<QStringList, kVideoSourceLists> m_videoSrcLists;  // fixed after construction
    std::array<SourceDef, kVideoSourceCount> m_videoSrc{};
    std::array<SourceDef, kAudioSourceCount> m_audioSrc{};

    std::atomic<int> m_bPlaybackEnabled{0};
    std::atomic<int> m_bStopped{0};
};
