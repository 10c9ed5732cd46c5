/*
 * Gives a test both ends of a wrapper call: the test scripts what the card answers, runs the
 * wrapper, then compares the recorded CardCall values with ones it builds itself through Num, Ptr,
 * Text and Bytes. Those helpers decide which variant alternative an argument gets, so an expected
 * call matches only if it describes an argument in the same way as the recorder did. Recorded
 * calls, scripted results and out-values share one mutex, so threads under test can call in while
 * another thread scripts or counts. CardListBuilder stands apart from this and prepares the
 * property record that SetCardList takes.
 */
#pragma once
// A card library for tests: records every call with its arguments in order, returns scripted
// results and writes scripted out-values. It has no decks and no clock; tests that need a card
// that plays use the software card.
//
// Out-parameters are written even when the scripted result is an error, as a careless library
// might; the wrapper must not pass such values on where it promises not to.
#include "Corestead/card/ICardLibrary.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace playout::fakes {

// One recorded argument: integers widened to 64 bits, texts copied, records passed by value
// copied byte by byte, everything else (out-parameters, handles, callbacks) as its address.
using CardArg = std::variant<std::int64_t, double, const void*, std::wstring, std::vector<unsigned char>>;

// Widening to a signed 64-bit value keeps a large unsigned 32-bit argument positive, and makes an
// int and an unsigned holding the same number compare equal: Num(2) matches whichever of the two
// the library parameter is.
inline CardArg Num(std::int64_t value) { return CardArg(value); }
// Nothing is read through the pointer, so null and made-up handles work too. An out-variable is
// identified by where it lives, not by what it holds before or after the call.
inline CardArg Ptr(const void* p) { return CardArg(p); }
// A null text becomes a null address instead of an empty string, so passing null and passing an
// empty text stay different calls. The test for null also has to come first because building a
// std::wstring from a null pointer is undefined.
inline CardArg Text(const wchar_t* text) { return text ? CardArg(std::wstring(text)) : CardArg(static_cast<const void*>(nullptr)); }
// Padding takes part in the comparison: two records with equal fields but different padding bytes
// count as different. Record has to be trivially copyable for its bytes to stand for its value.
template <typename Record>
CardArg Bytes(const Record& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    // The length comes from the static type, so pass the record itself; with a pointer as argument
    // only the pointer's own bytes would be copied.
    return CardArg(std::vector<unsigned char>(p, p + sizeof(Record)));
}

// An aggregate, so a test can write an expected call as a braced function name followed by a
// braced argument list.
struct CardCall {
    std::string function;
    std::vector<CardArg> args;
    // Compares the name first, then the arguments in order. An argument's variant alternative
    // counts before its value, so Num(0) does not equal Ptr(nullptr), and a missing or extra
    // argument makes the calls differ.
    bool operator==(const CardCall&) const = default;
};
// GoogleTest finds this through the namespace of CardCall and uses it to print calls in a failed
// comparison; without it the failure would show raw bytes. Tests also stream a call into their own
// messages with it.
std::ostream& operator<<(std::ostream& out, const CardCall& call);

// The result of a call is looked up by function name: a queued result goes first, then the value
// from SetResult, then the default. Names are plain strings such as "PLAY_MediaStop", so a
// misspelt one scripts nothing that the wrapper ever reaches.
class RecordingCardLibrary final : public ICardLibrary {
public:
    // --- Scripting (any thread) ---
    void SetResult(const std::string& function, int result);
    // Results for the next calls of `function`, used up in order before SetResult's value.
    void QueueResults(const std::string& function, std::deque<int> results);
    // Applies to functions without a scripted result of their own, which makes it the short way to
    // let whatever the wrapper calls next fail.
    void SetDefaultResult(int result);
    // The value has 32 bits even where the out-parameter has 64, as with the card time stamp.
    void SetOutValue(std::uint32_t value);     // written to every numeric out-parameter
    void SetOutPointer(void* value);           // written to every pointer out-parameter
    // Kept apart from SetOutPointer, so the channel handle can be chosen without changing what
    // event and buffer pointers receive.
    void SetOpenHandle(void* handle);          // written by PLAY_OpenProgramChannel
    // The library holds the list by value; cards added to a builder afterwards need another call
    // here.
    void SetCardList(const VXTOTEL_PROPERTY& list);

    // --- What was called ---
    std::vector<CardCall> Calls() const;
    // Enough where the order of calls matters and the arguments are checked elsewhere, as for an
    // enable that must come before a pause.
    std::vector<std::string> Functions() const;  // the function names of Calls(), in order
    // An unknown name is not an error and counts as 0, so a test that expects no calls needs the
    // exact spelling to prove anything.
    std::size_t CallCount(const std::string& function) const;
    // Called after a test's setup steps, so that the comparison afterwards covers only the calls
    // under test.
    void ClearCalls();

    // --- The card library ---
    int SYS_GetCardProperty(unsigned char* cardList) override;
    int SYS_GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel) override;
    int SYS_SetVideoInputContrast(unsigned card, unsigned value, unsigned channel) override;
    int SYS_GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel) override;
    int SYS_SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel) override;
    int SYS_GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel) override;
    int SYS_SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel) override;
    int SYS_GetVideoInputHue(unsigned card, unsigned* value, unsigned channel) override;
    int SYS_SetVideoInputHue(unsigned card, unsigned value, unsigned channel) override;
    int SYS_RestoreDefault(unsigned card) override;
    int SYS_GetVideoMode(unsigned* mode, unsigned card, unsigned channel) override;
    // The mode comes first and the card second, while SYS_SetVideoSource takes the card first. All
    // three parameters are unsigned, so swapped arguments still compile and only the recorded
    // order gives them away. SYS_SetSyncSource puts its value first as well.
    int SYS_SetVideoMode(unsigned mode, unsigned card, unsigned channel) override;
    int SYS_GetVideoSource(unsigned card, unsigned* source, unsigned channel) override;
    int SYS_SetVideoSource(unsigned card, unsigned source, unsigned channel) override;
    int SYS_GetAudioSource(unsigned card, unsigned* source, unsigned channel) override;
    int SYS_SetAudioSource(unsigned card, unsigned source, unsigned channel) override;
    int SYS_GetVideoInputStatus(unsigned card, unsigned* status, unsigned channel) override;
    int SYS_GetSyncSource(unsigned* source, unsigned card) override;
    int SYS_SetSyncSource(unsigned source, unsigned card) override;
    int SYS_SetVideoRelayMode(unsigned a, unsigned b, unsigned c) override;
    int SYS_GetVideoRelayMode(unsigned a, unsigned* mode, unsigned c) override;
    int SYS_SetAudioRelayMode(unsigned a, unsigned b, unsigned c) override;
    int SYS_GetAudioRelayMode(unsigned a, unsigned* mode, unsigned c) override;
    int SYS_GetVideoOutput(unsigned a, void* out, unsigned c) override;
    int SYS_SetVideoOutput(unsigned a, unsigned b, unsigned c) override;
    int SYS_GetAudioOutput(unsigned a, void* out, unsigned c) override;
    int SYS_SetAudioOutput(unsigned a, unsigned b, unsigned c) override;
    int SYS_GetBoardVersion(std::uint32_t* version, unsigned card) override;
    int SYS_GetFpgaVersion(std::uint32_t* version, unsigned card) override;
    int SYS_GetDriverVersion(std::uint32_t* version, unsigned card) override;
    int SYS_GetSdkVersion(std::uint32_t* version, unsigned card) override;
    int SYS_InitialFieldEvent(const wchar_t* name, void** event, unsigned card) override;
    int SYS_CloseFieldEvent(void* event, unsigned card) override;
    int SYS_GetFieldNumber(unsigned* number, unsigned card) override;
    int SYS_GetCardTimeStamp(std::int64_t* stamp, unsigned card) override;
    int SYS_GetDirectShowTimer(std::int64_t* time, unsigned card) override;
    // The program record arrives by value and is compared by its bytes, while the channel is
    // compared by the address of the variable that receives the handle.
    int PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** channel) override;
    int PLAY_CloseProgramChannel(void* channel) override;
    int PLAY_GetTsConfig(NV_TS_CONFIG* config, unsigned card) override;
    int PLAY_SetTsConfig(const NV_TS_CONFIG* config, unsigned card) override;
    int PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* channel) override;
    // The channel leads here, as in the source callback, default screen and capture volume calls,
    // whereas the deck commands take it last. Both it and the user data are void pointers, so the
    // compiler does not notice an exchange.
    int PLAY_MediaSetEndOfSignalFun(void* channel, MediaEndCallback callback, void* user) override;
    int PLAY_SetSourceEventCallback(void* channel, void* callback, void* user) override;
    int PLAY_SetDefaultScreenOnMediaEnd(void* channel, long a, long b) override;
    int PLAY_MediaNextOpen(const wchar_t* path, void* channel) override;
    // The channel sits between the path and the id here, not at the end as in PLAY_MediaNextOpen.
    int PLAY_MediaNextOpenEx(const wchar_t* path, void* channel, unsigned* mediaId) override;
    int PLAY_MediaNextSeek(std::uint32_t start, std::uint32_t end, void* channel) override;
    int PLAY_MediaNextPeek(std::uint32_t* a, std::uint32_t* b, void* channel) override;
    int PLAY_MediaNextSetRate(double rate, void* channel) override;
    int PLAY_MediaNextGetStatus(unsigned* status, void* channel) override;
    int PLAY_MediaNextSetContrast(unsigned value, void* channel) override;
    int PLAY_MediaNextSetBrightness(unsigned value, void* channel) override;
    int PLAY_MediaNextSetHue(unsigned value, void* channel) override;
    int PLAY_MediaNextSetSaturation(unsigned value, void* channel) override;
    int PLAY_MediaNextGetContrast(unsigned* value, void* channel) override;
    int PLAY_MediaNextGetBrightness(unsigned* value, void* channel) override;
    int PLAY_MediaNextGetHue(unsigned* value, void* channel) override;
    int PLAY_MediaNextGetSaturation(unsigned* value, void* channel) override;
    int PLAY_MediaNextSetDvdAudioIndex(unsigned n, void* channel) override;
    int PLAY_MediaNextSetDvdSubPictureIndex(unsigned n, void* channel) override;
    int PLAY_MediaNextSetDemultiplexerNumber(unsigned n, void* channel) override;
    int PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) override;
    int PLAY_MediaSwitch(void* channel) override;
    int PLAY_MediaPlay(void* channel) override;
    int PLAY_MediaPause(void* channel) override;
    int PLAY_MediaStop(void* channel) override;
    int PLAY_MediaSeek(std::uint32_t start, std::uint32_t end, void* channel) override;
    int PLAY_MediaPeek(std::uint32_t* a, std::uint32_t* b, void* channel) override;
    int PLAY_MediaEnableFirstFramePause(void* channel) override;
    int PLAY_MediaDisableFirstFramePause(void* channel) override;
    int PLAY_MediaGetStatus(unsigned* status, void* channel) override;
    int PLAY_MediaGetTimeCode(std::uint32_t* timeCode, void* channel) override;
    int PLAY_MediaSetRate(double rate, void* channel) override;
    int PLAY_MediaGetContrast(unsigned* value, void* channel) override;
    int PLAY_MediaGetBrightness(unsigned* value, void* channel) override;
    int PLAY_MediaGetHue(unsigned* value, void* channel) override;
    int PLAY_MediaGetSaturation(unsigned* value, void* channel) override;
    int PLAY_MediaSetDvdAudioIndex(unsigned n, void* channel) override;
    int PLAY_MediaSetDvdSubPictureIndex(unsigned n, void* channel) override;
    int PLAY_MediaSetDVDSubEnable(int enable, void* channel) override;
    int PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* channel) override;
    int PLAY_EnableVideoPlayback(unsigned n, void* channel) override;
    int PLAY_DisableVideoPlayback(unsigned n, void* channel) override;
    int PLAY_MediaSetContrast(unsigned value, void* channel) override;
    int PLAY_MediaSetBrightness(unsigned value, void* channel) override;
    int PLAY_MediaSetSaturation(unsigned value, void* channel) override;
    int PLAY_MediaSetHue(unsigned value, void* channel) override;
    int PLAY_SetBackgroundPicture(std::uint32_t* picture, void* channel) override;
    int PLAY_SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) override;
    int PLAY_SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel) override;
    // One of the few calls with an argument after the channel, so the trailing flag is easy to
    // misplace.
    int PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, void* channel, int c) override;
    int PLAY_SetVideoOverlayMode(unsigned mode, void* channel) override;
    int PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* channel) override;
    int PLAY_EnableWindowRatioAutoAdjust(unsigned window, void* channel) override;
    int PLAY_DisableWindowRatioAutoAdjust(unsigned window, void* channel) override;
    int PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param) override;
    int PLAY_SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param) override;
    int PLAY_SetPlaybackPreview_Copy(void* channel, _PREVIDW_PARAM param) override;
    int PLAY_SetAudioVolumn(unsigned value, void* channel) override;
    int PLAY_SetBaseAudioVolumn(unsigned value, void* channel) override;
    int PLAY_SetAudioChannel(unsigned value, void* channel) override;
    int PLAY_SetAudioPlayBackMode(unsigned value, void* channel) override;
    int PLAY_GetAudioVolumn(unsigned* a, unsigned* b, void* channel) override;
    int PLAY_EnableAudioVolumnAutoAdjust(void* channel, int level) override;
    int PLAY_DisableAudioVolumnAutoAdjust(void* channel) override;
    int PLAY_SetCaptureAudioVolumn(void* channel, unsigned a, unsigned b, unsigned c) override;
    int PLAY_GetCaptureAudioVolumn(void* channel, unsigned a, unsigned* b, unsigned* c) override;
    int PLAY_CgGetBufferAddress(void** buffer, void* channel) override;
    int PLAY_UpdateOneCgFrame(void* buffer, void* channel) override;
    int PLAY_UpdateOneCgFrameFrom(const void* pixels, std::uint32_t bytes, void* channel) override;

private:
    int Record(const char* function, std::vector<CardArg> args);
    // Where std::uint32_t is unsigned int, this overload also fits the version and time code
    // parameters; only the 64-bit ones need the other.
    void WriteOut(unsigned* out) const;
    void WriteOut(std::int64_t* out) const;
    void WritePointer(void** out) const;
    void WriteHandle(void** out) const;
    // No size comes with the pointer, so the caller has to provide room for the whole record.
    void WriteCardList(unsigned char* out) const;

    // Mutable, so that const readers such as Calls() can take the lock too.
    mutable std::mutex m_lock;  // guards every member below
    std::vector<CardCall> m_calls;
    std::map<std::string, int> m_results;
    // Entries are used up by calls, unlike those in m_results. With {7} queued and nothing else
    // scripted, the first call returns 7 and the second returns the default 0.
    std::map<std::string, std::deque<int>> m_queuedResults;
    // The wrapper takes 0 as success, so an unscripted library accepts whatever it is asked.
    int m_defaultResult = 0;
    std::uint32_t m_outValue = 0;
    void* m_outPointer = nullptr;
    void* m_openHandle = nullptr;
    VXTOTEL_PROPERTY m_cardList{};
};

// Builds card list records at the card library's byte offsets.
class CardListBuilder {
public:
    // Appends a card and returns its index. Beyond the record's room only the count grows.
    int AddCard(std::uint32_t type, std::uint32_t subtype, std::uint32_t sequence);
    // Appends a channel record to card `card` and returns its index within the card. Beyond the
    // card's room only its channel count grows.
    int AddChannel(int card, std::uint8_t sequence, std::uint8_t similar, std::int32_t type, std::int32_t direction);
    // Overwrites the stored card count (to describe more cards than the record holds).
    void SetCount(std::uint32_t count);
    // Refers to the builder's own record: it shows later additions and must not outlive the
    // builder.
    const VXTOTEL_PROPERTY& Get() const { return m_list; }

private:
    void Put32(std::size_t offset, std::uint32_t value);
    std::uint32_t Get32(std::size_t offset) const;
    // The builder's only state, so the card and channel counts that the Add methods continue from
    // are the ones stored inside this record. It has to start zeroed for the first index to be 0.
    VXTOTEL_PROPERTY m_list{};
};

}  // namespace playout::fakes
