#pragma once
// The one seam between the card wrapper (CNVCard) and the card library. Each method mirrors one
// card library function of the same name (without the maker prefix) with the same arguments in
// the same order and the same result: 0 for success, another value for an error.
//
// The default implementation (DefaultCardLibrary) calls the card library; tests put a recording
// fake in its place, so argument orders and the wrapper's guards are checked without a card.
// Implementations must accept concurrent calls from several threads: the host's wrapper is used
// by the playout engine's threads, the GUI thread and the caption frame thread at once.
#include "Corestead/card/CardRecords.h"

#include <cstdint>
#include <memory>

namespace playout {

class ICardLibrary {
public:
    // Size of the card list record that SYS_GetCardProperty fills.
    static constexpr std::size_t kCardListBytes = 4064;

    virtual ~ICardLibrary() = default;

    // --- Cards and inputs ---------------------------------------------------------------------
    // Fills `cardList` (kCardListBytes bytes) with the card list.
    virtual int SYS_GetCardProperty(unsigned char* cardList) = 0;
    virtual int SYS_GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel) = 0;
    virtual int SYS_SetVideoInputContrast(unsigned card, unsigned value, unsigned channel) = 0;
    virtual int SYS_GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel) = 0;
    virtual int SYS_SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel) = 0;
    virtual int SYS_GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel) = 0;
    virtual int SYS_SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel) = 0;
    virtual int SYS_GetVideoInputHue(unsigned card, unsigned* value, unsigned channel) = 0;
    virtual int SYS_SetVideoInputHue(unsigned card, unsigned value, unsigned channel) = 0;
    virtual int SYS_RestoreDefault(unsigned card) = 0;
    virtual int SYS_GetVideoMode(unsigned* mode, unsigned card, unsigned channel) = 0;
    virtual int SYS_SetVideoMode(unsigned mode, unsigned card, unsigned channel) = 0;
    virtual int SYS_GetVideoSource(unsigned card, unsigned* source, unsigned channel) = 0;
    virtual int SYS_SetVideoSource(unsigned card, unsigned source, unsigned channel) = 0;
    virtual int SYS_GetAudioSource(unsigned card, unsigned* source, unsigned channel) = 0;
    virtual int SYS_SetAudioSource(unsigned card, unsigned source, unsigned channel) = 0;
    virtual int SYS_GetVideoInputStatus(unsigned card, unsigned* status, unsigned channel) = 0;
    virtual int SYS_GetSyncSource(unsigned* source, unsigned card) = 0;
    virtual int SYS_SetSyncSource(unsigned source, unsigned card) = 0;
    virtual int SYS_SetVideoRelayMode(unsigned a, unsigned b, unsigned c) = 0;
    virtual int SYS_GetVideoRelayMode(unsigned a, unsigned* mode, unsigned c) = 0;
    virtual int SYS_SetAudioRelayMode(unsigned a, unsigned b, unsigned c) = 0;
    virtual int SYS_GetAudioRelayMode(unsigned a, unsigned* mode, unsigned c) = 0;
    virtual int SYS_GetVideoOutput(unsigned a, void* out, unsigned c) = 0;
    virtual int SYS_SetVideoOutput(unsigned a, unsigned b, unsigned c) = 0;
    virtual int SYS_GetAudioOutput(unsigned a, void* out, unsigned c) = 0;
    virtual int SYS_SetAudioOutput(unsigned a, unsigned b, unsigned c) = 0;
    virtual int SYS_GetBoardVersion(std::uint32_t* version, unsigned card) = 0;
    virtual int SYS_GetFpgaVersion(std::uint32_t* version, unsigned card) = 0;
    virtual int SYS_GetDriverVersion(std::uint32_t* version, unsigned card) = 0;
    virtual int SYS_GetSdkVersion(std::uint32_t* version, unsigned card) = 0;
    virtual int SYS_InitialFieldEvent(const wchar_t* name, void** event, unsigned card) = 0;
    virtual int SYS_CloseFieldEvent(void* event, unsigned card) = 0;
    virtual int SYS_GetFieldNumber(unsigned* number, unsigned card) = 0;
    virtual int SYS_GetCardTimeStamp(std::int64_t* stamp, unsigned card) = 0;
    virtual int SYS_GetDirectShowTimer(std::int64_t* time, unsigned card) = 0;

    // --- Program channel and its events ---------------------------------------------------------
    virtual int PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** channel) = 0;
    virtual int PLAY_CloseProgramChannel(void* channel) = 0;
    // Transport-stream output settings of a card.
    virtual int PLAY_GetTsConfig(NV_TS_CONFIG* config, unsigned card) = 0;
    virtual int PLAY_SetTsConfig(const NV_TS_CONFIG* config, unsigned card) = 0;
    virtual int PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* channel) = 0;
    virtual int PLAY_MediaSetEndOfSignalFun(void* channel, MediaEndCallback callback, void* user) = 0;
    virtual int PLAY_SetSourceEventCallback(void* channel, void* callback, void* user) = 0;
    virtual int PLAY_SetDefaultScreenOnMediaEnd(void* channel, long a, long b) = 0;

    // --- Next deck ------------------------------------------------------------------------------
    virtual int PLAY_MediaNextOpen(const wchar_t* path, void* channel) = 0;
    virtual int PLAY_MediaNextOpenEx(const wchar_t* path, void* channel, unsigned* mediaId) = 0;
    virtual int PLAY_MediaNextSeek(std::uint32_t start, std::uint32_t end, void* channel) = 0;
    virtual int PLAY_MediaNextPeek(std::uint32_t* a, std::uint32_t* b, void* channel) = 0;
    virtual int PLAY_MediaNextSetRate(double rate, void* channel) = 0;
    virtual int PLAY_MediaNextGetStatus(unsigned* status, void* channel) = 0;
    virtual int PLAY_MediaNextSetContrast(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaNextSetBrightness(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaNextSetHue(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaNextSetSaturation(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaNextGetContrast(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaNextGetBrightness(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaNextGetHue(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaNextGetSaturation(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaNextSetDvdAudioIndex(unsigned n, void* channel) = 0;
    virtual int PLAY_MediaNextSetDvdSubPictureIndex(unsigned n, void* channel) = 0;
    virtual int PLAY_MediaNextSetDemultiplexerNumber(unsigned n, void* channel) = 0;
    virtual int PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) = 0;

    // --- On-air deck ----------------------------------------------------------------------------
    virtual int PLAY_MediaSwitch(void* channel) = 0;
    // A switch armed for the first frame at or after now + delayMs, its cancellation and its state
    // (Vexmira.h). A library without them says so (NV_ERR_UNSUPPORTED): the caller switches itself.
    virtual int PLAY_MediaSwitchAt(std::uint32_t /*delayMs*/, std::int64_t* /*tick*/, void* /*channel*/)
    {
        return NV_ERR_UNSUPPORTED;
    }
    virtual int PLAY_MediaCancelSwitch(void* /*channel*/) { return NV_ERR_UNSUPPORTED; }
    virtual int PLAY_MediaGetSwitchState(NV_SWITCH_STATE* /*state*/, void* /*channel*/) { return NV_ERR_UNSUPPORTED; }
    virtual int PLAY_MediaPlay(void* channel) = 0;
    virtual int PLAY_MediaPause(void* channel) = 0;
    virtual int PLAY_MediaStop(void* channel) = 0;
    virtual int PLAY_MediaSeek(std::uint32_t start, std::uint32_t end, void* channel) = 0;
    virtual int PLAY_MediaPeek(std::uint32_t* a, std::uint32_t* b, void* channel) = 0;
    virtual int PLAY_MediaEnableFirstFramePause(void* channel) = 0;
    virtual int PLAY_MediaDisableFirstFramePause(void* channel) = 0;
    virtual int PLAY_MediaGetStatus(unsigned* status, void* channel) = 0;
    virtual int PLAY_MediaGetTimeCode(std::uint32_t* timeCode, void* channel) = 0;
    virtual int PLAY_MediaSetRate(double rate, void* channel) = 0;
    virtual int PLAY_MediaGetContrast(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaGetBrightness(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaGetHue(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaGetSaturation(unsigned* value, void* channel) = 0;
    virtual int PLAY_MediaSetDvdAudioIndex(unsigned n, void* channel) = 0;
    virtual int PLAY_MediaSetDvdSubPictureIndex(unsigned n, void* channel) = 0;
    virtual int PLAY_MediaSetDVDSubEnable(int enable, void* channel) = 0;
    virtual int PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) = 0;

    // --- Output picture -------------------------------------------------------------------------
    virtual int PLAY_EnableVideoPlayback(unsigned n, void* channel) = 0;
    virtual int PLAY_DisableVideoPlayback(unsigned n, void* channel) = 0;
    virtual int PLAY_MediaSetContrast(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaSetBrightness(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaSetSaturation(unsigned value, void* channel) = 0;
    virtual int PLAY_MediaSetHue(unsigned value, void* channel) = 0;
    virtual int PLAY_SetBackgroundPicture(std::uint32_t* picture, void* channel) = 0;
    virtual int PLAY_SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) = 0;
    virtual int PLAY_SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) = 0;
    virtual int PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, void* channel, int c) = 0;
    virtual int PLAY_SetVideoOverlayMode(unsigned mode, void* channel) = 0;
    virtual int PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* channel) = 0;
    virtual int PLAY_EnableWindowRatioAutoAdjust(unsigned window, void* channel) = 0;
    virtual int PLAY_DisableWindowRatioAutoAdjust(unsigned window, void* channel) = 0;

    // --- Previews -------------------------------------------------------------------------------
    virtual int PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param) = 0;
    virtual int PLAY_SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param) = 0;
    virtual int PLAY_SetPlaybackPreview_Copy(void* channel, _PREVIDW_PARAM param) = 0;

    // --- Audio ----------------------------------------------------------------------------------
    virtual int PLAY_SetAudioVolumn(unsigned value, void* channel) = 0;
    virtual int PLAY_SetBaseAudioVolumn(unsigned value, void* channel) = 0;
    virtual int PLAY_SetAudioChannel(unsigned value, void* channel) = 0;
    virtual int PLAY_SetAudioPlayBackMode(unsigned value, void* channel) = 0;
    virtual int PLAY_GetAudioVolumn(unsigned* a, unsigned* b, void* channel) = 0;
    virtual int PLAY_EnableAudioVolumnAutoAdjust(void* channel, int level) = 0;
    virtual int PLAY_DisableAudioVolumnAutoAdjust(void* channel) = 0;
    virtual int PLAY_SetCaptureAudioVolumn(void* channel, unsigned a, unsigned b, unsigned c) = 0;
    virtual int PLAY_GetCaptureAudioVolumn(void* channel, unsigned a, unsigned* b, unsigned* c) = 0;

    // --- Caption frame buffer -------------------------------------------------------------------
    virtual int PLAY_CgGetBufferAddress(void** buffer, void* channel) = 0;
    virtual int PLAY_UpdateOneCgFrame(void* buffer, void* channel) = 0;
    // The same update read straight from the caller's memory (`bytes` bytes, during the call only).
    virtual int PLAY_UpdateOneCgFrameFrom(const void* pixels, std::uint32_t bytes, void* channel) = 0;
};

// The card library this program runs on. One shared, stateless instance: every wrapper that is
// not given another library uses it.
std::shared_ptr<ICardLibrary> DefaultCardLibrary();

}  // namespace playout
