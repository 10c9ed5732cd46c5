// The card library this program runs on. Until a card library is linked in, the program runs on
// a card library that reports no card: every call fails, so start-up finds no card and says so.
#include "Corestead/ICardLibrary.h"

namespace playout {
namespace {

// What counts for callers is that it is not 0: CNVCard's mapped calls turn it into -1, while its
// pass-through calls hand the 3 on as it is.
constexpr int kNoCard = 3;  // the card library's "no such card"

// Has no state, reads no argument and writes to no output pointer, so outputs keep whatever the
// caller put there and must not be used after the failure. The override on each function makes the
// compiler refuse a signature that drifts away from ICardLibrary.
class NoCardLibrary final : public ICardLibrary {
public:
    // The buffer is left untouched. CNVCard::GetTotalCardInfo passes a zeroed record, so the card
    // count it stores is 0, and GetCardCnt then answers 0xFFFFFFFF.
    int SYS_GetCardProperty(unsigned char*) override { return kNoCard; }
    // No value is written, and MappedRead in CNVCard keeps the caller's variable as it was and
    // returns -1.
    int SYS_GetVideoInputContrast(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetVideoInputContrast(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetVideoInputBrightness(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetVideoInputBrightness(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetVideoInputSaturation(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetVideoInputSaturation(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetVideoInputHue(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetVideoInputHue(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_RestoreDefault(unsigned) override { return kNoCard; }
    // The mode comes before the card here, whereas the source functions below take the card first.
    // The parameters are plain unsigned numbers, so the compiler does not notice a swap.
    int SYS_GetVideoMode(unsigned*, unsigned, unsigned) override { return kNoCard; }
    int SYS_SetVideoMode(unsigned, unsigned, unsigned) override { return kNoCard; }
    // CNVCard::GetVideoSource answers this failure by setting the caller's source to 0xFFFFFFFF.
    int SYS_GetVideoSource(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetVideoSource(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetAudioSource(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetAudioSource(unsigned, unsigned, unsigned) override { return kNoCard; }
    // CNVCard passes this one through unmapped, so its callers see 3 rather than -1.
    int SYS_GetVideoInputStatus(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_GetSyncSource(unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetSyncSource(unsigned, unsigned) override { return kNoCard; }
    int SYS_SetVideoRelayMode(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetVideoRelayMode(unsigned, unsigned*, unsigned) override { return kNoCard; }
    int SYS_SetAudioRelayMode(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetAudioRelayMode(unsigned, unsigned*, unsigned) override { return kNoCard; }
    // The output is untyped and stays unwritten, so a caller must not read a structure out of it.
    int SYS_GetVideoOutput(unsigned, void*, unsigned) override { return kNoCard; }
    int SYS_SetVideoOutput(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetAudioOutput(unsigned, void*, unsigned) override { return kNoCard; }
    int SYS_SetAudioOutput(unsigned, unsigned, unsigned) override { return kNoCard; }
    int SYS_GetBoardVersion(std::uint32_t*, unsigned) override { return kNoCard; }
    int SYS_GetFpgaVersion(std::uint32_t*, unsigned) override { return kNoCard; }
    int SYS_GetDriverVersion(std::uint32_t*, unsigned) override { return kNoCard; }
    int SYS_GetSdkVersion(std::uint32_t*, unsigned) override { return kNoCard; }
    // No event is created and the handle is not set. A caller has to give the handle a value of
    // its own beforehand and must not wait on it after the failure.
    int SYS_InitialFieldEvent(const wchar_t*, void**, unsigned) override { return kNoCard; }
    int SYS_CloseFieldEvent(void*, unsigned) override { return kNoCard; }
    int SYS_GetFieldNumber(unsigned*, unsigned) override { return kNoCard; }
    int SYS_GetCardTimeStamp(std::int64_t*, unsigned) override { return kNoCard; }
    int SYS_GetDirectShowTimer(std::int64_t*, unsigned) override { return kNoCard; }
    // The channel handle is not written, so one that started as nullptr stays nullptr. CNVCard's
    // search for an idle virtual card does not get this far, because the card list call has
    // already failed.
    int PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO, void**) override { return kNoCard; }
    // Fails as well; no handle can have come from this library, so there is nothing to release.
    int PLAY_CloseProgramChannel(void*) override { return kNoCard; }
    int PLAY_InitialEndOfFilePlaybackEvent(const wchar_t*, void**, void*) override { return kNoCard; }
    // The callback is neither kept nor called, so code that waits for the end of a clip must look
    // at the result here instead of waiting.
    int PLAY_MediaSetEndOfSignalFun(void*, MediaEndCallback, void*) override { return kNoCard; }
    int PLAY_SetSourceEventCallback(void*, void*, void*) override { return kNoCard; }
    int PLAY_SetDefaultScreenOnMediaEnd(void*, long, long) override { return kNoCard; }
    // The file name is not looked at: a file that exists and one that does not give the same code.
    int PLAY_MediaNextOpen(const wchar_t*, void*) override { return kNoCard; }
    int PLAY_MediaNextOpenEx(const wchar_t*, void*, unsigned*) override { return kNoCard; }
    int PLAY_MediaNextSeek(std::uint32_t, std::uint32_t, void*) override { return kNoCard; }
    // Neither position is written, so variables without a starting value would still be undefined.
    int PLAY_MediaNextPeek(std::uint32_t*, std::uint32_t*, void*) override { return kNoCard; }
    int PLAY_MediaNextSetRate(double, void*) override { return kNoCard; }
    int PLAY_MediaNextGetStatus(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaNextSetContrast(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextSetBrightness(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextSetHue(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextSetSaturation(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextGetContrast(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaNextGetBrightness(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaNextGetHue(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaNextGetSaturation(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaNextSetDvdAudioIndex(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextSetDvdSubPictureIndex(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaNextSetDemultiplexerNumber(unsigned, void*) override { return kNoCard; }
    // The structure is left as passed in, so zero it first if its fields are read whatever the
    // result.
    int PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION*, void*) override { return kNoCard; }
    int PLAY_MediaSwitch(void*) override { return kNoCard; }
    // There is no playback state behind these calls: play, pause and stop give the same code in
    // whatever order they come.
    int PLAY_MediaPlay(void*) override { return kNoCard; }
    int PLAY_MediaPause(void*) override { return kNoCard; }
    int PLAY_MediaStop(void*) override { return kNoCard; }
    int PLAY_MediaSeek(std::uint32_t, std::uint32_t, void*) override { return kNoCard; }
    int PLAY_MediaPeek(std::uint32_t*, std::uint32_t*, void*) override { return kNoCard; }
    int PLAY_MediaEnableFirstFramePause(void*) override { return kNoCard; }
    int PLAY_MediaDisableFirstFramePause(void*) override { return kNoCard; }
    // No status is written; the result is the only sign that nothing is playing.
    int PLAY_MediaGetStatus(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaGetTimeCode(std::uint32_t*, void*) override { return kNoCard; }
    int PLAY_MediaSetRate(double, void*) override { return kNoCard; }
    int PLAY_MediaGetContrast(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaGetBrightness(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaGetHue(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaGetSaturation(unsigned*, void*) override { return kNoCard; }
    int PLAY_MediaSetDvdAudioIndex(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetDvdSubPictureIndex(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetDVDSubEnable(int, void*) override { return kNoCard; }
    int PLAY_GetFileInformation(MEDIA_FILE_INFORMATION*, void*) override { return kNoCard; }
    int PLAY_EnableVideoPlayback(unsigned, void*) override { return kNoCard; }
    int PLAY_DisableVideoPlayback(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetContrast(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetBrightness(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetSaturation(unsigned, void*) override { return kNoCard; }
    int PLAY_MediaSetHue(unsigned, void*) override { return kNoCard; }
    int PLAY_SetBackgroundPicture(std::uint32_t*, void*) override { return kNoCard; }
    int PLAY_SetDveDestWindow(unsigned, unsigned, unsigned, unsigned, unsigned, void*) override { return kNoCard; }
    int PLAY_SetDveSourceWindow(unsigned, unsigned, unsigned, unsigned, unsigned, void*) override { return kNoCard; }
    // The rectangles are not read, so even an array that does not match its count goes unnoticed
    // with this library.
    int PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE*, unsigned, unsigned, void*, int) override { return kNoCard; }
    int PLAY_SetVideoOverlayMode(unsigned, void*) override { return kNoCard; }
    // No picture is delivered, and the structure must not be taken for one.
    int PLAY_TakeOutputPicture(_PICTURE_INFO*, void*) override { return kNoCard; }
    int PLAY_EnableWindowRatioAutoAdjust(unsigned, void*) override { return kNoCard; }
    int PLAY_DisableWindowRatioAutoAdjust(unsigned, void*) override { return kNoCard; }
    int PLAY_SetPlaybackPreview(void*, _PREVIDW_PARAM) override { return kNoCard; }
    int PLAY_SetCapturePreview(void*, unsigned, _PREVIDW_PARAM) override { return kNoCard; }
    int PLAY_SetPlaybackPreview_Copy(void*, _PREVIDW_PARAM) override { return kNoCard; }
    int PLAY_SetAudioVolumn(unsigned, void*) override { return kNoCard; }
    int PLAY_SetBaseAudioVolumn(unsigned, void*) override { return kNoCard; }
    int PLAY_SetAudioChannel(unsigned, void*) override { return kNoCard; }
    int PLAY_SetAudioPlayBackMode(unsigned, void*) override { return kNoCard; }
    // Neither number is set, so a level display has to keep its former state or show none.
    int PLAY_GetAudioVolumn(unsigned*, unsigned*, void*) override { return kNoCard; }
    int PLAY_EnableAudioVolumnAutoAdjust(void*, int) override { return kNoCard; }
    int PLAY_DisableAudioVolumnAutoAdjust(void*) override { return kNoCard; }
    int PLAY_SetCaptureAudioVolumn(void*, unsigned, unsigned, unsigned) override { return kNoCard; }
    int PLAY_GetCaptureAudioVolumn(void*, unsigned, unsigned*, unsigned*) override { return kNoCard; }
    // No buffer exists and the address is not written, so drawing must depend on a result of 0.
    int PLAY_CgGetBufferAddress(void**, void*) override { return kNoCard; }
    int PLAY_UpdateOneCgFrame(void*, void*) override { return kNoCard; }
};

}  // namespace

// CNVCard falls back to this library when it is constructed with a null pointer.
std::shared_ptr<ICardLibrary> DefaultCardLibrary()
{
    // Created on the first call, which the language makes sound even when several threads arrive
    // together. One object can serve every caller because it holds no state.
    static const std::shared_ptr<ICardLibrary> library = std::make_shared<NoCardLibrary>();
    // The caller gets its own share, and the static one keeps the library alive until the program
    // ends.
    return library;
}

}  // namespace playout
