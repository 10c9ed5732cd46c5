// The default card library: the software card's C functions behind the wrapper's seam. Each method
// is one call with the same arguments in the same order.
#include "Corestead/card/ICardLibrary.h"

#include "Vexmira/Vexmira.h"

#include <cstddef>
#include <cstring>

namespace playout {
namespace {

// Holds no fields, so one object can serve all callers and nothing is remembered between calls.
// Result codes come back exactly as the library gives them, with no logging, retry or locking
// here. The override keyword makes the compiler reject a method whose signature drifts from the
// seam.
class VexmiraCardLibrary final : public ICardLibrary {
public:
    // The buffer must be readable as well as writable for the full size of VXTOTEL_PROPERTY,
    // because it is copied in before the call and copied out after it.
    int SYS_GetCardProperty(unsigned char* cardList) override
    {
        // The seam hands over bytes; the card library fills a record. Going through a record of our
        // own keeps the call correct for any buffer, and leaves the bytes alone where the library
        // writes nothing.
        if (cardList == nullptr)
            return Norvale_SYS_GetCardProperty(nullptr);
        VXTOTEL_PROPERTY list;
        // The local record starts uninitialised and is later copied back whole. Without this copy,
        // bytes the library leaves untouched would return to the caller as garbage.
        std::memcpy(&list, cardList, sizeof(list));
        const int result = Norvale_SYS_GetCardProperty(&list);
        // Runs whatever the result is, so after a failed call the caller still sees anything the
        // library wrote before it gave up.
        std::memcpy(cardList, &list, sizeof(list));
        return result;
    }
    // The input picture controls come in get and set pairs with the order card, value, channel.
    // Card and channel are both plain unsigned, so swapping them compiles without complaint.
    int SYS_GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel) override
    {
        return Norvale_SYS_GetVideoInputContrast(card, value, channel);
    }
    // The value is not clamped or checked here; a number out of range reaches the library as it
    // is, and the result code is the sole answer the caller gets.
    int SYS_SetVideoInputContrast(unsigned card, unsigned value, unsigned channel) override
    {
        return Norvale_SYS_SetVideoInputContrast(card, value, channel);
    }
    int SYS_GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel) override
    {
        return Norvale_SYS_GetVideoInputBrightness(card, value, channel);
    }
    int SYS_SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel) override
    {
        return Norvale_SYS_SetVideoInputBrightness(card, value, channel);
    }
    int SYS_GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel) override
    {
        return Norvale_SYS_GetVideoInputSaturation(card, value, channel);
    }
    int SYS_SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel) override
    {
        return Norvale_SYS_SetVideoInputSaturation(card, value, channel);
    }
    int SYS_GetVideoInputHue(unsigned card, unsigned* value, unsigned channel) override
    {
        return Norvale_SYS_GetVideoInputHue(card, value, channel);
    }
    int SYS_SetVideoInputHue(unsigned card, unsigned value, unsigned channel) override
    {
        return Norvale_SYS_SetVideoInputHue(card, value, channel);
    }
    // Takes a card and no channel, so a caller cannot narrow the request to one input.
    int SYS_RestoreDefault(unsigned card) override
    {
        return Norvale_SYS_RestoreDefault(card);
    }
    // The mode comes first and the card second, unlike the picture controls above. In the setter
    // all three arguments are unsigned, so using the other order would compile and address the
    // wrong card.
    int SYS_GetVideoMode(unsigned* mode, unsigned card, unsigned channel) override
    {
        return Norvale_SYS_GetVideoMode(mode, card, channel);
    }
    int SYS_SetVideoMode(unsigned mode, unsigned card, unsigned channel) override
    {
        return Norvale_SYS_SetVideoMode(mode, card, channel);
    }
    // Back to card first, with the source in the middle. The audio source pair below follows the
    // same order.
    int SYS_GetVideoSource(unsigned card, unsigned* source, unsigned channel) override
    {
        return Norvale_SYS_GetVideoSource(card, source, channel);
    }
    int SYS_SetVideoSource(unsigned card, unsigned source, unsigned channel) override
    {
        return Norvale_SYS_SetVideoSource(card, source, channel);
    }
    int SYS_GetAudioSource(unsigned card, unsigned* source, unsigned channel) override
    {
        return Norvale_SYS_GetAudioSource(card, source, channel);
    }
    int SYS_SetAudioSource(unsigned card, unsigned source, unsigned channel) override
    {
        return Norvale_SYS_SetAudioSource(card, source, channel);
    }
    // The status word is passed back undecoded, so its meaning has to be worked out by the caller.
    int SYS_GetVideoInputStatus(unsigned card, unsigned* status, unsigned channel) override
    {
        return Norvale_SYS_GetVideoInputStatus(card, status, channel);
    }
    // Sync calls take no channel and put the source before the card, the reverse of the video and
    // audio source calls above.
    int SYS_GetSyncSource(unsigned* source, unsigned card) override
    {
        return Norvale_SYS_GetSyncSource(source, card);
    }
    int SYS_SetSyncSource(unsigned source, unsigned card) override
    {
        return Norvale_SYS_SetSyncSource(source, card);
    }
    // The relay calls keep the library's argument positions. The getters take a pointer in the
    // middle position, where the setters take a plain number.
    int SYS_SetVideoRelayMode(unsigned a, unsigned b, unsigned c) override
    {
        return Norvale_SYS_SetVideoRelayMode(a, b, c);
    }
    int SYS_GetVideoRelayMode(unsigned a, unsigned* mode, unsigned c) override
    {
        return Norvale_SYS_GetVideoRelayMode(a, mode, c);
    }
    int SYS_SetAudioRelayMode(unsigned a, unsigned b, unsigned c) override
    {
        return Norvale_SYS_SetAudioRelayMode(a, b, c);
    }
    int SYS_GetAudioRelayMode(unsigned a, unsigned* mode, unsigned c) override
    {
        return Norvale_SYS_GetAudioRelayMode(a, mode, c);
    }
    // The untyped pointer hides the size and layout of what is written, so the caller must supply
    // storage of the kind the library expects; the compiler cannot check it.
    int SYS_GetVideoOutput(unsigned a, void* out, unsigned c) override
    {
        return Norvale_SYS_GetVideoOutput(a, out, c);
    }
    // The middle argument is a plain number here, while the matching getter takes an untyped
    // pointer in that place.
    int SYS_SetVideoOutput(unsigned a, unsigned b, unsigned c) override
    {
        return Norvale_SYS_SetVideoOutput(a, b, c);
    }
    int SYS_GetAudioOutput(unsigned a, void* out, unsigned c) override
    {
        return Norvale_SYS_GetAudioOutput(a, out, c);
    }
    int SYS_SetAudioOutput(unsigned a, unsigned b, unsigned c) override
    {
        return Norvale_SYS_SetAudioOutput(a, b, c);
    }
    // The version calls write a raw 32-bit number through the first argument and take the card
    // second. No splitting into major and minor parts happens here.
    int SYS_GetBoardVersion(std::uint32_t* version, unsigned card) override
    {
        return Norvale_SYS_GetBoardVersion(version, card);
    }
    int SYS_GetFpgaVersion(std::uint32_t* version, unsigned card) override
    {
        return Norvale_SYS_GetFpgaVersion(version, card);
    }
    int SYS_GetDriverVersion(std::uint32_t* version, unsigned card) override
    {
        return Norvale_SYS_GetDriverVersion(version, card);
    }
    int SYS_GetSdkVersion(std::uint32_t* version, unsigned card) override
    {
        return Norvale_SYS_GetSdkVersion(version, card);
    }
    // The handle comes back through the second argument. This class keeps no copy, so the caller
    // has to hold on to it in order to pass it to SYS_CloseFieldEvent later.
    int SYS_InitialFieldEvent(const wchar_t* name, void** event, unsigned card) override
    {
        return Norvale_SYS_InitialFieldEvent(name, event, card);
    }
    // Takes the handle itself, not its address. A void** converts silently to void*, so passing
    // the same expression that was used to create the event would compile and hand over the wrong
    // pointer.
    int SYS_CloseFieldEvent(void* event, unsigned card) override
    {
        return Norvale_SYS_CloseFieldEvent(event, card);
    }
    int SYS_GetFieldNumber(unsigned* number, unsigned card) override
    {
        return Norvale_SYS_GetFieldNumber(number, card);
    }
    // The time calls write a signed 64-bit number, so the target must be a full 8-byte variable.
    int SYS_GetCardTimeStamp(std::int64_t* stamp, unsigned card) override
    {
        return Norvale_SYS_GetCardTimeStamp(stamp, card);
    }
    int SYS_GetDirectShowTimer(std::int64_t* time, unsigned card) override
    {
        return Norvale_SYS_GetDirectShowTimer(time, card);
    }
    // The info record is passed by value, so the caller's own copy stays unchanged. The new
    // channel handle is written through the second argument and must be kept by the caller, since
    // nothing here stores it.
    int PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** channel) override
    {
        return Norvale_PLAY_OpenProgramChannel(info, channel);
    }
    // Open and closed channels are not tracked here. A handle used after this call would still be
    // forwarded, so the caller must drop it.
    int PLAY_CloseProgramChannel(void* channel) override
    {
        return Norvale_PLAY_CloseProgramChannel(channel);
    }
    // The settings are addressed by card number, not by channel handle as in most of the calls
    // around it. The getter fills the caller's record, and the setter takes it as const.
    int PLAY_GetTsConfig(NV_TS_CONFIG* config, unsigned card) override
    {
        return Norvale_PLAY_GetTsConfig(config, card);
    }
    int PLAY_SetTsConfig(const NV_TS_CONFIG* config, unsigned card) override
    {
        return Norvale_PLAY_SetTsConfig(config, card);
    }
    // Has the same shape as SYS_InitialFieldEvent, with a channel handle in place of the card
    // number: the event handle comes back through the second argument.
    int PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* channel) override
    {
        return Norvale_PLAY_InitialEndOfFilePlaybackEvent(name, event, channel);
    }
    // The function and its user pointer go to the library directly, with no wrapper in between.
    // Whatever the user pointer refers to must stay valid for as long as the library may call
    // back.
    int PLAY_MediaSetEndOfSignalFun(void* channel, MediaEndCallback callback, void* user) override
    {
        return Norvale_PLAY_MediaSetEndOfSignalFun(channel, callback, user);
    }
    // Here the callback is an untyped pointer, so a function with the wrong signature is not
    // caught at compile time as it would be in PLAY_MediaSetEndOfSignalFun.
    int PLAY_SetSourceEventCallback(void* channel, void* callback, void* user) override
    {
        return Norvale_PLAY_SetSourceEventCallback(channel, callback, user);
    }
    // The library takes 32-bit integers, while long is 64 bits wide on some platforms. The casts
    // make the narrowing explicit, and callers must keep both values within the 32-bit range:
    // 4294967297 would arrive as 1.
    int PLAY_SetDefaultScreenOnMediaEnd(void* channel, long a, long b) override
    {
        return Norvale_PLAY_SetDefaultScreenOnMediaEnd(channel, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    }
    // The MediaNext calls take the same kind of channel handle as the Media calls further down,
    // and many of the signatures match. The function name alone separates the two families, so a
    // mix-up compiles.
    int PLAY_MediaNextOpen(const wchar_t* path, void* channel) override
    {
        return Norvale_PLAY_MediaNextOpen(path, channel);
    }
    // Adds an output for the media id, placed after the channel; that makes this an exception to
    // the usual rule of the channel coming last.
    int PLAY_MediaNextOpenEx(const wchar_t* path, void* channel, unsigned* mediaId) override
    {
        return Norvale_PLAY_MediaNextOpenEx(path, channel, mediaId);
    }
    // Start and end have the same type and are not compared here, so a reversed pair is forwarded
    // as given.
    int PLAY_MediaNextSeek(std::uint32_t start, std::uint32_t end, void* channel) override
    {
        return Norvale_PLAY_MediaNextSeek(start, end, channel);
    }
    // Mirrors the argument positions of PLAY_MediaNextSeek, with pointers to be filled in place of
    // numbers.
    int PLAY_MediaNextPeek(std::uint32_t* a, std::uint32_t* b, void* channel) override
    {
        return Norvale_PLAY_MediaNextPeek(a, b, channel);
    }
    // The rate is not limited here, so zero and negative values reach the library too.
    int PLAY_MediaNextSetRate(double rate, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetRate(rate, channel);
    }
    int PLAY_MediaNextGetStatus(unsigned* status, void* channel) override
    {
        return Norvale_PLAY_MediaNextGetStatus(status, channel);
    }
    // Channel based picture controls put the value first and the handle last, whereas the card
    // based ones start with the card.
    int PLAY_MediaNextSetContrast(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetContrast(value, channel);
    }
    int PLAY_MediaNextSetBrightness(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetBrightness(value, channel);
    }
    int PLAY_MediaNextSetHue(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetHue(value, channel);
    }
    int PLAY_MediaNextSetSaturation(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetSaturation(value, channel);
    }
    // These getters mirror the four setters above; the value becomes a pointer that the library
    // writes through.
    int PLAY_MediaNextGetContrast(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaNextGetContrast(value, channel);
    }
    int PLAY_MediaNextGetBrightness(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaNextGetBrightness(value, channel);
    }
    int PLAY_MediaNextGetHue(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaNextGetHue(value, channel);
    }
    int PLAY_MediaNextGetSaturation(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaNextGetSaturation(value, channel);
    }
    // The number goes on without any shift between counting from zero and counting from one, so
    // callers must use the library's own numbering.
    int PLAY_MediaNextSetDvdAudioIndex(unsigned n, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetDvdAudioIndex(n, channel);
    }
    int PLAY_MediaNextSetDvdSubPictureIndex(unsigned n, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetDvdSubPictureIndex(n, channel);
    }
    int PLAY_MediaNextSetDemultiplexerNumber(unsigned n, void* channel) override
    {
        return Norvale_PLAY_MediaNextSetDemultiplexerNumber(n, channel);
    }
    // The record is handed over as it stands: nothing here clears it or fills in a field first.
    int PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) override
    {
        return Norvale_PLAY_GetNextFileInformation(info, channel);
    }
    // No record of a pending switch is kept in this class. A caller that needs to know the state
    // has to ask through PLAY_MediaGetSwitchState.
    int PLAY_MediaSwitch(void* channel) override
    {
        return Norvale_PLAY_MediaSwitch(channel);
    }
    // The delay goes in by value, and a signed 64-bit tick comes back through the pointer.
    int PLAY_MediaSwitchAt(std::uint32_t delayMs, std::int64_t* tick, void* channel) override
    {
        return Norvale_PLAY_MediaSwitchAt(delayMs, tick, channel);
    }
    int PLAY_MediaCancelSwitch(void* channel) override
    {
        return Norvale_PLAY_MediaCancelSwitch(channel);
    }
    int PLAY_MediaGetSwitchState(NV_SWITCH_STATE* state, void* channel) override
    {
        return Norvale_PLAY_MediaGetSwitchState(state, channel);
    }
    // Play, pause and stop are forwarded whatever the channel is doing; any order between them is
    // for the caller to keep.
    int PLAY_MediaPlay(void* channel) override
    {
        return Norvale_PLAY_MediaPlay(channel);
    }
    int PLAY_MediaPause(void* channel) override
    {
        return Norvale_PLAY_MediaPause(channel);
    }
    int PLAY_MediaStop(void* channel) override
    {
        return Norvale_PLAY_MediaStop(channel);
    }
    // Takes the same arguments as PLAY_MediaNextSeek, so check the name when choosing between
    // them.
    int PLAY_MediaSeek(std::uint32_t start, std::uint32_t end, void* channel) override
    {
        return Norvale_PLAY_MediaSeek(start, end, channel);
    }
    int PLAY_MediaPeek(std::uint32_t* a, std::uint32_t* b, void* channel) override
    {
        return Norvale_PLAY_MediaPeek(a, b, channel);
    }
    // On and off are two separate functions here, in contrast to PLAY_MediaSetDVDSubEnable, which
    // takes a flag.
    int PLAY_MediaEnableFirstFramePause(void* channel) override
    {
        return Norvale_PLAY_MediaEnableFirstFramePause(channel);
    }
    int PLAY_MediaDisableFirstFramePause(void* channel) override
    {
        return Norvale_PLAY_MediaDisableFirstFramePause(channel);
    }
    int PLAY_MediaGetStatus(unsigned* status, void* channel) override
    {
        return Norvale_PLAY_MediaGetStatus(status, channel);
    }
    // The time code is returned as the library's raw 32-bit value; no conversion to milliseconds
    // takes place on this path.
    int PLAY_MediaGetTimeCode(std::uint32_t* timeCode, void* channel) override
    {
        return Norvale_PLAY_MediaGetTimeCode(timeCode, channel);
    }
    int PLAY_MediaSetRate(double rate, void* channel) override
    {
        return Norvale_PLAY_MediaSetRate(rate, channel);
    }
    // The matching setters for these four values stand further down, after the calls that turn
    // video playback on and off.
    int PLAY_MediaGetContrast(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaGetContrast(value, channel);
    }
    int PLAY_MediaGetBrightness(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaGetBrightness(value, channel);
    }
    int PLAY_MediaGetHue(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaGetHue(value, channel);
    }
    int PLAY_MediaGetSaturation(unsigned* value, void* channel) override
    {
        return Norvale_PLAY_MediaGetSaturation(value, channel);
    }
    int PLAY_MediaSetDvdAudioIndex(unsigned n, void* channel) override
    {
        return Norvale_PLAY_MediaSetDvdAudioIndex(n, channel);
    }
    int PLAY_MediaSetDvdSubPictureIndex(unsigned n, void* channel) override
    {
        return Norvale_PLAY_MediaSetDvdSubPictureIndex(n, channel);
    }
    // The flag is an int and is not reduced to 0 or 1 before it is passed on.
    int PLAY_MediaSetDVDSubEnable(int enable, void* channel) override
    {
        return Norvale_PLAY_MediaSetDVDSubEnable(enable, channel);
    }
    int PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) override
    {
        return Norvale_PLAY_GetFileInformation(info, channel);
    }
    // The number comes before the channel handle, in this call and in its disabling counterpart.
    int PLAY_EnableVideoPlayback(unsigned n, void* channel) override
    {
        return Norvale_PLAY_EnableVideoPlayback(n, channel);
    }
    int PLAY_DisableVideoPlayback(unsigned n, void* channel) override
    {
        return Norvale_PLAY_DisableVideoPlayback(n, channel);
    }
    int PLAY_MediaSetContrast(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaSetContrast(value, channel);
    }
    int PLAY_MediaSetBrightness(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaSetBrightness(value, channel);
    }
    int PLAY_MediaSetSaturation(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaSetSaturation(value, channel);
    }
    int PLAY_MediaSetHue(unsigned value, void* channel) override
    {
        return Norvale_PLAY_MediaSetHue(value, channel);
    }
    // No size or dimensions travel with the picture pointer, so nothing here can check how much
    // memory it covers.
    int PLAY_SetBackgroundPicture(std::uint32_t* picture, void* channel) override
    {
        return Norvale_PLAY_SetBackgroundPicture(picture, channel);
    }
    // Five numbers of the same type precede the handle. The compiler cannot notice two of them
    // trading places, so keep the order when editing this call or the source window call below.
    int PLAY_SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) override
    {
        return Norvale_PLAY_SetDveDestWindow(a, b, c, d, e, channel);
    }
    int PLAY_SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) override
    {
        return Norvale_PLAY_SetDveSourceWindow(a, b, c, d, e, channel);
    }
    // The channel handle sits before the final argument, not at the end as in the neighbouring
    // calls.
    int PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, void* channel, int c) override
    {
        return Norvale_PLAY_SetMosaicRectangles(rects, a, b, channel, c);
    }
    int PLAY_SetVideoOverlayMode(unsigned mode, void* channel) override
    {
        return Norvale_PLAY_SetVideoOverlayMode(mode, channel);
    }
    int PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* channel) override
    {
        return Norvale_PLAY_TakeOutputPicture(info, channel);
    }
    int PLAY_EnableWindowRatioAutoAdjust(unsigned window, void* channel) override
    {
        return Norvale_PLAY_EnableWindowRatioAutoAdjust(window, channel);
    }
    int PLAY_DisableWindowRatioAutoAdjust(unsigned window, void* channel) override
    {
        return Norvale_PLAY_DisableWindowRatioAutoAdjust(window, channel);
    }
    // The parameter record is passed by value in all three preview calls, so later changes to the
    // caller's copy have no effect on a call already made.
    int PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param) override
    {
        return Norvale_PLAY_SetPlaybackPreview(window, param);
    }
    // The channel is a plain number here, not a handle from PLAY_OpenProgramChannel.
    int PLAY_SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param) override
    {
        return Norvale_PLAY_SetCapturePreview(window, channel, param);
    }
    // The first argument is a channel handle, while PLAY_SetPlaybackPreview takes a window there.
    // Both are void*, so calling the wrong one of the two compiles.
    int PLAY_SetPlaybackPreview_Copy(void* channel, _PREVIDW_PARAM param) override
    {
        return Norvale_PLAY_SetPlaybackPreview_Copy(channel, param);
    }
    // The spelling "Volumn" is shared by the seam and the library. Correcting it in this class
    // alone would break the override.
    int PLAY_SetAudioVolumn(unsigned value, void* channel) override
    {
        return Norvale_PLAY_SetAudioVolumn(value, channel);
    }
    int PLAY_SetBaseAudioVolumn(unsigned value, void* channel) override
    {
        return Norvale_PLAY_SetBaseAudioVolumn(value, channel);
    }
    int PLAY_SetAudioChannel(unsigned value, void* channel) override
    {
        return Norvale_PLAY_SetAudioChannel(value, channel);
    }
    int PLAY_SetAudioPlayBackMode(unsigned value, void* channel) override
    {
        return Norvale_PLAY_SetAudioPlayBackMode(value, channel);
    }
    // Two separate values are written, so both pointers have to be supplied.
    int PLAY_GetAudioVolumn(unsigned* a, unsigned* b, void* channel) override
    {
        return Norvale_PLAY_GetAudioVolumn(a, b, channel);
    }
    // The channel comes first here and the level last, the reverse of the volume setters above.
    int PLAY_EnableAudioVolumnAutoAdjust(void* channel, int level) override
    {
        return Norvale_PLAY_EnableAudioVolumnAutoAdjust(channel, level);
    }
    int PLAY_DisableAudioVolumnAutoAdjust(void* channel) override
    {
        return Norvale_PLAY_DisableAudioVolumnAutoAdjust(channel);
    }
    // The capture volume pair also starts with the channel. In the getter the second argument is
    // still an input, and the last two become outputs.
    int PLAY_SetCaptureAudioVolumn(void* channel, unsigned a, unsigned b, unsigned c) override
    {
        return Norvale_PLAY_SetCaptureAudioVolumn(channel, a, b, c);
    }
    int PLAY_GetCaptureAudioVolumn(void* channel, unsigned a, unsigned* b, unsigned* c) override
    {
        return Norvale_PLAY_GetCaptureAudioVolumn(channel, a, b, c);
    }
    // Yields an address through the first argument. PLAY_UpdateOneCgFrame takes that address
    // itself, and because void** converts to void*, passing the pointer's own address by mistake
    // would compile.
    int PLAY_CgGetBufferAddress(void** buffer, void* channel) override
    {
        return Norvale_PLAY_CgGetBufferAddress(buffer, channel);
    }
    int PLAY_UpdateOneCgFrame(void* buffer, void* channel) override
    {
        return Norvale_PLAY_UpdateOneCgFrame(buffer, channel);
    }
    // Takes the pixels from memory the caller names, as const, together with a byte count that is
    // not checked against anything here.
    int PLAY_UpdateOneCgFrameFrom(const void* pixels, std::uint32_t bytes, void* channel) override
    {
        return Norvale_PLAY_UpdateOneCgFrameFrom(pixels, bytes, channel);
    }
};

// The wrapper reads the card list at these offsets.
static_assert(sizeof(VXTOTEL_PROPERTY) == ICardLibrary::kCardListBytes, "card list record size");
// The seam passes the list as raw bytes, so a changed record layout would make the wrapper read
// wrong fields without any error. These checks turn such a change into a failed build.
static_assert(offsetof(VXTOTEL_PROPERTY, nCardCount) == cardlist::kCountOffset);
static_assert(offsetof(VXTOTEL_PROPERTY, cards) == cardlist::kFirstCardOffset);
// Record sizes matter as much as offsets, because the size is the step from one card to the next:
// card 2 starts two card sizes after the first.
static_assert(sizeof(VXCARD_PROPERTY) == cardlist::kCardSize);
static_assert(offsetof(VXCARD_PROPERTY, nCardType) == cardlist::kCardTypeOffset);
static_assert(offsetof(VXCARD_PROPERTY, nSubType) == cardlist::kCardSubTypeOffset);
static_assert(offsetof(VXCARD_PROPERTY, nChannelCount) == cardlist::kCardChannelCountOffset);
static_assert(offsetof(VXCARD_PROPERTY, nSequence) == cardlist::kCardSequenceOffset);
static_assert(offsetof(VXCARD_PROPERTY, channels) == cardlist::kFirstChannelOffset);
// The channel size is likewise the step between the channels inside one card.
static_assert(sizeof(VXCHANNEL_PROPERTY) == cardlist::kChannelSize);
static_assert(offsetof(VXCHANNEL_PROPERTY, nChannelSequence) == cardlist::kChannelSequenceOffset);
static_assert(offsetof(VXCHANNEL_PROPERTY, nSimilarChannel) == cardlist::kChannelSimilarOffset);
static_assert(offsetof(VXCHANNEL_PROPERTY, nChannelType) == cardlist::kChannelTypeOffset);
static_assert(offsetof(VXCHANNEL_PROPERTY, nChannelDirection) == cardlist::kChannelDirectionOffset);

}  // namespace

// The class is hidden in the unnamed namespace, so other code obtains it through this function as
// an ICardLibrary.
std::shared_ptr<ICardLibrary> DefaultCardLibrary()
{
    // A local static is built once, on first use, even when several threads arrive together. It
    // keeps one reference itself, so the object outlives the pointers callers drop.
    static const std::shared_ptr<ICardLibrary> library = std::make_shared<VexmiraCardLibrary>();
    return library;
}

}  // namespace playout
