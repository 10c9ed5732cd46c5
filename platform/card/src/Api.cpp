// The card library's C entry points: each resolves its card or channel, runs the call, records it for
// the tests, and turns any exception into NV_ERR_INTERNAL (nothing may cross a C interface).
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include "CardSystem.h"
#include "output/ProgramChannel.h"
#include "WideText.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <initializer_list>
#include <string>

using vexmira::AudioField;
using vexmira::CCardSystem;
using vexmira::ChannelKind;
using vexmira::CProgramChannel;
using vexmira::DeckIndexField;
using vexmira::PictureField;

namespace {

// Looks the logger up by name at each use; log4cplus hands back the same logger for the same name.
// With no logger object at namespace scope, a call that arrives during static initialisation
// cannot meet one that is not built yet.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

// The one card system behind the entry points. It is called inside Guard bodies only, so whatever
// Instance() throws becomes a return code as well. Keep it that way: a call placed before the
// Guard would let the exception out through the C interface.
CCardSystem& Sys()
{
    return CCardSystem::Instance();
}

// Reduces a pointer argument to given or null for the recorded argument list. Addresses differ
// from run to run, so a test could not compare them with fixed numbers. Function pointers do not
// convert to const void*, so an entry point that takes one writes the test out itself.
std::int64_t P(const void* pointer)
{
    return pointer ? 1 : 0;
}

// Runs body and passes its code through unchanged. The wrappers below build on it, once for the
// call itself and, where the call is recorded, a second time for the recording. The function name
// is used for the log line only.
template <class Body>
int Guard(const char* function, Body&& body) noexcept
{
    // The handler for std::exception comes first because it can log what(); catch (...) has to be
    // the last handler and takes whatever is thrown that is not derived from it.
    try {
        return body();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(Logger(), function << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), function << " failed");
    }
    // Reached only from the two handlers, since a body that completes has already returned. The
    // caller gets the same code for any exception, so the log line is the place to find what
    // happened.
    return NV_ERR_INTERNAL;
}

// Wrapper for calls that name no program channel. The list holds the arguments in the order of the
// public signature, widened to 64 bits: a uint32_t of 0xFFFFFFFF is recorded as 4294967295, not as
// -1. The text is a view, so the string behind it must live until this returns.
template <class Body>
int System(const char* function, std::initializer_list<std::int64_t> args, Body&& body, std::string_view text = {}) noexcept
{
    // The call runs first because its result is part of the record. A call that another thread
    // completes while this body is still running can therefore stand before this one in the list.
    const int rc = Guard(function, [&] { return body(Sys()); });
    // A Guard of its own, with its result dropped: if recording throws, for instance for lack of
    // memory, the failure is logged and the caller still gets the code of the call that was really
    // made.
    Guard(function, [&] {
        Sys().Recorder().Record(function, nullptr, args, rc, text);
        return 0;
    });
    return rc;
}

// Wrapper for calls on a program channel. The handle is passed separately and becomes the record's
// hChannel, so args must not list it again. The body runs only when the handle resolves, and can
// use its CProgramChannel reference without a check.
template <class Body>
int Channel(const char* function, void* ch, std::initializer_list<std::int64_t> args, Body&& body,
            std::string_view text = {}) noexcept
{
    // The lookup result stays in a local for as long as the body runs, and the body works through
    // it. The lookup comes before the checks inside a body, so a bad handle together with a bad
    // argument gives NV_ERR_INVALID_HANDLE.
    const int rc = Guard(function, [&] {
        const auto channel = Sys().FindChannel(ch);
        return channel ? body(*channel) : NV_ERR_INVALID_HANDLE;
    });
    // Calls with an unknown handle are recorded too, with the handle as given and
    // NV_ERR_INVALID_HANDLE as result, so a test can see that a layer above used a handle the card
    // does not know.
    Guard(function, [&] {
        Sys().Recorder().Record(function, ch, args, rc, text);
        return 0;
    });
    return rc;
}

// A preview call names its channel by a handle or a window; see Vexmira.h.
template <class Body>
int Preview(const char* function, void* window, std::initializer_list<std::int64_t> args, Body&& body) noexcept
{
    // The only difference from Channel is the lookup: PreviewChannel also accepts a window, where
    // FindChannel would be asked for a handle only.
    const int rc = Guard(function, [&] {
        const auto channel = Sys().PreviewChannel(window);
        return channel ? body(*channel) : NV_ERR_INVALID_HANDLE;
    });
    // The record keeps the value the caller passed, not the handle of the channel it resolved to.
    // A test that looks up a preview call by hChannel has to search for the window when the call
    // was made with one.
    Guard(function, [&] {
        Sys().Recorder().Record(function, window, args, rc);
        return 0;
    });
    return rc;
}

// Resolves and guards like Channel but records nothing. Test hooks use it so that the recorded
// calls hold what the code under test did, without the hooks the test itself called in between.
template <class Body>
int TestChannel(const char* function, void* ch, Body&& body) noexcept
{
    return Guard(function, [&] {
        const auto channel = Sys().FindChannel(ch);
        return channel ? body(*channel) : NV_ERR_INVALID_HANDLE;
    });
}

// Gives a list to a C caller's array. With more items than room the oldest are left out and the
// order is kept: 10 items and a capacity of 4 give skip 6, items 6 to 9 are copied and *count is
// 4.
template <class T>
int CopyOut(const std::vector<T>& items, T* out, uint32_t capacity, uint32_t* count)
{
    // A null array is accepted with capacity 0. Nothing is copied then and *count becomes 0, not
    // the number of items waiting, so such a call cannot be used to ask how large the array should
    // be.
    if (!count || (!out && capacity > 0))
        return NV_ERR_INVALID_PARAM;
    // The comparison comes before the subtraction because both are unsigned: 3 items with a
    // capacity of 8 would otherwise wrap round to a huge skip instead of 0.
    const std::size_t skip = items.size() > capacity ? items.size() - capacity : 0;  // keep the newest
    std::copy(items.begin() + static_cast<std::ptrdiff_t>(skip), items.end(), out);
    *count = static_cast<uint32_t>(items.size() - skip);
    // *count is the number of items written, which may be less than capacity; array elements past
    // it are left as the caller had them.
    return NV_OK;
}

}  // namespace

extern "C" {

// ---- Norvale_SYS_ ------------------------------------------------------------------------------------

int Norvale_SYS_GetCardProperty(VXTOTEL_PROPERTY* property)
{
    // The pattern of the calls below: the recorded list follows the public argument order, while
    // the body hands the values on in the order the CCardSystem method takes. The null check on an
    // output pointer is not made here; the pointer goes through as given.
    return System("Norvale_SYS_GetCardProperty", {P(property)}, [&](CCardSystem& s) { return s.GetCardProperty(property); });
}

// Defines a getter and a setter for one picture control of an input. Name is pasted into the
// function names and, as text, into the recorded name, where neighbouring literals join: Hue gives
// "Norvale_SYS_GetVideoInputHue". The result is a literal with static lifetime, as
// NV_RECORDED_CALL.pszFunction needs.
#define NV_INPUT_PICTURE(Name, Field)                                                                                \
    int Norvale_SYS_GetVideoInput##Name(uint32_t card, uint32_t* value, uint32_t channel)                            \
    {                                                                                                                \
        return System("Norvale_SYS_GetVideoInput" #Name, {card, P(value), channel},                                  \
                      [&](CCardSystem& s) { return s.GetInputPicture(card, channel, PictureField::Field, value); }); \
    }                                                                                                                \
    int Norvale_SYS_SetVideoInput##Name(uint32_t card, uint32_t value, uint32_t channel)                             \
    {                                                                                                                \
        return System("Norvale_SYS_SetVideoInput" #Name, {card, value, channel},                                     \
                      [&](CCardSystem& s) { return s.SetInputPicture(card, channel, PictureField::Field, value); }); \
    }
// Each line defines two exported functions, so a search for a full name such as
// Norvale_SYS_SetVideoInputContrast finds no definition in this source; search for the macro
// instead.
NV_INPUT_PICTURE(Contrast, Contrast)
NV_INPUT_PICTURE(Brightness, Brightness)
NV_INPUT_PICTURE(Saturation, Saturation)
NV_INPUT_PICTURE(Hue, Hue)
#undef NV_INPUT_PICTURE

int Norvale_SYS_RestoreDefault(uint32_t card)
{
    return System("Norvale_SYS_RestoreDefault", {card}, [&](CCardSystem& s) { return s.RestoreDefault(card); });
}

// Here the value comes first and the card second, whereas the source calls below start with the
// card. The values are plain 32-bit integers, so a swapped pair compiles without a word; compare
// with the declaration when changing one.
int Norvale_SYS_GetVideoMode(uint32_t* mode, uint32_t card, uint32_t channel)
{
    return System("Norvale_SYS_GetVideoMode", {P(mode), card, channel},
                  [&](CCardSystem& s) { return s.GetVideoMode(mode, card, channel); });
}

int Norvale_SYS_SetVideoMode(uint32_t mode, uint32_t card, uint32_t channel)
{
    return System("Norvale_SYS_SetVideoMode", {mode, card, channel},
                  [&](CCardSystem& s) { return s.SetVideoMode(mode, card, channel); });
}

int Norvale_SYS_GetVideoSource(uint32_t card, uint32_t* source, uint32_t channel)
{
    return System("Norvale_SYS_GetVideoSource", {card, P(source), channel},
                  [&](CCardSystem& s) { return s.GetSource(ChannelKind::Video, card, channel, source); });
}

// The public order is card, source, channel, but SetSource takes card, channel, source. The record
// keeps the public order: source 2 on card 0, channel 1 is recorded as 0, 2, 1.
int Norvale_SYS_SetVideoSource(uint32_t card, uint32_t source, uint32_t channel)
{
    return System("Norvale_SYS_SetVideoSource", {card, source, channel},
                  [&](CCardSystem& s) { return s.SetSource(ChannelKind::Video, card, channel, source); });
}

// Video and audio share GetSource and SetSource and are told apart by ChannelKind alone. The
// recorded name is a separate literal, so a copied function needs both changed.
int Norvale_SYS_GetAudioSource(uint32_t card, uint32_t* source, uint32_t channel)
{
    return System("Norvale_SYS_GetAudioSource", {card, P(source), channel},
                  [&](CCardSystem& s) { return s.GetSource(ChannelKind::Audio, card, channel, source); });
}

int Norvale_SYS_SetAudioSource(uint32_t card, uint32_t source, uint32_t channel)
{
    return System("Norvale_SYS_SetAudioSource", {card, source, channel},
                  [&](CCardSystem& s) { return s.SetSource(ChannelKind::Audio, card, channel, source); });
}

// Reads the state that VexmiraTest_SetInputStatus sets for a test. The status itself is not in the
// record, just whether a pointer for it was given.
int Norvale_SYS_GetVideoInputStatus(uint32_t card, uint32_t* status, uint32_t channel)
{
    return System("Norvale_SYS_GetVideoInputStatus", {card, P(status), channel},
                  [&](CCardSystem& s) { return s.GetInputStatus(card, channel, status); });
}

int Norvale_SYS_GetSyncSource(uint32_t* source, uint32_t card)
{
    return System("Norvale_SYS_GetSyncSource", {P(source), card}, [&](CCardSystem& s) { return s.GetSyncSource(card, source); });
}

int Norvale_SYS_SetSyncSource(uint32_t source, uint32_t card)
{
    return System("Norvale_SYS_SetSyncSource", {source, card}, [&](CCardSystem& s) { return s.SetSyncSource(card, source); });
}

// The relay calls pass card, relay, mode inward although mode comes before relay in the public
// signature; the getters and setters for both kinds do the same.
int Norvale_SYS_SetVideoRelayMode(uint32_t card, uint32_t mode, uint32_t relay)
{
    return System("Norvale_SYS_SetVideoRelayMode", {card, mode, relay},
                  [&](CCardSystem& s) { return s.SetRelay(ChannelKind::Video, card, relay, mode); });
}

int Norvale_SYS_GetVideoRelayMode(uint32_t card, uint32_t* mode, uint32_t relay)
{
    return System("Norvale_SYS_GetVideoRelayMode", {card, P(mode), relay},
                  [&](CCardSystem& s) { return s.GetRelay(ChannelKind::Video, card, relay, mode); });
}

int Norvale_SYS_SetAudioRelayMode(uint32_t card, uint32_t mode, uint32_t relay)
{
    return System("Norvale_SYS_SetAudioRelayMode", {card, mode, relay},
                  [&](CCardSystem& s) { return s.SetRelay(ChannelKind::Audio, card, relay, mode); });
}

int Norvale_SYS_GetAudioRelayMode(uint32_t card, uint32_t* mode, uint32_t relay)
{
    return System("Norvale_SYS_GetAudioRelayMode", {card, P(mode), relay},
                  [&](CCardSystem& s) { return s.GetRelay(ChannelKind::Audio, card, relay, mode); });
}

// The interface declares value as void*, and it is treated as a uint32_t here. The caller must
// pass the address of a properly aligned 32-bit variable; a pointer to a smaller one would be
// written past its end.
int Norvale_SYS_GetVideoOutput(uint32_t card, void* value, uint32_t channel)
{
    return System("Norvale_SYS_GetVideoOutput", {card, P(value), channel},
                  [&](CCardSystem& s) { return s.GetOutput(ChannelKind::Video, card, channel, static_cast<uint32_t*>(value)); });
}

int Norvale_SYS_SetVideoOutput(uint32_t card, uint32_t value, uint32_t channel)
{
    return System("Norvale_SYS_SetVideoOutput", {card, value, channel},
                  [&](CCardSystem& s) { return s.SetOutput(ChannelKind::Video, card, channel, value); });
}

int Norvale_SYS_GetAudioOutput(uint32_t card, void* value, uint32_t channel)
{
    return System("Norvale_SYS_GetAudioOutput", {card, P(value), channel},
                  [&](CCardSystem& s) { return s.GetOutput(ChannelKind::Audio, card, channel, static_cast<uint32_t*>(value)); });
}

int Norvale_SYS_SetAudioOutput(uint32_t card, uint32_t value, uint32_t channel)
{
    return System("Norvale_SYS_SetAudioOutput", {card, value, channel},
                  [&](CCardSystem& s) { return s.SetOutput(ChannelKind::Audio, card, channel, value); });
}

// Defines one version getter. Name forms the function name and the recorded text, Kind picks the
// CCardSystem::VersionKind enumerator; they are separate arguments, so an exported name can differ
// from the enumerator it reads.
#define NV_VERSION(Name, Kind)                                                                          \
    int Norvale_SYS_Get##Name##Version(uint32_t* version, uint32_t card)                                \
    {                                                                                                   \
        return System("Norvale_SYS_Get" #Name "Version", {P(version), card},                            \
                      [&](CCardSystem& s) { return s.GetVersion(CCardSystem::VersionKind::Kind, card, version); }); \
    }
NV_VERSION(Board, Board)
NV_VERSION(Fpga, Fpga)
NV_VERSION(Driver, Driver)
NV_VERSION(Sdk, Sdk)
#undef NV_VERSION

int Norvale_SYS_InitialFieldEvent(const wchar_t* name, void** event, uint32_t card)
{
    // The name goes into the record only; CreateFieldEvent is given the card and the place for the
    // event. A name that cannot be converted is recorded as empty text and the call still goes
    // ahead. The string is a local because the wrapper keeps a view of it.
    const std::string text = vexmira::WideToUtf8(name).value_or(std::string());
    return System("Norvale_SYS_InitialFieldEvent", {P(name), P(event), card},
                  [&](CCardSystem& s) { return s.CreateFieldEvent(card, event); }, text);
}

int Norvale_SYS_CloseFieldEvent(void* event, uint32_t card)
{
    // The event is recorded as given or null, so the record does not show which of several events
    // was closed.
    return System("Norvale_SYS_CloseFieldEvent", {P(event), card}, [&](CCardSystem& s) { return s.CloseFieldEvent(card, event); });
}

int Norvale_SYS_GetFieldNumber(uint32_t* number, uint32_t card)
{
    return System("Norvale_SYS_GetFieldNumber", {P(number), card}, [&](CCardSystem& s) { return s.GetFieldNumber(card, number); });
}

int Norvale_SYS_GetCardTimeStamp(int64_t* stamp, uint32_t card)
{
    return System("Norvale_SYS_GetCardTimeStamp", {P(stamp), card}, [&](CCardSystem& s) { return s.GetTimeStamp(card, stamp); });
}

// Answers from the same GetTimeStamp as Norvale_SYS_GetCardTimeStamp, so the two calls share one
// time base and their values can be compared. Only the recorded name tells them apart.
int Norvale_SYS_GetDirectShowTimer(int64_t* time, uint32_t card)
{
    return System("Norvale_SYS_GetDirectShowTimer", {P(time), card}, [&](CCardSystem& s) { return s.GetTimeStamp(card, time); });
}

// ---- Norvale_PLAY_: channel and events -----------------------------------------------------------------

int Norvale_PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** handle)
{
    // The six values fill NV_RECORDED_CALL.nArgs, which has room for six, so the handle pointer is
    // not among them. There is no channel before the call, so hChannel is null in this record; a
    // test learns the new handle from the call itself or from later records.
    return System("Norvale_PLAY_OpenProgramChannel",
                  {info.nVideoMode, info.nVideoChannel, info.nAudioChannel, info.nCardNumber, P(info.pCapture[0]),
                   P(info.pCapture[1])},
                  [&](CCardSystem& s) { return s.OpenChannel(info, handle); });
}

int Norvale_PLAY_CloseProgramChannel(void* handle)
{
    // Does not use the Channel wrapper: the card system is given the handle and does the lookup
    // itself, so no lookup result is held here while the channel is being closed.
    const int rc = Guard("Norvale_PLAY_CloseProgramChannel", [&] { return Sys().CloseChannel(handle); });
    // Recorded under the handle just closed, with no arguments, so the close stands at the end of
    // that channel's calls in the list. Closing an unknown handle is recorded in the same way with
    // its error code.
    Guard("Norvale_PLAY_CloseProgramChannel", [&] {
        Sys().Recorder().Record("Norvale_PLAY_CloseProgramChannel", handle, {}, rc);
        return 0;
    });
    return rc;
}

// The transport stream settings belong to a card, not to an open channel, so this pair goes
// through System although its names start with Norvale_PLAY_.
int Norvale_PLAY_GetTsConfig(NV_TS_CONFIG* config, uint32_t card)
{
    return System("Norvale_PLAY_GetTsConfig", {P(config), card}, [&](CCardSystem& s) { return s.GetTsConfig(card, config); });
}

int Norvale_PLAY_SetTsConfig(const NV_TS_CONFIG* config, uint32_t card)
{
    return System("Norvale_PLAY_SetTsConfig", {P(config), card}, [&](CCardSystem& s) { return s.SetTsConfig(card, config); });
}

int Norvale_PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* ch)
{
    // As with the field event, the name is kept for the record and is not passed on to
    // CreateEndOfFileEvent.
    const std::string text = vexmira::WideToUtf8(name).value_or(std::string());
    return Channel("Norvale_PLAY_InitialEndOfFilePlaybackEvent", ch, {P(name), P(event)},
                   [&](CProgramChannel& c) { return c.CreateEndOfFileEvent(event); }, text);
}

int Norvale_PLAY_MediaSetEndOfSignalFun(void* ch, MediaEndCallback callback, void* user)
{
    // The callback is tested by hand because P takes an object pointer and a function pointer does
    // not convert to one.
    return Channel("Norvale_PLAY_MediaSetEndOfSignalFun", ch, {callback ? 1 : 0, P(user)},
                   [&](CProgramChannel& c) { return c.SetEndCallback(callback, user); });
}

int Norvale_PLAY_SetSourceEventCallback(void* ch, void* callback, void* user)
{
    // The interface takes this callback as void*, so the compiler cannot check its signature. The
    // caller must pass a function of exactly the SourceEventCallback type; calling any other
    // through the converted pointer is undefined behaviour.
    return Channel("Norvale_PLAY_SetSourceEventCallback", ch, {P(callback), P(user)}, [&](CProgramChannel& c) {
        return c.SetSourceCallback(reinterpret_cast<SourceEventCallback>(callback), user);
    });
}

int Norvale_PLAY_SetDefaultScreenOnMediaEnd(void* ch, int32_t a, int32_t b)
{
    return Channel("Norvale_PLAY_SetDefaultScreenOnMediaEnd", ch, {a, b},
                   [&](CProgramChannel& c) { return c.SetDefaultScreenOnEnd(a, b); });
}

// ---- next deck -----------------------------------------------------------------------------------------

static int OpenNext(const char* function, const wchar_t* path, void* ch, uint32_t* mediaId)
{
    // Shared by both open calls. The path is converted once, for the open and for the record. When
    // conversion fails, the text is empty but the first argument is still 1, which separates a
    // path that could not be used from a null one.
    const auto utf8 = vexmira::WideToUtf8(path);
    return Channel(function, ch, {P(path), P(mediaId)}, [&](CProgramChannel& c) {
        // Checked inside the body, after the handle lookup. NextOpen is not called for such a
        // path, so a failure armed with VexmiraTest_FailNextOpen is not used up and waits for the
        // next open that gets through. The cast gives both returns of the lambda the same type,
        // which its deduced return type requires.
        if (!utf8 || utf8->empty())
            return static_cast<int>(NV_ERR_INVALID_PARAM);
        return c.NextOpen(std::filesystem::path(*utf8), mediaId);
    }, utf8.value_or(std::string()));
}

int Norvale_PLAY_MediaNextOpen(const wchar_t* path, void* ch)
{
    // Passes a null mediaId, which OpenNext accepts: a caller of this form does not learn the id.
    // The record therefore has two arguments, the second 0, although this function takes a single
    // one besides the handle.
    return OpenNext("Norvale_PLAY_MediaNextOpen", path, ch, nullptr);
}

int Norvale_PLAY_MediaNextOpenEx(const wchar_t* path, void* ch, uint32_t* mediaId)
{
    // Unlike the plain form, this one insists on a place for the id, and checks it before the
    // handle: a null mediaId with an unknown handle gives NV_ERR_INVALID_PARAM. The deck is left
    // alone and an armed open failure stays armed.
    if (!mediaId) {
        // The refusal is recorded here because OpenNext, which would do it, is not reached. This
        // record has no text, so the path of such a call cannot be read back.
        Guard("Norvale_PLAY_MediaNextOpenEx", [&] {
            Sys().Recorder().Record("Norvale_PLAY_MediaNextOpenEx", ch, {P(path), 0}, NV_ERR_INVALID_PARAM);
            return 0;
        });
        return NV_ERR_INVALID_PARAM;
    }
    return OpenNext("Norvale_PLAY_MediaNextOpenEx", path, ch, mediaId);
}

int Norvale_PLAY_MediaNextSeek(uint32_t start, uint32_t end, void* ch)
{
    // Acts on the deck prepared for the next switch; Norvale_PLAY_MediaSeek has the same arguments
    // but acts on the clip on air.
    return Channel("Norvale_PLAY_MediaNextSeek", ch, {start, end}, [&](CProgramChannel& c) { return c.NextSeek(start, end); });
}

int Norvale_PLAY_MediaNextPeek(uint32_t* start, uint32_t* end, void* ch)
{
    // The record tells which of the two pointers were given, not the positions written through
    // them.
    return Channel("Norvale_PLAY_MediaNextPeek", ch, {P(start), P(end)}, [&](CProgramChannel& c) { return c.NextPeek(start, end); });
}

int Norvale_PLAY_MediaNextSetRate(double rate, void* ch)
{
    // The record holds integers, so the rate is written in thousandths with the rest cut off: 1.25
    // becomes 1250 and 0.0004 becomes 0. The deck itself gets the full double.
    return Channel("Norvale_PLAY_MediaNextSetRate", ch, {static_cast<int64_t>(rate * 1000)},
                   [&](CProgramChannel& c) { return c.NextSetRate(rate); });
}

int Norvale_PLAY_MediaNextGetStatus(uint32_t* status, void* ch)
{
    return Channel("Norvale_PLAY_MediaNextGetStatus", ch, {P(status)}, [&](CProgramChannel& c) { return c.NextGetStatus(status); });
}

// Picture controls of the next deck. One argument does three jobs here: function name, recorded
// text and PictureField enumerator, so a new control must be spelled the same in all three.
#define NV_NEXT_PICTURE(Name)                                                                                  \
    int Norvale_PLAY_MediaNextSet##Name(uint32_t value, void* ch)                                              \
    {                                                                                                          \
        return Channel("Norvale_PLAY_MediaNextSet" #Name, ch, {value},                                         \
                       [&](CProgramChannel& c) { return c.NextSetPicture(PictureField::Name, value); });       \
    }                                                                                                          \
    int Norvale_PLAY_MediaNextGet##Name(uint32_t* value, void* ch)                                             \
    {                                                                                                          \
        return Channel("Norvale_PLAY_MediaNextGet" #Name, ch, {P(value)},                                      \
                       [&](CProgramChannel& c) { return c.NextGetPicture(PictureField::Name, value); });       \
    }
NV_NEXT_PICTURE(Contrast)
NV_NEXT_PICTURE(Brightness)
NV_NEXT_PICTURE(Hue)
NV_NEXT_PICTURE(Saturation)
#undef NV_NEXT_PICTURE

int Norvale_PLAY_MediaNextSetDvdAudioIndex(uint32_t index, void* ch)
{
    // The three index setters share NextSetIndex; the DeckIndexField value decides which index of
    // the next deck is meant.
    return Channel("Norvale_PLAY_MediaNextSetDvdAudioIndex", ch, {index},
                   [&](CProgramChannel& c) { return c.NextSetIndex(DeckIndexField::DvdAudio, index); });
}

int Norvale_PLAY_MediaNextSetDvdSubPictureIndex(uint32_t index, void* ch)
{
    return Channel("Norvale_PLAY_MediaNextSetDvdSubPictureIndex", ch, {index},
                   [&](CProgramChannel& c) { return c.NextSetIndex(DeckIndexField::DvdSubPicture, index); });
}

int Norvale_PLAY_MediaNextSetDemultiplexerNumber(uint32_t number, void* ch)
{
    return Channel("Norvale_PLAY_MediaNextSetDemultiplexerNumber", ch, {number},
                   [&](CProgramChannel& c) { return c.NextSetIndex(DeckIndexField::Demultiplexer, number); });
}

int Norvale_PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* ch)
{
    return Channel("Norvale_PLAY_GetNextFileInformation", ch, {P(info)},
                   [&](CProgramChannel& c) { return c.NextFileInformation(info); });
}

// ---- on-air deck ---------------------------------------------------------------------------------------

int Norvale_PLAY_MediaSwitch(void* ch)
{
    // The switch at once; Norvale_PLAY_MediaSwitchAt below is the form with a delay. The record
    // has no arguments, so nResult and its place in the sequence are what a test can check.
    return Channel("Norvale_PLAY_MediaSwitch", ch, {}, [&](CProgramChannel& c) { return c.Switch(); });
}

int Norvale_PLAY_MediaSwitchAt(uint32_t delayMs, int64_t* tick, void* ch)
{
    // The delay is recorded as asked for. The tick chosen for the switch is given back to the
    // caller through tick and does not appear in the record.
    return Channel("Norvale_PLAY_MediaSwitchAt", ch, {delayMs, P(tick)},
                   [&](CProgramChannel& c) { return c.SwitchAt(delayMs, tick); });
}

int Norvale_PLAY_MediaCancelSwitch(void* ch)
{
    return Channel("Norvale_PLAY_MediaCancelSwitch", ch, {}, [&](CProgramChannel& c) { return c.CancelSwitch(); });
}

int Norvale_PLAY_MediaGetSwitchState(NV_SWITCH_STATE* state, void* ch)
{
    return Channel("Norvale_PLAY_MediaGetSwitchState", ch, {P(state)},
                   [&](CProgramChannel& c) { return c.GetSwitchState(state); });
}

int Norvale_PLAY_MediaPlay(void* ch)
{
    return Channel("Norvale_PLAY_MediaPlay", ch, {}, [&](CProgramChannel& c) { return c.Play(); });
}

int Norvale_PLAY_MediaPause(void* ch)
{
    return Channel("Norvale_PLAY_MediaPause", ch, {}, [&](CProgramChannel& c) { return c.Pause(); });
}

int Norvale_PLAY_MediaStop(void* ch)
{
    return Channel("Norvale_PLAY_MediaStop", ch, {}, [&](CProgramChannel& c) { return c.Stop(); });
}

int Norvale_PLAY_MediaSeek(uint32_t start, uint32_t end, void* ch)
{
    return Channel("Norvale_PLAY_MediaSeek", ch, {start, end}, [&](CProgramChannel& c) { return c.Seek(start, end); });
}

int Norvale_PLAY_MediaPeek(uint32_t* position, uint32_t* end, void* ch)
{
    return Channel("Norvale_PLAY_MediaPeek", ch, {P(position), P(end)}, [&](CProgramChannel& c) { return c.Peek(position, end); });
}

int Norvale_PLAY_MediaEnableFirstFramePause(void* ch)
{
    // Enable and disable meet in one setter with a flag and are recorded without arguments, so a
    // test has to tell them apart by function name.
    return Channel("Norvale_PLAY_MediaEnableFirstFramePause", ch, {}, [&](CProgramChannel& c) { return c.SetFirstFramePause(true); });
}

int Norvale_PLAY_MediaDisableFirstFramePause(void* ch)
{
    return Channel("Norvale_PLAY_MediaDisableFirstFramePause", ch, {}, [&](CProgramChannel& c) { return c.SetFirstFramePause(false); });
}

int Norvale_PLAY_MediaGetStatus(uint32_t* status, void* ch)
{
    // Recorded like the other calls, although playout code may ask often. The list keeps the most
    // recent 4096: at 25 polls a second and nothing else, 4096 / 25 means that older calls are
    // gone after about 164 seconds. Tests should read or clear the list in time.
    return Channel("Norvale_PLAY_MediaGetStatus", ch, {P(status)}, [&](CProgramChannel& c) { return c.GetStatus(status); });
}

int Norvale_PLAY_MediaGetTimeCode(uint32_t* timeCode, void* ch)
{
    return Channel("Norvale_PLAY_MediaGetTimeCode", ch, {P(timeCode)}, [&](CProgramChannel& c) { return c.GetTimeCode(timeCode); });
}

int Norvale_PLAY_MediaSetRate(double rate, void* ch)
{
    // Thousandths in the record, as for the next deck; a negative rate is cut toward zero as well,
    // so -0.5 becomes -500.
    return Channel("Norvale_PLAY_MediaSetRate", ch, {static_cast<int64_t>(rate * 1000)},
                   [&](CProgramChannel& c) { return c.SetRate(rate); });
}

// Picture controls of the output, not of a deck. VexmiraTest.h has an enum of the same name; this
// macro takes arguments, so it expands only where a parenthesis follows, and it is removed again
// right after its uses.
#define NV_OUTPUT_PICTURE(Name)                                                                                \
    int Norvale_PLAY_MediaGet##Name(uint32_t* value, void* ch)                                                 \
    {                                                                                                          \
        return Channel("Norvale_PLAY_MediaGet" #Name, ch, {P(value)},                                          \
                       [&](CProgramChannel& c) { return c.GetOutputPicture(PictureField::Name, value); });     \
    }                                                                                                          \
    int Norvale_PLAY_MediaSet##Name(uint32_t value, void* ch)                                                  \
    {                                                                                                          \
        return Channel("Norvale_PLAY_MediaSet" #Name, ch, {value},                                             \
                       [&](CProgramChannel& c) { return c.SetOutputPicture(PictureField::Name, value); });     \
    }
NV_OUTPUT_PICTURE(Contrast)
NV_OUTPUT_PICTURE(Brightness)
NV_OUTPUT_PICTURE(Hue)
NV_OUTPUT_PICTURE(Saturation)
#undef NV_OUTPUT_PICTURE

int Norvale_PLAY_MediaSetDvdAudioIndex(uint32_t index, void* ch)
{
    // The on-air counterpart of Norvale_PLAY_MediaNextSetDvdAudioIndex, with the same
    // DeckIndexField but through SetOnAirIndex. The demultiplexer number has a setter for the next
    // deck only.
    return Channel("Norvale_PLAY_MediaSetDvdAudioIndex", ch, {index},
                   [&](CProgramChannel& c) { return c.SetOnAirIndex(DeckIndexField::DvdAudio, index); });
}

int Norvale_PLAY_MediaSetDvdSubPictureIndex(uint32_t index, void* ch)
{
    return Channel("Norvale_PLAY_MediaSetDvdSubPictureIndex", ch, {index},
                   [&](CProgramChannel& c) { return c.SetOnAirIndex(DeckIndexField::DvdSubPicture, index); });
}

int Norvale_PLAY_MediaSetDVDSubEnable(int enable, void* ch)
{
    return Channel("Norvale_PLAY_MediaSetDVDSubEnable", ch, {enable}, [&](CProgramChannel& c) { return c.SetDvdSubEnable(enable); });
}

int Norvale_PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* ch)
{
    return Channel("Norvale_PLAY_GetFileInformation", ch, {P(info)}, [&](CProgramChannel& c) { return c.FileInformation(info); });
}

// ---- output picture ------------------------------------------------------------------------------------

int Norvale_PLAY_EnableVideoPlayback(uint32_t n, void* ch)
{
    // The number is passed on unchecked; enable and disable differ in the flag alone.
    return Channel("Norvale_PLAY_EnableVideoPlayback", ch, {n}, [&](CProgramChannel& c) { return c.SetPlayback(n, true); });
}

int Norvale_PLAY_DisableVideoPlayback(uint32_t n, void* ch)
{
    return Channel("Norvale_PLAY_DisableVideoPlayback", ch, {n}, [&](CProgramChannel& c) { return c.SetPlayback(n, false); });
}

int Norvale_PLAY_SetBackgroundPicture(uint32_t* picture, void* ch)
{
    return Channel("Norvale_PLAY_SetBackgroundPicture", ch, {P(picture)},
                   [&](CProgramChannel& c) { return c.SetBackgroundPicture(picture); });
}

int Norvale_PLAY_SetDveDestWindow(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, void* ch)
{
    // The lambda's parameter is called channel because c is already one of the window values.
    // Named c, it would hide that value and the list inside the body would no longer hold the five
    // numbers. The flag true selects the destination window, false the source window.
    return Channel("Norvale_PLAY_SetDveDestWindow", ch, {a, b, c, d, e},
                   [&](CProgramChannel& channel) { return channel.SetDveWindow(true, {a, b, c, d, e}); });
}

int Norvale_PLAY_SetDveSourceWindow(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, void* ch)
{
    return Channel("Norvale_PLAY_SetDveSourceWindow", ch, {a, b, c, d, e},
                   [&](CProgramChannel& channel) { return channel.SetDveWindow(false, {a, b, c, d, e}); });
}

int Norvale_PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, uint32_t count, uint32_t b, void* ch, int32_t c)
{
    // The handle stands between b and c in the public signature and is left out of the list, so c
    // is the fourth recorded value. It is signed and keeps its sign: -1 is recorded as -1.
    // VexmiraTest_GetMosaic reads back b as nB and c as nC.
    return Channel("Norvale_PLAY_SetMosaicRectangles", ch, {P(rects), count, b, c},
                   [&](CProgramChannel& channel) { return channel.SetMosaic(rects, count, b, c); });
}

int Norvale_PLAY_SetVideoOverlayMode(uint32_t mode, void* ch)
{
    return Channel("Norvale_PLAY_SetVideoOverlayMode", ch, {mode}, [&](CProgramChannel& c) { return c.SetOverlayMode(mode); });
}

int Norvale_PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* ch)
{
    return Channel("Norvale_PLAY_TakeOutputPicture", ch, {P(info)}, [&](CProgramChannel& c) { return c.TakeOutputPicture(info); });
}

int Norvale_PLAY_EnableWindowRatioAutoAdjust(uint32_t window, void* ch)
{
    // The window is recorded as a number, not as given or null: here it is an integer argument,
    // unlike the window pointers of the preview calls.
    return Channel("Norvale_PLAY_EnableWindowRatioAutoAdjust", ch, {window},
                   [&](CProgramChannel& c) { return c.SetRatioAutoAdjust(window, true); });
}

int Norvale_PLAY_DisableWindowRatioAutoAdjust(uint32_t window, void* ch)
{
    return Channel("Norvale_PLAY_DisableWindowRatioAutoAdjust", ch, {window},
                   [&](CProgramChannel& c) { return c.SetRatioAutoAdjust(window, false); });
}

// ---- previews ------------------------------------------------------------------------------------------

int Norvale_PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param)
{
    // Index 0 is the first of the two playback previews this library sets;
    // Norvale_PLAY_SetPlaybackPreview_Copy uses index 1, so setting one does not address the
    // other. The parameter structure is passed by value and its two windows are recorded as given
    // or null.
    return Preview("Norvale_PLAY_SetPlaybackPreview", window, {P(param.hWnd), P(param.hAudioWnd)},
                   [&](CProgramChannel& c) { return c.SetPlaybackPreview(0, param); });
}

int Norvale_PLAY_SetCapturePreview(void* window, uint32_t channel, _PREVIDW_PARAM param)
{
    return Preview("Norvale_PLAY_SetCapturePreview", window, {channel, P(param.hWnd), P(param.hAudioWnd)},
                   [&](CProgramChannel& c) { return c.SetCapturePreview(channel, param); });
}

int Norvale_PLAY_SetPlaybackPreview_Copy(void* ch, _PREVIDW_PARAM param)
{
    // Goes through Channel, not Preview: this call needs a real channel handle and does not accept
    // a window in its place.
    return Channel("Norvale_PLAY_SetPlaybackPreview_Copy", ch, {P(param.hWnd), P(param.hAudioWnd)},
                   [&](CProgramChannel& c) { return c.SetPlaybackPreview(1, param); });
}

// ---- audio ---------------------------------------------------------------------------------------------

int Norvale_PLAY_SetAudioVolumn(uint32_t value, void* ch)
{
    // The four audio setters share SetAudio and differ in the AudioField they name. The recorded
    // value is the one asked for, even when the channel refuses it; nResult tells which happened.
    return Channel("Norvale_PLAY_SetAudioVolumn", ch, {value}, [&](CProgramChannel& c) { return c.SetAudio(AudioField::Volume, value); });
}

int Norvale_PLAY_SetBaseAudioVolumn(uint32_t value, void* ch)
{
    return Channel("Norvale_PLAY_SetBaseAudioVolumn", ch, {value},
                   [&](CProgramChannel& c) { return c.SetAudio(AudioField::BaseVolume, value); });
}

int Norvale_PLAY_SetAudioChannel(uint32_t value, void* ch)
{
    return Channel("Norvale_PLAY_SetAudioChannel", ch, {value}, [&](CProgramChannel& c) { return c.SetAudio(AudioField::Channel, value); });
}

int Norvale_PLAY_SetAudioPlayBackMode(uint32_t value, void* ch)
{
    return Channel("Norvale_PLAY_SetAudioPlayBackMode", ch, {value},
                   [&](CProgramChannel& c) { return c.SetAudio(AudioField::PlaybackMode, value); });
}

int Norvale_PLAY_GetAudioVolumn(uint32_t* volume, uint32_t* baseVolume, void* ch)
{
    // Both volumes are asked for in one call, so the two come from the same visit to the channel.
    return Channel("Norvale_PLAY_GetAudioVolumn", ch, {P(volume), P(baseVolume)},
                   [&](CProgramChannel& c) { return c.GetAudioVolume(volume, baseVolume); });
}

int Norvale_PLAY_EnableAudioVolumnAutoAdjust(void* ch, int32_t level)
{
    return Channel("Norvale_PLAY_EnableAudioVolumnAutoAdjust", ch, {level},
                   [&](CProgramChannel& c) { return c.SetAutoAdjust(true, level); });
}

int Norvale_PLAY_DisableAudioVolumnAutoAdjust(void* ch)
{
    // The level passed along with false is a plain 0, as this call has none of its own. The record
    // has no arguments either, while the enabling call records its level.
    return Channel("Norvale_PLAY_DisableAudioVolumnAutoAdjust", ch, {}, [&](CProgramChannel& c) { return c.SetAutoAdjust(false, 0); });
}

int Norvale_PLAY_SetCaptureAudioVolumn(void* ch, uint32_t a, uint32_t b, uint32_t c)
{
    // The parameter is named channel for the same reason as in the DVE calls: c is one of the
    // values to pass on.
    return Channel("Norvale_PLAY_SetCaptureAudioVolumn", ch, {a, b, c},
                   [&](CProgramChannel& channel) { return channel.SetCaptureVolume(a, b, c); });
}

int Norvale_PLAY_GetCaptureAudioVolumn(void* ch, uint32_t a, uint32_t* b, uint32_t* c)
{
    return Channel("Norvale_PLAY_GetCaptureAudioVolumn", ch, {a, P(b), P(c)},
                   [&](CProgramChannel& channel) { return channel.GetCaptureVolume(a, b, c); });
}

// ---- caption buffer ------------------------------------------------------------------------------------

int Norvale_PLAY_CgGetBufferAddress(void** buffer, void* ch)
{
    // The address handed out is not recorded, so a test cannot tell from the list whether a later
    // Norvale_PLAY_UpdateOneCgFrame was given the same buffer.
    return Channel("Norvale_PLAY_CgGetBufferAddress", ch, {P(buffer)}, [&](CProgramChannel& c) { return c.CgGetBufferAddress(buffer); });
}

int Norvale_PLAY_UpdateOneCgFrame(void* buffer, void* ch)
{
    return Channel("Norvale_PLAY_UpdateOneCgFrame", ch, {P(buffer)}, [&](CProgramChannel& c) { return c.CgUpdateFrame(buffer); });
}

int Norvale_PLAY_UpdateOneCgFrameFrom(const void* pixels, uint32_t bytes, void* ch)
{
    // Takes the caller's own pixels with their size, where the call above takes a buffer address
    // alone. The size is in the record, the pixels are not; VexmiraTest_GetCaptionFrame is the way
    // to look at the picture.
    return Channel("Norvale_PLAY_UpdateOneCgFrameFrom", ch, {P(pixels), std::int64_t(bytes)},
                   [&](CProgramChannel& c) { return c.CgUpdateFrameFrom(pixels, bytes); });
}

// ---- test hooks ----------------------------------------------------------------------------------------

int VexmiraTest_SetClockMode(int mode)
{
    // Works on the card system, so there is no handle to resolve and a plain Guard is enough. The
    // same goes for the other hooks below that take no channel.
    return Guard("VexmiraTest_SetClockMode", [&] { return Sys().SetClockMode(mode); });
}

int VexmiraTest_SetClipDecoding(int on)
{
    return Guard("VexmiraTest_SetClipDecoding", [&] { return Sys().SetClipDecoding(on); });
}

int VexmiraTest_AdvanceFrames(void* ch, uint32_t frames)
{
    return TestChannel("VexmiraTest_AdvanceFrames", ch, [&](CProgramChannel& c) { return c.Advance(frames); });
}

int VexmiraTest_SetSteppedTime(void* ch, int64_t nowNs)
{
    return TestChannel("VexmiraTest_SetSteppedTime", ch, [&](CProgramChannel& c) { return c.SetSteppedTime(nowNs); });
}

int VexmiraTest_GetClockStats(void* ch, NV_CLOCK_STATS* stats)
{
    return TestChannel("VexmiraTest_GetClockStats", ch, [&](CProgramChannel& c) { return c.GetClockStats(stats); });
}

int VexmiraTest_GetTickLateness(void* ch, int64_t* samples, uint32_t capacity, uint32_t* count)
{
    // The samples come from the channel as a list and CopyOut keeps the newest when the array is
    // short, so the last value written is still that of the latest tick in the list.
    return TestChannel("VexmiraTest_GetTickLateness", ch,
                       [&](CProgramChannel& c) { return CopyOut(c.LatenessSamples(), samples, capacity, count); });
}

int VexmiraTest_GetOutputLog(void* ch, NV_OUTPUT_ENTRY* entries, uint32_t capacity, uint32_t* count)
{
    return TestChannel("VexmiraTest_GetOutputLog", ch,
                       [&](CProgramChannel& c) { return CopyOut(c.OutputLog(), entries, capacity, count); });
}

int VexmiraTest_FailNextOpen(void* ch, int code)
{
    return TestChannel("VexmiraTest_FailNextOpen", ch, [&](CProgramChannel& c) { return c.FailNextOpen(code); });
}

int VexmiraTest_FailNextSwitch(void* ch, int code)
{
    return TestChannel("VexmiraTest_FailNextSwitch", ch, [&](CProgramChannel& c) { return c.FailNextSwitch(code); });
}

int VexmiraTest_FreezePosition(void* ch, int freeze)
{
    // Any nonzero value freezes, not just 1; the hook turns the C int into a bool before it
    // reaches the channel.
    return TestChannel("VexmiraTest_FreezePosition", ch, [&](CProgramChannel& c) { return c.Freeze(freeze != 0); });
}

int VexmiraTest_ForceStatus(void* ch, int32_t status)
{
    return TestChannel("VexmiraTest_ForceStatus", ch, [&](CProgramChannel& c) { return c.ForceStatus(status); });
}

int VexmiraTest_FailStatus(void* ch, int code)
{
    return TestChannel("VexmiraTest_FailStatus", ch, [&](CProgramChannel& c) { return c.FailStatus(code); });
}

int VexmiraTest_SetInputStatus(uint32_t card, uint32_t channel, uint32_t status)
{
    // An input belongs to a card and exists without a program channel, so it is named by card and
    // channel number instead of by a handle.
    return Guard("VexmiraTest_SetInputStatus", [&] { return Sys().SetInputStatus(card, channel, status); });
}

int VexmiraTest_GetRecordedCalls(NV_RECORDED_CALL* calls, uint32_t capacity, uint32_t* count)
{
    // Not recorded itself, so reading the list leaves it unchanged and two reads with no card call
    // between them give the same entries. With a short array the most recent calls are the ones
    // returned.
    return Guard("VexmiraTest_GetRecordedCalls", [&] { return CopyOut(Sys().Recorder().Snapshot(), calls, capacity, count); });
}

int VexmiraTest_ClearRecordedCalls(void)
{
    // Left out of the record on purpose of the result: if it were recorded after the call, as the
    // wrappers do, the list just cleared would already hold one entry.
    return Guard("VexmiraTest_ClearRecordedCalls", [&] {
        Sys().Recorder().Clear();
        return static_cast<int>(NV_OK);
    });
}

int VexmiraTest_GetCaptionFrame(void* ch, uint8_t* pixels, uint32_t size, NV_CAPTION_STATE* state)
{
    return TestChannel("VexmiraTest_GetCaptionFrame", ch, [&](CProgramChannel& c) { return c.GetCaptionFrame(pixels, size, state); });
}

int VexmiraTest_GetMosaic(void* ch, MOSAIC_RECTANGLE* rects, uint32_t capacity, NV_MOSAIC_STATE* state)
{
    return TestChannel("VexmiraTest_GetMosaic", ch, [&](CProgramChannel& c) { return c.GetMosaic(rects, capacity, state); });
}

int VexmiraTest_GetAudioState(void* ch, NV_AUDIO_STATE* state)
{
    return TestChannel("VexmiraTest_GetAudioState", ch, [&](CProgramChannel& c) { return c.GetAudioState(state); });
}

int VexmiraTest_SetProgramSink(void* ch, NV_FRAME_SINK* video, NV_SOUND_SINK* sound)
{
    // The two sinks are handed over in one call, so a test that changes one must pass the other
    // again; a null in its place does not mean "leave as it is".
    return TestChannel("VexmiraTest_SetProgramSink", ch, [&](CProgramChannel& c) { return c.SetProgramSink(video, sound); });
}

// ---- Program output observer: the library's own calls, not card calls, so not recorded ---------------

int Vexmira_IsProgramWindowConfigured(void* ch, int32_t* configured)
{
    // The handle is checked first, then the pointer. On either error *configured is not written,
    // so the caller must look at the return code before the value. On success it is exactly 1 or
    // 0.
    return TestChannel("Vexmira_IsProgramWindowConfigured", ch, [&](CProgramChannel& c) {
        if (!configured)
            return static_cast<int>(NV_ERR_INVALID_PARAM);
        *configured = c.IsProgramWindowConfigured() ? 1 : 0;
        return static_cast<int>(NV_OK);
    });
}

int Vexmira_SetProgramObserver(void* ch, NV_FRAME_SINK_PROC observer, void* user)
{
    // A separate setter from VexmiraTest_SetProgramSink, so an observer can be set without giving
    // up a test's sinks through the same call.
    return TestChannel("Vexmira_SetProgramObserver", ch, [&](CProgramChannel& c) { return c.SetProgramObserver(observer, user); });
}

int VexmiraTest_LoadInventory(const char* path)
{
    // The path is a plain char string passed on as given, not wide text as in the open calls, so
    // no conversion is made and null reaches LoadInventory.
    return Guard("VexmiraTest_LoadInventory", [&] { return Sys().LoadInventory(path); });
}

int VexmiraTest_Reset(void)
{
    // Like clearing the list, this is not recorded, so the next test starts without an entry for
    // the reset. Handles obtained before it belong to channels it has closed and must not be used
    // afterwards.
    return Guard("VexmiraTest_Reset", [&] { return Sys().Reset(); });
}

}  // extern "C"
