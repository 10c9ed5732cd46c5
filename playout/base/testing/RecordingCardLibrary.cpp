/*
 * Stands in for a video card driver library in tests: each SYS_ and PLAY_ call is logged with its
 * arguments and answered from values the test set up beforehand, with no hardware behind it. The
 * entry points share one path, where Record logs the call and picks the return code, and then a
 * Write helper fills any scripted out-parameter. The log and the scripts sit behind one lock, so a
 * test may read calls while other threads make them. Scripts must be set before the call they are
 * meant to answer. The builder at the centre composes a raw card list field by field at fixed byte
 * offsets, including lists whose counts exceed their slots.
 */
#include "CoresteadTest/RecordingCardLibrary.h"

#include <cstring>
#include <iomanip>

namespace playout::fakes {

// Renders a logged call as it might look in source, so a failed assertion is readable. A call
// logged with the integers 3, 0 and 1 prints as SYS_SetVideoMode(3, 0, 1). Doubles get a d suffix,
// which keeps a rate of 2.0, printed as 2d, distinct from the integer 2.
std::ostream& operator<<(std::ostream& out, const CardCall& call)
{
    out << call.function << "(";
    // Starts empty and becomes a comma after the first argument, so a call without arguments
    // prints as a bare pair of parentheses.
    const char* separator = "";
    for (const CardArg& arg : call.args) {
        out << separator;
        separator = ", ";
        // get_if yields null unless the variant holds that type, so exactly one branch can match.
        // A new CardArg alternative needs its own branch here, or it prints as nothing between the
        // commas.
        if (const auto* n = std::get_if<std::int64_t>(&arg))
            out << *n;
        else if (const auto* d = std::get_if<double>(&arg))
            out << *d << "d";
        else if (const auto* p = std::get_if<const void*>(&arg))
            out << "ptr " << *p;
        else if (const auto* t = std::get_if<std::wstring>(&arg))
            out << "L\"" << std::string(t->begin(), t->end()) << "\"";
        else if (const auto* b = std::get_if<std::vector<unsigned char>>(&arg))
            out << "bytes[" << b->size() << "]";
    }
    return out << ")";
}

// Sets a lasting answer for one function, replacing any earlier one. The name has to match the
// string that the entry point passes to Record exactly; a misspelt name is stored without
// complaint and simply never matches. Queued results for the same function take precedence until
// they run out.
void RecordingCardLibrary::SetResult(const std::string& function, int result)
{
    std::lock_guard lock(m_lock);
    m_results[function] = result;
}

// Scripts a sequence of answers, one per call. Queueing 1, 0 makes the next two calls return 1 and
// then 0, after which the SetResult value applies, or the default if there is none. A second call
// replaces what is left of the queue rather than appending, and an empty deque cancels it.
void RecordingCardLibrary::QueueResults(const std::string& function, std::deque<int> results)
{
    std::lock_guard lock(m_lock);
    m_queuedResults[function] = std::move(results);
}

// The fallback for functions with neither a queued nor a fixed result, which lets a test make
// every unscripted call succeed or fail at once.
void RecordingCardLibrary::SetDefaultResult(int result)
{
    std::lock_guard lock(m_lock);
    m_defaultResult = result;
}

// One value serves all numeric out-parameters, whichever function is called, so a test that needs
// different readings has to change it between calls. The 64-bit time queries draw on it too, which
// limits them to values that fit in 32 bits.
void RecordingCardLibrary::SetOutValue(std::uint32_t value)
{
    std::lock_guard lock(m_lock);
    m_outValue = value;
}

// Supplies the pointer handed out for events and for the CG buffer. Only the address is kept, so
// whatever it refers to must outlive its use by the code under test.
void RecordingCardLibrary::SetOutPointer(void* value)
{
    std::lock_guard lock(m_lock);
    m_outPointer = value;
}

// Kept apart from the out-pointer so that an opened channel and an event can have different values
// within one test.
void RecordingCardLibrary::SetOpenHandle(void* handle)
{
    std::lock_guard lock(m_lock);
    m_openHandle = handle;
}

// Takes a copy, so later edits to the caller's list do not show up until it is set again.
void RecordingCardLibrary::SetCardList(const VXTOTEL_PROPERTY& list)
{
    std::lock_guard lock(m_lock);
    m_cardList = list;
}

// Returns a copy made under the lock. The caller can walk it freely while other threads keep
// logging, but it does not grow with later calls.
std::vector<CardCall> RecordingCardLibrary::Calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

// Gives the names in call order with repeats kept, which suits assertions about sequence where the
// arguments do not matter.
std::vector<std::string> RecordingCardLibrary::Functions() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const CardCall& call : m_calls)
        names.push_back(call.function);
    return names;
}

// Counts exact name matches by scanning the log, so a function that was not called, or whose name
// is misspelt, gives 0. Calls made before the last ClearCalls are not included.
std::size_t RecordingCardLibrary::CallCount(const std::string& function) const
{
    std::lock_guard lock(m_lock);
    std::size_t count = 0;
    for (const CardCall& call : m_calls)
        count += call.function == function ? 1 : 0;
    return count;
}

// Empties the log only. Results, out-values and the remainder of partly used queues stay in force,
// so a test can discard its setup calls and keep its script.
void RecordingCardLibrary::ClearCalls()
{
    std::lock_guard lock(m_lock);
    m_calls.clear();
}

// The common core of the entry points. It appends to the log and then looks for a result in order
// of priority: queue, fixed result, default. With a queue of 5, a fixed result of 2 and a default
// of 0, the first call returns 5 and later ones return 2.
int RecordingCardLibrary::Record(const char* function, std::vector<CardArg> args)
{
    // Logging and choosing the result happen under one lock, so when threads race, queued results
    // are handed out in the same order as the calls appear in the log.
    std::lock_guard lock(m_lock);
    m_calls.push_back(CardCall{function, std::move(args)});
    // The emptiness test matters because a used-up queue stays in the map as an empty entry;
    // calling front on it would be undefined behaviour.
    if (auto queued = m_queuedResults.find(function); queued != m_queuedResults.end() && !queued->second.empty()) {
        const int result = queued->second.front();
        // Removing the entry is what makes each queued result answer a single call.
        queued->second.pop_front();
        return result;
    }
    // Looked up without removal, so the same answer serves any number of calls.
    if (auto scripted = m_results.find(function); scripted != m_results.end())
        return scripted->second;
    return m_defaultResult;
}

// Takes the lock for itself, after Record has released it. Logging and writing are therefore two
// separate steps, and a setter running on another thread in between can change the value that is
// written.
void RecordingCardLibrary::WriteOut(unsigned* out) const
{
    std::lock_guard lock(m_lock);
    // A null out-parameter is skipped, so code that passes null still gets its call logged and its
    // result returned.
    if (out)
        *out = m_outValue;
}

// A separate overload because the time queries pass 64-bit pointers; the target type at the call
// site picks the width that is written.
void RecordingCardLibrary::WriteOut(std::int64_t* out) const
{
    std::lock_guard lock(m_lock);
    if (out)
        *out = m_outValue;
}

// Hands out the SetOutPointer value, for functions that yield an event or a buffer address.
void RecordingCardLibrary::WritePointer(void** out) const
{
    std::lock_guard lock(m_lock);
    if (out)
        *out = m_outPointer;
}

// Hands out the SetOpenHandle value; used when a program channel is opened.
void RecordingCardLibrary::WriteHandle(void** out) const
{
    std::lock_guard lock(m_lock);
    if (out)
        *out = m_openHandle;
}

// Copies the whole scripted structure, whatever its card count says, so a non-null out must have
// room for sizeof(m_cardList) bytes.
void RecordingCardLibrary::WriteCardList(unsigned char* out) const
{
    std::lock_guard lock(m_lock);
    if (out)
        std::memcpy(out, cardlist::Bytes(m_cardList), sizeof(m_cardList));
}

// --- Card list builder ---------------------------------------------------------------------------

void CardListBuilder::Put32(std::size_t offset, std::uint32_t value)
{
    // memcpy stores the value in host byte order and works at any alignment, where writing through
    // a cast pointer would break aliasing rules. The offset is not checked here; callers keep
    // offset plus four bytes within the list.
    std::memcpy(cardlist::Bytes(m_list) + offset, &value, sizeof(value));
}

// The reading counterpart of Put32. The builder uses it to take the current counts from the buffer
// itself, so there is no second counter to keep in step.
std::uint32_t CardListBuilder::Get32(std::size_t offset) const
{
    std::uint32_t value = 0;
    std::memcpy(&value, cardlist::Bytes(m_list) + offset, sizeof(value));
    return value;
}

// Appends a card and returns its index, to be passed on to AddChannel. With the count at 0, the
// first card lands at kFirstCardOffset and returns 0; the second lands kCardSize bytes further on
// and returns 1.
int CardListBuilder::AddCard(std::uint32_t type, std::uint32_t subtype, std::uint32_t sequence)
{
    using namespace cardlist;
    const std::uint32_t index = Get32(kCountOffset);
    // The count goes up before the capacity test, so a list can claim more cards than it has room
    // for. With kMaxCards cards present, one more call leaves the count at kMaxCards + 1 and
    // writes no card data, which gives readers of the list an oversized count to cope with.
    Put32(kCountOffset, index + 1);
    // The index is still returned when no slot is left. A result of kMaxCards or more means that
    // nothing was stored, and it must not be passed to AddChannel.
    if (index >= static_cast<std::uint32_t>(kMaxCards))
        return static_cast<int>(index);
    const std::size_t card = kFirstCardOffset + index * kCardSize;
    Put32(card + kCardTypeOffset, type);
    Put32(card + kCardSubTypeOffset, subtype);
    // AddChannel takes its next index from this field, so it has to start at zero for the first
    // channel to go into the first slot.
    Put32(card + kCardChannelCountOffset, 0);
    Put32(card + kCardSequenceOffset, sequence);
    return static_cast<int>(index);
}

// Appends a channel to a card already added and returns the channel's index within that card. The
// card argument must be an index below kMaxCards, because it goes straight into the offset
// calculation.
int CardListBuilder::AddChannel(int card, std::uint8_t sequence, std::uint8_t similar, std::int32_t type,
                                std::int32_t direction)
{
    using namespace cardlist;
    const std::size_t cardOffset = kFirstCardOffset + static_cast<std::size_t>(card) * kCardSize;
    const std::uint32_t index = Get32(cardOffset + kCardChannelCountOffset);
    // As with cards, the count rises even when the channel does not fit, so a card can report more
    // channels than it stores.
    Put32(cardOffset + kCardChannelCountOffset, index + 1);
    if (index >= static_cast<std::uint32_t>(kMaxChannels))
        return static_cast<int>(index);
    // Channel slots are nested inside the card's own block. Channel 2 of card 1 starts at
    // kFirstCardOffset + kCardSize + kFirstChannelOffset + 2 * kChannelSize.
    const std::size_t channel = cardOffset + kFirstChannelOffset + index * kChannelSize;
    // These two fields are one byte wide; writing them with Put32 would overwrite the three bytes
    // after each.
    cardlist::Bytes(m_list)[channel + kChannelSequenceOffset] = sequence;
    cardlist::Bytes(m_list)[channel + kChannelSimilarOffset] = similar;
    // The cast keeps the bit pattern, so a negative type survives the trip: -1 is stored as
    // 0xFFFFFFFF and reads back as -1 through a signed field.
    Put32(channel + kChannelTypeOffset, static_cast<std::uint32_t>(type));
    Put32(channel + kChannelDirectionOffset, static_cast<std::uint32_t>(direction));
    return static_cast<int>(index);
}

// Overrides the card count without touching any card data, so that the two can be made to
// disagree. Call it after the AddCard calls, since AddCard takes its next slot from this same
// field.
void CardListBuilder::SetCount(std::uint32_t count)
{
    Put32(cardlist::kCountOffset, count);
}

// --- The card library: record, write the scripted out-values, return the scripted result ---------

int RecordingCardLibrary::SYS_GetCardProperty(unsigned char* cardList)
{
    // The log receives the address of the buffer and not its contents, so the order of logging and
    // filling makes no difference to the entry.
    const int result = Record("SYS_GetCardProperty", {Ptr(cardList)});
    // Happens whatever the result is. A scripted failure still fills the buffer, here and in the
    // other functions with scripted out-values.
    WriteCardList(cardList);
    return result;
}

// Reads back the shared out-value rather than anything set earlier. The contrast, brightness,
// saturation and hue getters all report the same number unless SetOutValue is called between them.
int RecordingCardLibrary::SYS_GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel)
{
    const int result = Record("SYS_GetVideoInputContrast", {Num(card), Ptr(value), Num(channel)});
    WriteOut(value);
    return result;
}

// The value goes into the log and nowhere else, so a following SYS_GetVideoInputContrast does not
// return it. Tests check setters through Calls.
int RecordingCardLibrary::SYS_SetVideoInputContrast(unsigned card, unsigned value, unsigned channel)
{
    const int result = Record("SYS_SetVideoInputContrast", {Num(card), Num(value), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel)
{
    const int result = Record("SYS_GetVideoInputBrightness", {Num(card), Ptr(value), Num(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::SYS_SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel)
{
    const int result = Record("SYS_SetVideoInputBrightness", {Num(card), Num(value), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel)
{
    const int result = Record("SYS_GetVideoInputSaturation", {Num(card), Ptr(value), Num(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::SYS_SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel)
{
    const int result = Record("SYS_SetVideoInputSaturation", {Num(card), Num(value), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetVideoInputHue(unsigned card, unsigned* value, unsigned channel)
{
    const int result = Record("SYS_GetVideoInputHue", {Num(card), Ptr(value), Num(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::SYS_SetVideoInputHue(unsigned card, unsigned value, unsigned channel)
{
    const int result = Record("SYS_SetVideoInputHue", {Num(card), Num(value), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_RestoreDefault(unsigned card)
{
    const int result = Record("SYS_RestoreDefault", {Num(card)});
    return result;
}

// Arguments are logged in the order of the signature. Here the mode comes before the card, while
// the source functions below put the card first, so positions in CardCall::args differ between the
// two.
int RecordingCardLibrary::SYS_GetVideoMode(unsigned* mode, unsigned card, unsigned channel)
{
    const int result = Record("SYS_GetVideoMode", {Ptr(mode), Num(card), Num(channel)});
    WriteOut(mode);
    return result;
}

int RecordingCardLibrary::SYS_SetVideoMode(unsigned mode, unsigned card, unsigned channel)
{
    const int result = Record("SYS_SetVideoMode", {Num(mode), Num(card), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetVideoSource(unsigned card, unsigned* source, unsigned channel)
{
    const int result = Record("SYS_GetVideoSource", {Num(card), Ptr(source), Num(channel)});
    WriteOut(source);
    return result;
}

int RecordingCardLibrary::SYS_SetVideoSource(unsigned card, unsigned source, unsigned channel)
{
    const int result = Record("SYS_SetVideoSource", {Num(card), Num(source), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetAudioSource(unsigned card, unsigned* source, unsigned channel)
{
    const int result = Record("SYS_GetAudioSource", {Num(card), Ptr(source), Num(channel)});
    WriteOut(source);
    return result;
}

int RecordingCardLibrary::SYS_SetAudioSource(unsigned card, unsigned source, unsigned channel)
{
    const int result = Record("SYS_SetAudioSource", {Num(card), Num(source), Num(channel)});
    return result;
}

int RecordingCardLibrary::SYS_GetVideoInputStatus(unsigned card, unsigned* status, unsigned channel)
{
    const int result = Record("SYS_GetVideoInputStatus", {Num(card), Ptr(status), Num(channel)});
    WriteOut(status);
    return result;
}

int RecordingCardLibrary::SYS_GetSyncSource(unsigned* source, unsigned card)
{
    const int result = Record("SYS_GetSyncSource", {Ptr(source), Num(card)});
    WriteOut(source);
    return result;
}

// The source precedes the card, unlike in SYS_SetVideoSource, and the logged arguments follow
// suit.
int RecordingCardLibrary::SYS_SetSyncSource(unsigned source, unsigned card)
{
    const int result = Record("SYS_SetSyncSource", {Num(source), Num(card)});
    return result;
}

int RecordingCardLibrary::SYS_SetVideoRelayMode(unsigned a, unsigned b, unsigned c)
{
    const int result = Record("SYS_SetVideoRelayMode", {Num(a), Num(b), Num(c)});
    return result;
}

// Only the middle parameter is an output; the outer two are inputs and are logged as numbers.
int RecordingCardLibrary::SYS_GetVideoRelayMode(unsigned a, unsigned* mode, unsigned c)
{
    const int result = Record("SYS_GetVideoRelayMode", {Num(a), Ptr(mode), Num(c)});
    WriteOut(mode);
    return result;
}

int RecordingCardLibrary::SYS_SetAudioRelayMode(unsigned a, unsigned b, unsigned c)
{
    const int result = Record("SYS_SetAudioRelayMode", {Num(a), Num(b), Num(c)});
    return result;
}

int RecordingCardLibrary::SYS_GetAudioRelayMode(unsigned a, unsigned* mode, unsigned c)
{
    const int result = Record("SYS_GetAudioRelayMode", {Num(a), Ptr(mode), Num(c)});
    WriteOut(mode);
    return result;
}

// The out-parameter is untyped, so only its address is logged and nothing is written through it.
// The caller's memory keeps whatever it held before the call. SYS_GetAudioOutput behaves the same
// way.
int RecordingCardLibrary::SYS_GetVideoOutput(unsigned a, void* out, unsigned c)
{
    const int result = Record("SYS_GetVideoOutput", {Num(a), Ptr(out), Num(c)});
    return result;
}

int RecordingCardLibrary::SYS_SetVideoOutput(unsigned a, unsigned b, unsigned c)
{
    const int result = Record("SYS_SetVideoOutput", {Num(a), Num(b), Num(c)});
    return result;
}

int RecordingCardLibrary::SYS_GetAudioOutput(unsigned a, void* out, unsigned c)
{
    const int result = Record("SYS_GetAudioOutput", {Num(a), Ptr(out), Num(c)});
    return result;
}

int RecordingCardLibrary::SYS_SetAudioOutput(unsigned a, unsigned b, unsigned c)
{
    const int result = Record("SYS_SetAudioOutput", {Num(a), Num(b), Num(c)});
    return result;
}

// The board, FPGA, driver and SDK version queries all answer with the shared out-value, so a test
// that has to tell them apart must change it between calls.
int RecordingCardLibrary::SYS_GetBoardVersion(std::uint32_t* version, unsigned card)
{
    const int result = Record("SYS_GetBoardVersion", {Ptr(version), Num(card)});
    WriteOut(version);
    return result;
}

int RecordingCardLibrary::SYS_GetFpgaVersion(std::uint32_t* version, unsigned card)
{
    const int result = Record("SYS_GetFpgaVersion", {Ptr(version), Num(card)});
    WriteOut(version);
    return result;
}

int RecordingCardLibrary::SYS_GetDriverVersion(std::uint32_t* version, unsigned card)
{
    const int result = Record("SYS_GetDriverVersion", {Ptr(version), Num(card)});
    WriteOut(version);
    return result;
}

int RecordingCardLibrary::SYS_GetSdkVersion(std::uint32_t* version, unsigned card)
{
    const int result = Record("SYS_GetSdkVersion", {Ptr(version), Num(card)});
    WriteOut(version);
    return result;
}

// The event comes from SetOutPointer; none is created here. Code that waits on it needs the test
// to supply a real one.
int RecordingCardLibrary::SYS_InitialFieldEvent(const wchar_t* name, void** event, unsigned card)
{
    const int result = Record("SYS_InitialFieldEvent", {Text(name), Ptr(event), Num(card)});
    WritePointer(event);
    return result;
}

// Logs the event address without closing anything, so an event supplied by the test still belongs
// to the test.
int RecordingCardLibrary::SYS_CloseFieldEvent(void* event, unsigned card)
{
    const int result = Record("SYS_CloseFieldEvent", {Ptr(event), Num(card)});
    return result;
}

int RecordingCardLibrary::SYS_GetFieldNumber(unsigned* number, unsigned card)
{
    const int result = Record("SYS_GetFieldNumber", {Ptr(number), Num(card)});
    WriteOut(number);
    return result;
}

// The pointer type selects the 64-bit WriteOut, so all eight bytes of the caller's variable are
// set.
int RecordingCardLibrary::SYS_GetCardTimeStamp(std::int64_t* stamp, unsigned card)
{
    const int result = Record("SYS_GetCardTimeStamp", {Ptr(stamp), Num(card)});
    WriteOut(stamp);
    return result;
}

int RecordingCardLibrary::SYS_GetDirectShowTimer(std::int64_t* time, unsigned card)
{
    const int result = Record("SYS_GetDirectShowTimer", {Ptr(time), Num(card)});
    WriteOut(time);
    return result;
}

// The structure arrives by value and is logged as raw bytes, so its contents can be examined after
// the call, although the stream output shows only their length. The channel comes from
// SetOpenHandle, and repeated opens return the same handle until that changes.
int RecordingCardLibrary::PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** channel)
{
    const int result = Record("PLAY_OpenProgramChannel", {Bytes(info), Ptr(channel)});
    WriteHandle(channel);
    return result;
}

// No record of open channels is kept, so closing an unknown handle or closing twice is merely
// logged. Tests for balanced use compare the CallCount of open and close.
int RecordingCardLibrary::PLAY_CloseProgramChannel(void* channel)
{
    const int result = Record("PLAY_CloseProgramChannel", {Ptr(channel)});
    return result;
}

// The configuration is not filled in, so the caller sees its own initial contents whatever result
// was scripted.
int RecordingCardLibrary::PLAY_GetTsConfig(NV_TS_CONFIG* config, unsigned card)
{
    return Record("PLAY_GetTsConfig", {Ptr(config), Num(card)});
}

// Only the address is logged. The fields are not captured, so reading them later through the log
// works only while the caller's structure still exists.
int RecordingCardLibrary::PLAY_SetTsConfig(const NV_TS_CONFIG* config, unsigned card)
{
    return Record("PLAY_SetTsConfig", {Ptr(config), Num(card)});
}

// Uses the out-pointer, not the open handle, although the function also takes a channel.
int RecordingCardLibrary::PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* channel)
{
    const int result = Record("PLAY_InitialEndOfFilePlaybackEvent", {Text(name), Ptr(event), Ptr(channel)});
    WritePointer(event);
    return result;
}

// The callback is logged but not called from here. A test that wants to simulate the end of a clip
// has to call it itself with the user pointer.
int RecordingCardLibrary::PLAY_MediaSetEndOfSignalFun(void* channel, MediaEndCallback callback, void* user)
{
    // A function pointer does not convert implicitly to const void*, hence the cast; the logged
    // address can be compared with that of the expected callback.
    const int result = Record("PLAY_MediaSetEndOfSignalFun", {Ptr(channel), Ptr(reinterpret_cast<const void*>(callback)), Ptr(user)});
    return result;
}

int RecordingCardLibrary::PLAY_SetSourceEventCallback(void* channel, void* callback, void* user)
{
    const int result = Record("PLAY_SetSourceEventCallback", {Ptr(channel), Ptr(callback), Ptr(user)});
    return result;
}

int RecordingCardLibrary::PLAY_SetDefaultScreenOnMediaEnd(void* channel, long a, long b)
{
    const int result = Record("PLAY_SetDefaultScreenOnMediaEnd", {Ptr(channel), Num(a), Num(b)});
    return result;
}

// The path is logged as text and the file is not opened, so a path that does not exist works as
// well as a real one.
int RecordingCardLibrary::PLAY_MediaNextOpen(const wchar_t* path, void* channel)
{
    const int result = Record("PLAY_MediaNextOpen", {Text(path), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextOpenEx(const wchar_t* path, void* channel, unsigned* mediaId)
{
    const int result = Record("PLAY_MediaNextOpenEx", {Text(path), Ptr(channel), Ptr(mediaId)});
    WriteOut(mediaId);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSeek(std::uint32_t start, std::uint32_t end, void* channel)
{
    const int result = Record("PLAY_MediaNextSeek", {Num(start), Num(end), Ptr(channel)});
    return result;
}

// Both outputs get the same number: after SetOutValue(250), a and b each read 250. Either one may
// be null.
int RecordingCardLibrary::PLAY_MediaNextPeek(std::uint32_t* a, std::uint32_t* b, void* channel)
{
    const int result = Record("PLAY_MediaNextPeek", {Ptr(a), Ptr(b), Ptr(channel)});
    WriteOut(a);
    WriteOut(b);
    return result;
}

// The rate is wrapped directly so that it stays a double in the log. Passing it through as an
// integer would lose the fraction, for instance turning 1.5 into 1.
int RecordingCardLibrary::PLAY_MediaNextSetRate(double rate, void* channel)
{
    const int result = Record("PLAY_MediaNextSetRate", {CardArg(rate), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextGetStatus(unsigned* status, void* channel)
{
    const int result = Record("PLAY_MediaNextGetStatus", {Ptr(status), Ptr(channel)});
    WriteOut(status);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetContrast(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaNextSetContrast", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetBrightness(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaNextSetBrightness", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetHue(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaNextSetHue", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetSaturation(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaNextSetSaturation", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextGetContrast(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaNextGetContrast", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextGetBrightness(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaNextGetBrightness", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextGetHue(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaNextGetHue", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextGetSaturation(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaNextGetSaturation", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetDvdAudioIndex(unsigned n, void* channel)
{
    const int result = Record("PLAY_MediaNextSetDvdAudioIndex", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetDvdSubPictureIndex(unsigned n, void* channel)
{
    const int result = Record("PLAY_MediaNextSetDvdSubPictureIndex", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaNextSetDemultiplexerNumber(unsigned n, void* channel)
{
    const int result = Record("PLAY_MediaNextSetDemultiplexerNumber", {Num(n), Ptr(channel)});
    return result;
}

// The file information is left unwritten; only the pointer is logged. The same holds for
// PLAY_GetFileInformation.
int RecordingCardLibrary::PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* channel)
{
    const int result = Record("PLAY_GetNextFileInformation", {Ptr(info), Ptr(channel)});
    return result;
}

// Nothing moves from next to current, because no media state is kept. The Next functions and their
// plain counterparts are independent log entries.
int RecordingCardLibrary::PLAY_MediaSwitch(void* channel)
{
    const int result = Record("PLAY_MediaSwitch", {Ptr(channel)});
    return result;
}

// Play, pause and stop do not influence PLAY_MediaGetStatus, which reports the SetOutValue number.
// A test that steps through states changes that value itself.
int RecordingCardLibrary::PLAY_MediaPlay(void* channel)
{
    const int result = Record("PLAY_MediaPlay", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaPause(void* channel)
{
    const int result = Record("PLAY_MediaPause", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaStop(void* channel)
{
    const int result = Record("PLAY_MediaStop", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSeek(std::uint32_t start, std::uint32_t end, void* channel)
{
    const int result = Record("PLAY_MediaSeek", {Num(start), Num(end), Ptr(channel)});
    return result;
}

// As in PLAY_MediaNextPeek, both positions receive the one shared value, so a test cannot script a
// start that differs from the end.
int RecordingCardLibrary::PLAY_MediaPeek(std::uint32_t* a, std::uint32_t* b, void* channel)
{
    const int result = Record("PLAY_MediaPeek", {Ptr(a), Ptr(b), Ptr(channel)});
    WriteOut(a);
    WriteOut(b);
    return result;
}

int RecordingCardLibrary::PLAY_MediaEnableFirstFramePause(void* channel)
{
    const int result = Record("PLAY_MediaEnableFirstFramePause", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaDisableFirstFramePause(void* channel)
{
    const int result = Record("PLAY_MediaDisableFirstFramePause", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetStatus(unsigned* status, void* channel)
{
    const int result = Record("PLAY_MediaGetStatus", {Ptr(status), Ptr(channel)});
    WriteOut(status);
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetTimeCode(std::uint32_t* timeCode, void* channel)
{
    const int result = Record("PLAY_MediaGetTimeCode", {Ptr(timeCode), Ptr(channel)});
    WriteOut(timeCode);
    return result;
}

// Logged as a double, as in PLAY_MediaNextSetRate, so tests compare against the double alternative
// of the argument.
int RecordingCardLibrary::PLAY_MediaSetRate(double rate, void* channel)
{
    const int result = Record("PLAY_MediaSetRate", {CardArg(rate), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetContrast(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaGetContrast", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetBrightness(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaGetBrightness", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetHue(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaGetHue", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaGetSaturation(unsigned* value, void* channel)
{
    const int result = Record("PLAY_MediaGetSaturation", {Ptr(value), Ptr(channel)});
    WriteOut(value);
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetDvdAudioIndex(unsigned n, void* channel)
{
    const int result = Record("PLAY_MediaSetDvdAudioIndex", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetDvdSubPictureIndex(unsigned n, void* channel)
{
    const int result = Record("PLAY_MediaSetDvdSubPictureIndex", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetDVDSubEnable(int enable, void* channel)
{
    const int result = Record("PLAY_MediaSetDVDSubEnable", {Num(enable), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* channel)
{
    const int result = Record("PLAY_GetFileInformation", {Ptr(info), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_EnableVideoPlayback(unsigned n, void* channel)
{
    const int result = Record("PLAY_EnableVideoPlayback", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_DisableVideoPlayback(unsigned n, void* channel)
{
    const int result = Record("PLAY_DisableVideoPlayback", {Num(n), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetContrast(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaSetContrast", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetBrightness(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaSetBrightness", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetSaturation(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaSetSaturation", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_MediaSetHue(unsigned value, void* channel)
{
    const int result = Record("PLAY_MediaSetHue", {Num(value), Ptr(channel)});
    return result;
}

// Writes through its pointer as the getters do: a value the caller placed in picture is replaced
// by the out-value, and the log holds only the address.
int RecordingCardLibrary::PLAY_SetBackgroundPicture(std::uint32_t* picture, void* channel)
{
    const int result = Record("PLAY_SetBackgroundPicture", {Ptr(picture), Ptr(channel)});
    WriteOut(picture);
    return result;
}

int RecordingCardLibrary::PLAY_SetDveDestWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel)
{
    const int result = Record("PLAY_SetDveDestWindow", {Num(a), Num(b), Num(c), Num(d), Num(e), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_SetDveSourceWindow(unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, void* channel)
{
    const int result = Record("PLAY_SetDveSourceWindow", {Num(a), Num(b), Num(c), Num(d), Num(e), Ptr(channel)});
    return result;
}

// Logs the address of the rectangles and the numbers beside it. The array is not read, so its
// elements are not available from the log.
int RecordingCardLibrary::PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, unsigned a, unsigned b, void* channel, int c)
{
    const int result = Record("PLAY_SetMosaicRectangles", {Ptr(rects), Num(a), Num(b), Ptr(channel), Num(c)});
    return result;
}

int RecordingCardLibrary::PLAY_SetVideoOverlayMode(unsigned mode, void* channel)
{
    const int result = Record("PLAY_SetVideoOverlayMode", {Num(mode), Ptr(channel)});
    return result;
}

// No picture data is produced; info is logged by address and left as the caller set it.
int RecordingCardLibrary::PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* channel)
{
    const int result = Record("PLAY_TakeOutputPicture", {Ptr(info), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_EnableWindowRatioAutoAdjust(unsigned window, void* channel)
{
    const int result = Record("PLAY_EnableWindowRatioAutoAdjust", {Num(window), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_DisableWindowRatioAutoAdjust(unsigned window, void* channel)
{
    const int result = Record("PLAY_DisableWindowRatioAutoAdjust", {Num(window), Ptr(channel)});
    return result;
}

// param is passed by value and may be gone once the call returns, so its bytes are logged instead
// of an address. The other two preview functions do the same.
int RecordingCardLibrary::PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param)
{
    const int result = Record("PLAY_SetPlaybackPreview", {Ptr(window), Bytes(param)});
    return result;
}

int RecordingCardLibrary::PLAY_SetCapturePreview(void* window, unsigned channel, _PREVIDW_PARAM param)
{
    const int result = Record("PLAY_SetCapturePreview", {Ptr(window), Num(channel), Bytes(param)});
    return result;
}

int RecordingCardLibrary::PLAY_SetPlaybackPreview_Copy(void* channel, _PREVIDW_PARAM param)
{
    const int result = Record("PLAY_SetPlaybackPreview_Copy", {Ptr(channel), Bytes(param)});
    return result;
}

int RecordingCardLibrary::PLAY_SetAudioVolumn(unsigned value, void* channel)
{
    const int result = Record("PLAY_SetAudioVolumn", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_SetBaseAudioVolumn(unsigned value, void* channel)
{
    const int result = Record("PLAY_SetBaseAudioVolumn", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_SetAudioChannel(unsigned value, void* channel)
{
    const int result = Record("PLAY_SetAudioChannel", {Num(value), Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_SetAudioPlayBackMode(unsigned value, void* channel)
{
    const int result = Record("PLAY_SetAudioPlayBackMode", {Num(value), Ptr(channel)});
    return result;
}

// Both volumes come from the same out-value, so they always match within one call unless another
// thread changes the script between the two writes.
int RecordingCardLibrary::PLAY_GetAudioVolumn(unsigned* a, unsigned* b, void* channel)
{
    const int result = Record("PLAY_GetAudioVolumn", {Ptr(a), Ptr(b), Ptr(channel)});
    WriteOut(a);
    WriteOut(b);
    return result;
}

int RecordingCardLibrary::PLAY_EnableAudioVolumnAutoAdjust(void* channel, int level)
{
    const int result = Record("PLAY_EnableAudioVolumnAutoAdjust", {Ptr(channel), Num(level)});
    return result;
}

int RecordingCardLibrary::PLAY_DisableAudioVolumnAutoAdjust(void* channel)
{
    const int result = Record("PLAY_DisableAudioVolumnAutoAdjust", {Ptr(channel)});
    return result;
}

int RecordingCardLibrary::PLAY_SetCaptureAudioVolumn(void* channel, unsigned a, unsigned b, unsigned c)
{
    const int result = Record("PLAY_SetCaptureAudioVolumn", {Ptr(channel), Num(a), Num(b), Num(c)});
    return result;
}

// a is an input and is logged as a number; b and c are outputs and both receive the shared value.
int RecordingCardLibrary::PLAY_GetCaptureAudioVolumn(void* channel, unsigned a, unsigned* b, unsigned* c)
{
    const int result = Record("PLAY_GetCaptureAudioVolumn", {Ptr(channel), Num(a), Ptr(b), Ptr(c)});
    WriteOut(b);
    WriteOut(c);
    return result;
}

// The address comes from SetOutPointer. If the code under test draws into the buffer, the test
// must have supplied memory large enough for a frame.
int RecordingCardLibrary::PLAY_CgGetBufferAddress(void** buffer, void* channel)
{
    const int result = Record("PLAY_CgGetBufferAddress", {Ptr(buffer), Ptr(channel)});
    WritePointer(buffer);
    return result;
}

// The buffer is not read. Comparing the logged address with the SetOutPointer value shows whether
// the caller returned the buffer it was given.
int RecordingCardLibrary::PLAY_UpdateOneCgFrame(void* buffer, void* channel)
{
    const int result = Record("PLAY_UpdateOneCgFrame", {Ptr(buffer), Ptr(channel)});
    return result;
}

// Records where the pixels are and how many bytes were announced, without copying them. A test
// that checks image content must look at the source memory while it is still alive.
int RecordingCardLibrary::PLAY_UpdateOneCgFrameFrom(const void* pixels, std::uint32_t bytes, void* channel)
{
    return Record("PLAY_UpdateOneCgFrameFrom", {Ptr(pixels), Num(bytes), Ptr(channel)});
}

}  // namespace playout::fakes
