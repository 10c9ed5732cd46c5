// CNVCard: the operations on the program channel (the on-air output): the guard, the once-only
// enabling of video playback, the stopped state, and one card library call each.
#include "Corestead/card/CNVCard.h"

#include "Corestead/card/ICardLibrary.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <limits>

namespace {

// log4cplus keeps one logger per name, so each call returns a handle to the same "playout.card"
// logger; its level and appenders are set in the logging configuration, not here.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.card");
}

// Folds a library result into 0 for success and -1 for everything else: 0 stays 0, while 7 and -3
// both become -1. Callers of the operations that use it cannot see the library's own error code.
// The guard returns before this is reached, so kNoProgramChannel is passed on unfolded.
int Mapped(int result)
{
    return result == 0 ? 0 : -1;
}

}  // namespace

// Every guarded operation reads the handle once, so a channel closed by another thread in between
// is never half-used: the call either reports kNoProgramChannel or goes to the handle it read.
#define CNVCARD_GUARD(ch)                                                                                        \
    void* const ch = m_hProgramChannel.load();                                                                   \
    if (ch == nullptr)                                                                                           \
    return kNoProgramChannel

// -------------------------------------------------------------------------------------------------
// The channel held

void CNVCard::SetProgramChannelHandle(void* channel)
{
    // The exchange stores the new handle and yields the old one in a single atomic step. Setting
    // the handle already held leaves both flags as they are, so playback is not enabled a second
    // time. Any change, including one to nullptr, clears them.
    if (m_hProgramChannel.exchange(channel) != channel) {
        // The flags describe the channel held; a new channel has not had playback enabled.
        m_bPlaybackEnabled.store(0);
        // A new channel counts as not stopped, so the first MediaStop on it goes to the card even
        // if the previous channel had been stopped.
        m_bStopped.store(0);
    }
}

// Called by the on-air deck commands just before their own library call. It returns nothing, so a
// failure here shows up only in the log and never in the result of the deck command.
void CNVCard::EnablePlaybackOnce(void* channel)
{
    // The exchange claims the enabling: of several threads arriving with the flag at 0, one reads
    // 0 and makes the library call, and the others read 1 and go straight on to their deck
    // command.
    if (m_bPlaybackEnabled.exchange(1) != 0)
        return;
    // The deck command goes on whatever this returns, but the flag records only an accepted
    // enable, so a refused one is tried again before the next deck command.
    if (const int result = m_library->PLAY_EnableVideoPlayback(1, channel); result != 0) {
        // With a result of 5, for example, the flag goes 0, 1 and back to 0, one warning is
        // logged, and the next play, switch, pause, stop, seek or peek asks the card again.
        m_bPlaybackEnabled.store(0);
        LOG4CPLUS_WARN(Logger(), "enabling video playback failed with " << result);
    }
}

// -------------------------------------------------------------------------------------------------
// Program channel and its events

int CNVCard::OpenProgramChannel(MEIDA_PROGRAM_INFO info, void*& handle)
{
    // The library writes the new handle straight into the caller's variable, so after a failure
    // that variable may hold a value that must not be used. The handle held by this object is left
    // as it was in that case.
    const int result = m_library->PLAY_OpenProgramChannel(info, &handle);
    if (result != 0) {
        // Keeping whatever the library wrote would let every later operation use a channel that
        // does not exist instead of reporting that none is open.
        LOG4CPLUS_ERROR(Logger(), "opening the program channel on card " << info.nCardNumber << " failed with "
                                                                         << result);
        return result;
    }
    // From here on the guarded operations find this channel. Going through the setter rather than
    // storing the handle directly is what resets the playback and stopped flags for it.
    SetProgramChannelHandle(handle);
    LOG4CPLUS_INFO(Logger(), "program channel opened on card " << info.nCardNumber);
    return result;
}

// Closes the channel the caller names, which need not be the one held. The held handle is dropped
// only after the library reports success, so after a refused close the guarded operations go on
// using it.
int CNVCard::CloseProgramChannel(void* handle)
{
    const int result = m_library->PLAY_CloseProgramChannel(handle);
    if (result == 0 && handle != nullptr) {
        // A failed compare_exchange_strong overwrites its first argument with the value found, so
        // a local copy is used and the caller's handle stays unchanged for the rest of the
        // function.
        void* expected = handle;
        // Clears the held handle only if it is still the one just closed. If A is closed while B
        // is already held, the comparison fails and B keeps its handle and its flags; a plain
        // store of nullptr would cut off the open channel.
        if (m_hProgramChannel.compare_exchange_strong(expected, nullptr)) {
            m_bPlaybackEnabled.store(0);
            m_bStopped.store(0);
            LOG4CPLUS_INFO(Logger(), "program channel closed");
        }
    } else if (result != 0) {
        LOG4CPLUS_WARN(Logger(), "closing the program channel failed with " << result);
    }
    return result;
}

// As with the other operations that return data through a reference, the output is written by the
// library alone. When no channel is open, event keeps its previous value, so callers must check
// the result before using it.
int CNVCard::InitialEndOfFilePlaybackEvent(const wchar_t* name, void*& event)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_InitialEndOfFilePlaybackEvent(name, &event, ch);
}

int CNVCard::SetEndEventCallback(MediaEndCallback callback, void* user)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaSetEndOfSignalFun(ch, callback, user);
}

int CNVCard::SetSourceEventCallback(void* callback, void* user)
{
    CNVCARD_GUARD(ch);
    // The channel, the callback and the user pointer are all void*, so the compiler will not
    // notice if they are swapped. The event calls take the channel first, while most deck calls
    // take it last.
    return m_library->PLAY_SetSourceEventCallback(ch, callback, user);
}

int CNVCard::SetDefaultScreenOnMediaEnd(long a, long b)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetDefaultScreenOnMediaEnd(ch, a, b);
}

// -------------------------------------------------------------------------------------------------
// Next deck

int CNVCard::MediaNextOpen(const wchar_t* path)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextOpen(path, ch);
}

// The channel goes between the path and the id here, unlike in MediaNextOpen, where it comes last.
// mediaId is left untouched when no channel is open.
int CNVCard::MediaNextOpenEx(const wchar_t* path, unsigned& mediaId)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextOpenEx(path, ch, &mediaId);
}

int CNVCard::MediaNextSeek(std::uint32_t start, std::uint32_t end)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSeek(start, end, ch);
}

// Unlike MediaPeek on the on-air deck, this does not enable video playback first. None of the next
// deck operations touch the playback or stopped flags.
int CNVCard::MediaNextPeek(std::uint32_t& a, std::uint32_t& b)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextPeek(&a, &b, ch);
}

int CNVCard::MediaNextSetRate(double rate)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetRate(rate, ch);
}

int CNVCard::MediaNextGetStatus(unsigned& status)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextGetStatus(&status, ch);
}

int CNVCard::MediaNextSetContrast(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetContrast(value, ch);
}

int CNVCard::MediaNextSetBrightness(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetBrightness(value, ch);
}

int CNVCard::MediaNextSetHue(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetHue(value, ch);
}

int CNVCard::MediaNextSetSaturation(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetSaturation(value, ch);
}

int CNVCard::MediaNextGetContrast(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextGetContrast(&value, ch);
}

int CNVCard::MediaNextGetBrightness(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextGetBrightness(&value, ch);
}

int CNVCard::MediaNextGetHue(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextGetHue(&value, ch);
}

int CNVCard::MediaNextGetSaturation(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextGetSaturation(&value, ch);
}

int CNVCard::MediaNextSetDvdAudioIndex(unsigned n)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetDvdAudioIndex(n, ch);
}

int CNVCard::MediaNextSetDvdSubPictureIndex(unsigned n)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetDvdSubPictureIndex(n, ch);
}

int CNVCard::MediaNextSetDemultiplexerNumber(unsigned n)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaNextSetDemultiplexerNumber(n, ch);
}

int CNVCard::GetNextFileInformation(MEDIA_FILE_INFORMATION& info)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_GetNextFileInformation(&info, ch);
}

// -------------------------------------------------------------------------------------------------
// On-air deck

int CNVCard::MediaSwitch()
{
    CNVCARD_GUARD(ch);
    // Cleared before the library call, not after it. Otherwise a MediaStop from another thread,
    // arriving once the switch has gone through but before the clear, would still find 1 and
    // return 0 without stopping anything. If the switch is refused the flag stays 0, which only
    // means that the next stop goes to the card.
    m_bStopped.store(0);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaSwitch(ch);
}

// The stopped flag is cleared when the switch is requested, whatever the delay, so a MediaStop
// issued in the meantime is passed to the card. The library writes tick.
int CNVCard::MediaSwitchAt(std::uint32_t delayMs, std::int64_t& tick)
{
    CNVCARD_GUARD(ch);
    m_bStopped.store(0);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaSwitchAt(delayMs, &tick, ch);
}

// Leaves the stopped flag at 0, where the switch request put it, so a stop after a cancelled
// switch still reaches the card.
int CNVCard::MediaCancelSwitch()
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaCancelSwitch(ch);
}

int CNVCard::MediaGetSwitchState(NV_SWITCH_STATE& state)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetSwitchState(&state, ch);
}

int CNVCard::MediaPlay()
{
    CNVCARD_GUARD(ch);
    m_bStopped.store(0);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaPlay(ch);
}

// Does not change the stopped flag. After play and pause the flag is still 0, so the following
// MediaStop is sent to the card.
int CNVCard::MediaPause()
{
    CNVCARD_GUARD(ch);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaPause(ch);
}

int CNVCard::MediaStop()
{
    CNVCARD_GUARD(ch);
    // Several threads stop the deck on their way (unload, relay switch, backup take-over); only the
    // first stop after play or switch reaches the card.
    if (m_bStopped.exchange(1) != 0)
        return 0;
    // Reached only by the caller that turned the flag from 0 to 1. For play, stop, stop the flag
    // goes 0, 1, 1: the first stop gets here and the second has already returned 0.
    EnablePlaybackOnce(ch);
    const int result = m_library->PLAY_MediaStop(ch);
    if (result != 0) {
        // A stop the card refused has not stopped anything: the next one must reach the card
        // rather than report success.
        m_bStopped.store(0);
        LOG4CPLUS_WARN(Logger(), "stopping the on-air deck failed with " << result);
    }
    return result;
}

// Leaves the stopped flag alone, so seeking on a stopped deck does not make a further MediaStop
// reach the card; only play, a switch, a refused stop or a change of channel does that.
int CNVCard::MediaSeek(std::uint32_t start, std::uint32_t end)
{
    CNVCARD_GUARD(ch);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaSeek(start, end, ch);
}

// Although it only reads values, this enables playback first, as the on-air deck commands do. The
// status and time code queries below do not.
int CNVCard::MediaPeek(std::uint32_t& a, std::uint32_t& b)
{
    CNVCARD_GUARD(ch);
    EnablePlaybackOnce(ch);
    return m_library->PLAY_MediaPeek(&a, &b, ch);
}

int CNVCard::MediaEnableFirstFramePause()
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaEnableFirstFramePause(ch);
}

int CNVCard::MediaDisableFirstFramePause()
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaDisableFirstFramePause(ch);
}

int CNVCard::MediaGetStatus(unsigned& status)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetStatus(&status, ch);
}

int CNVCard::MediaGetTimeCode(std::uint32_t& timeCode)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetTimeCode(&timeCode, ch);
}

int CNVCard::MediaSetRate(double rate)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaSetRate(rate, ch);
}

int CNVCard::MediaGetContrast(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetContrast(&value, ch);
}

int CNVCard::MediaGetBrightness(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetBrightness(&value, ch);
}

int CNVCard::MediaGetHue(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetHue(&value, ch);
}

int CNVCard::MediaGetSaturation(unsigned& value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaGetSaturation(&value, ch);
}

int CNVCard::MediaSetDvdAudioIndex(unsigned n)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaSetDvdAudioIndex(n, ch);
}

int CNVCard::MediaSetDvdSubPictureIndex(unsigned n)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaSetDvdSubPictureIndex(n, ch);
}

int CNVCard::MediaSetDVDSubEnable(int enable)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_MediaSetDVDSubEnable(enable, ch);
}

int CNVCard::GetFileInformation(MEDIA_FILE_INFORMATION& info)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_GetFileInformation(&info, ch);
}

// -------------------------------------------------------------------------------------------------
// Output picture

int CNVCard::EnableVideoPlayback(unsigned n)
{
    CNVCARD_GUARD(ch);
    // The flag stands for the value 1 alone, the same value EnablePlaybackOnce passes. Other
    // values go directly to the library and neither read nor change the flag.
    if (n != 1)
        return m_library->PLAY_EnableVideoPlayback(n, ch);
    // Shares its flag with EnablePlaybackOnce: once a deck command has enabled playback, an
    // explicit request returns 0 without a library call, and the reverse holds too.
    if (m_bPlaybackEnabled.exchange(1) != 0)
        return 0;
    const int result = m_library->PLAY_EnableVideoPlayback(n, ch);
    if (result != 0)
        m_bPlaybackEnabled.store(0);  // not enabled: the next request must reach the card
    return result;
}

int CNVCard::DisableVideoPlayback(unsigned n)
{
    CNVCARD_GUARD(ch);
    if (n != 1)
        return m_library->PLAY_DisableVideoPlayback(n, ch);
    // If playback was not recorded as enabled, there is nothing to undo and 0 is returned without
    // a library call. After a successful disable the flag is 0, so the next deck command that
    // calls EnablePlaybackOnce turns playback on again.
    if (m_bPlaybackEnabled.exchange(0) == 0)
        return 0;
    const int result = m_library->PLAY_DisableVideoPlayback(n, ch);
    if (result != 0)
        m_bPlaybackEnabled.store(1);  // still enabled as far as the card is concerned
    return result;
}

// The four output picture setters go to the library's on-air deck calls but report only 0 or -1
// through Mapped, whereas the matching getters, such as MediaGetContrast, return the library's
// result unchanged.
int CNVCard::SetVideoOutContrast(unsigned value)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->PLAY_MediaSetContrast(value, ch));
}

int CNVCard::SetVideoOutBrightness(unsigned value)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->PLAY_MediaSetBrightness(value, ch));
}

int CNVCard::SetVideoOutSaturation(unsigned value)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->PLAY_MediaSetSaturation(value, ch));
}

int CNVCard::SetVideoOutHue(unsigned value)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->PLAY_MediaSetHue(value, ch));
}

int CNVCard::SetBgPic(std::uint32_t* picture)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetBackgroundPicture(picture, ch);
}

int CNVCard::SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetDveDestWindow(a, b, c, d, e, ch);
}

int CNVCard::SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetDveSourceWindow(a, b, c, d, e, ch);
}

// The channel is the fourth library argument, ahead of c, so the order differs from this method's
// own parameter list.
int CNVCard::SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, int c)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetMosaicRectangles(rects, a, b, ch, c);
}

int CNVCard::SetVideoOverlayMode(unsigned mode)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetVideoOverlayMode(mode, ch);
}

int CNVCard::TakeOutputPicture(_PICTURE_INFO& info)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_TakeOutputPicture(&info, ch);
}

// Returns void, so it cannot use the guard macro, which returns a code. Without an open channel it
// does nothing, and the library's result is dropped in both branches.
void CNVCard::SetWindowRatioAutoAdjust(int enable, unsigned window)
{
    void* const ch = m_hProgramChannel.load();
    if (ch == nullptr)
        return;
    if (enable)
        m_library->PLAY_EnableWindowRatioAutoAdjust(window, ch);
    else
        m_library->PLAY_DisableWindowRatioAutoAdjust(window, ch);
}

// -------------------------------------------------------------------------------------------------
// Previews

int CNVCard::SetPlaybackPreview(void* window, _PREVIDW_PARAM param)
{
    // This preview and the capture preview take no program channel, so they are not guarded and
    // work while none is open. Only SetPlaybackPreview_Copy needs the channel.
    return m_library->PLAY_SetPlaybackPreview(window, param);
}

int CNVCard::SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param)
{
    return m_library->PLAY_SetCapturePreview(window, channel, param);
}

int CNVCard::SetPlaybackPreview_Copy(_PREVIDW_PARAM param)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetPlaybackPreview_Copy(ch, param);
}

// -------------------------------------------------------------------------------------------------
// Audio

int CNVCard::SetAudioVolumn(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetAudioVolumn(value, ch);
}

int CNVCard::SetBaseAudioVolumn(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetBaseAudioVolumn(value, ch);
}

int CNVCard::SetAudioChannel(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetAudioChannel(value, ch);
}

int CNVCard::SetAudioPlayBackMode(unsigned value)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetAudioPlayBackMode(value, ch);
}

int CNVCard::GetAudioVolumn(unsigned& a, unsigned& b)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_GetAudioVolumn(&a, &b, ch);
}

// Passes the caller's level through and returns the library's result, unlike SetVolumnAutoAdjust,
// which uses a fixed level and returns nothing.
int CNVCard::EnableAudioVolumnAutoAdjust(int level)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_EnableAudioVolumnAutoAdjust(ch, level);
}

int CNVCard::DisableAudioVolumnAutoAdjust()
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_DisableAudioVolumnAutoAdjust(ch);
}

// Any nonzero enable turns the adjustment on at the fixed level; 0 turns it off. The second
// argument is accepted but has no effect. With no return value, the caller cannot tell whether a
// channel was open or the card accepted the change.
void CNVCard::SetVolumnAutoAdjust(int enable, unsigned /*second*/)
{
    void* const ch = m_hProgramChannel.load();
    if (ch == nullptr)
        return;
    constexpr int kAutoLevel = 20;  // the level the settings' "automatic audio level" stands for
    if (enable)
        m_library->PLAY_EnableAudioVolumnAutoAdjust(ch, kAutoLevel);
    else
        m_library->PLAY_DisableAudioVolumnAutoAdjust(ch);
}

int CNVCard::SetCaptureAudioVolumn(unsigned a, unsigned b, unsigned c)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_SetCaptureAudioVolumn(ch, a, b, c);
}

int CNVCard::GetCaptureAudioVolumn(unsigned a, unsigned& b, unsigned& c)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_GetCaptureAudioVolumn(ch, a, &b, &c);
}

// -------------------------------------------------------------------------------------------------
// Caption frame buffer

int CNVCard::CgGetBufferAddress(void*& buffer)
{
    CNVCARD_GUARD(ch);
    return m_library->PLAY_CgGetBufferAddress(&buffer, ch);
}

int CNVCard::UpdateOneCgFrame(void* buffer)
{
    CNVCARD_GUARD(ch);
    // Both arguments are void*, so swapping the buffer and the channel would still compile.
    return m_library->PLAY_UpdateOneCgFrame(buffer, ch);
}

// The library takes a 32-bit byte count, so larger sizes are capped rather than cast directly.
// With a 64-bit size_t, 4294967312 bytes become 4294967295; a bare cast would wrap round to 16 and
// pass on almost none of the frame.
int CNVCard::UpdateOneCgFrameFrom(const void* pixels, std::size_t bytes)
{
    CNVCARD_GUARD(ch);
    // Fewer bytes than the caller has are always safe to read: the card never reads past them.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
    return m_library->PLAY_UpdateOneCgFrameFrom(pixels, count, ch);
}

// -------------------------------------------------------------------------------------------------
// Input settings that need the program channel. The channel only has to be open; the settings
// themselves go to the input named by card and channel.

int CNVCard::SetVideoInContrast(unsigned card, unsigned value, unsigned channel)
{
    CNVCARD_GUARD(ch);
    // The handle read by the guard is not passed on; only the card and channel numbers select the
    // input. All three numbers are unsigned and the value sits between the other two, so a wrong
    // order would compile unnoticed.
    return Mapped(m_library->SYS_SetVideoInputContrast(card, value, channel));
}

int CNVCard::SetVideoInBrightness(unsigned card, unsigned value, unsigned channel)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->SYS_SetVideoInputBrightness(card, value, channel));
}

int CNVCard::SetVideoInSaturation(unsigned card, unsigned value, unsigned channel)
{
    CNVCARD_GUARD(ch);
    return Mapped(m_library->SYS_SetVideoInputSaturation(card, value, channel));
}

int CNVCard::SetVideoInHue(unsigned card, unsigned value, unsigned channel)
{
    CNVCARD_GUARD(ch);
    return m_library->SYS_SetVideoInputHue(card, value, channel);
}

#undef CNVCARD_GUARD
