// Card wrapper: the program-channel operations against the recording card library: the guard
// without a channel, the argument order of every call, the once-only enabling of video playback,
// the stopped state, and keeping the channel.
#include "Corestead/card/CNVCard.h"

#include "CoresteadTest/RecordingCardLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using playout::fakes::Bytes;
using playout::fakes::CardCall;
using playout::fakes::Num;
using playout::fakes::Ptr;
using playout::fakes::RecordingCardLibrary;
using playout::fakes::Text;

namespace {

// Differs from 0 and from the -1 of mapped operations, so a result tells whether the wrapper
// passed the library's error on or replaced it.
constexpr int kLibraryError = 7;
// A made-up address that is compared but not dereferenced, so nothing has to exist behind it.
void* const kChannel = reinterpret_cast<void*>(0xC4A1);

// Only the address of this function matters to the tests; it has to have the callback's signature
// to be accepted by SetEndEventCallback.
int EndCallback(_MEDIA_SINGAL_INFO*)
{
    return 0;
}

// Values and out-variables the operations are called with; the expected calls name their
// addresses, so an argument in the wrong position shows.
struct Args {
    // There are two variables of each numeric type because some operations fill two: with u1 and
    // u2 at different addresses, exchanged out-parameters are noticed.
    unsigned u1 = 0;
    unsigned u2 = 0;
    std::uint32_t t1 = 0;
    std::uint32_t t2 = 0;
    void* event = nullptr;
    void* buffer = nullptr;
    MEDIA_FILE_INFORMATION info{};
    _PICTURE_INFO picture{};
    MOSAIC_RECTANGLE rects[2]{};
    std::uint32_t pixels[4]{};
    _PREVIDW_PARAM preview = MakePreview();
    // Only the addresses of these three ints are used, as user data, callback and window, so their
    // type and value are of no interest.
    int user = 0;
    int sourceCallback = 0;
    int window = 0;

    // Gives each byte its position plus one, so a record that arrives shifted, cut short or zeroed
    // differs from the original: the first byte is 1, the second 2. Padding is filled as well,
    // since Bytes compares it.
    static _PREVIDW_PARAM MakePreview()
    {
        _PREVIDW_PARAM param{};
        auto* bytes = reinterpret_cast<unsigned char*>(&param);
        for (std::size_t k = 0; k < sizeof(param); ++k)
            bytes[k] = static_cast<unsigned char>(k + 1);
        // The value wraps after 255, so index 255 would hold 0 again; neighbouring bytes still
        // differ.
        return param;
    }
};

// Pairs one wrapper operation with the library call it must produce. The expected call is a
// function and not a stored value because it contains addresses inside Args, which exist only once
// the running test has made its own Args. Both functions therefore have to be given the same Args
// object.
struct ChannelCase {
    const char* name;
    std::function<int(CNVCard&, Args&)> call;
    std::function<CardCall(Args&)> expected;  // the library call the operation makes
    int resultOnError;                        // the wrapper's result when the library fails
};

// GoogleTest looks this up next to the type and prints the case name with it. Without it a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* out)
{
    *out << c.name;
}

// The expected call is written in an extra pair of parentheses because the preprocessor would
// otherwise split the braced list at its commas; those parentheses then become the constructor
// call after CardCall. The call argument is pasted behind "c.", so it is written as a bare member
// call. The cast of a to void keeps cases that use no Args member free of unused-parameter
// warnings.
#define CASE(name, call, expected) ChannelCase{name, [](CNVCard& c, Args& a) { (void)a; return c.call; }, \
                                               [](Args& a) { (void)a; return CardCall expected; }, kLibraryError}
// For operations that turn a library error into -1. The choice is made per operation, not per
// group: SetVideoOutHue is mapped, while SetVideoInHue passes the error through and is listed with
// CASE.
#define MAPPED(name, call, expected) ChannelCase{name, [](CNVCard& c, Args& a) { (void)a; return c.call; }, \
                                                 [](Args& a) { (void)a; return CardCall expected; }, -1}

// Every operation that needs the program channel, with the library call it makes.
const std::vector<ChannelCase>& GuardedCases()
{
    // Static, so the returned reference stays valid and both suites read the same list. Each name
    // becomes part of a test name, so it must be unique and consist of letters, digits and
    // underscores; that is why the second SetMosaicRectangles entry is called
    // ClearMosaicRectangles. Video playback 1 is left out because HoldChannel has already enabled
    // it, and enabling it again makes no library call to compare.
    static const std::vector<ChannelCase> cases = {
        CASE("InitialEndOfFilePlaybackEvent", InitialEndOfFilePlaybackEvent(L"SDKEndEventName", a.event),
             ({"PLAY_InitialEndOfFilePlaybackEvent", {Text(L"SDKEndEventName"), Ptr(&a.event), Ptr(kChannel)}})),
        CASE("SetEndEventCallback", SetEndEventCallback(&EndCallback, &a.user),
             ({"PLAY_MediaSetEndOfSignalFun", {Ptr(kChannel), Ptr(reinterpret_cast<const void*>(&EndCallback)), Ptr(&a.user)}})),
        CASE("SetSourceEventCallback", SetSourceEventCallback(&a.sourceCallback, &a.user),
             ({"PLAY_SetSourceEventCallback", {Ptr(kChannel), Ptr(&a.sourceCallback), Ptr(&a.user)}})),
        CASE("SetDefaultScreenOnMediaEnd", SetDefaultScreenOnMediaEnd(1, 0),
             ({"PLAY_SetDefaultScreenOnMediaEnd", {Ptr(kChannel), Num(1), Num(0)}})),
        // Next deck
        CASE("MediaNextOpen", MediaNextOpen(L"/media/a.mxf"),
             ({"PLAY_MediaNextOpen", {Text(L"/media/a.mxf"), Ptr(kChannel)}})),
        CASE("MediaNextOpenEx", MediaNextOpenEx(L"/media/b.mxf", a.u1),
             ({"PLAY_MediaNextOpenEx", {Text(L"/media/b.mxf"), Ptr(kChannel), Ptr(&a.u1)}})),
        CASE("MediaNextSeek", MediaNextSeek(0x00000A05, 0x00011000),
             ({"PLAY_MediaNextSeek", {Num(0x00000A05), Num(0x00011000), Ptr(kChannel)}})),
        CASE("MediaNextPeek", MediaNextPeek(a.t1, a.t2),
             ({"PLAY_MediaNextPeek", {Ptr(&a.t1), Ptr(&a.t2), Ptr(kChannel)}})),
        CASE("MediaNextSetRate", MediaNextSetRate(1.5), ({"PLAY_MediaNextSetRate", {1.5, Ptr(kChannel)}})),
        CASE("MediaNextGetStatus", MediaNextGetStatus(a.u1), ({"PLAY_MediaNextGetStatus", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaNextSetContrast", MediaNextSetContrast(11), ({"PLAY_MediaNextSetContrast", {Num(11), Ptr(kChannel)}})),
        CASE("MediaNextSetBrightness", MediaNextSetBrightness(12), ({"PLAY_MediaNextSetBrightness", {Num(12), Ptr(kChannel)}})),
        CASE("MediaNextSetHue", MediaNextSetHue(13), ({"PLAY_MediaNextSetHue", {Num(13), Ptr(kChannel)}})),
        CASE("MediaNextSetSaturation", MediaNextSetSaturation(14), ({"PLAY_MediaNextSetSaturation", {Num(14), Ptr(kChannel)}})),
        CASE("MediaNextGetContrast", MediaNextGetContrast(a.u1), ({"PLAY_MediaNextGetContrast", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaNextGetBrightness", MediaNextGetBrightness(a.u1), ({"PLAY_MediaNextGetBrightness", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaNextGetHue", MediaNextGetHue(a.u1), ({"PLAY_MediaNextGetHue", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaNextGetSaturation", MediaNextGetSaturation(a.u1), ({"PLAY_MediaNextGetSaturation", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaNextSetDvdAudioIndex", MediaNextSetDvdAudioIndex(2), ({"PLAY_MediaNextSetDvdAudioIndex", {Num(2), Ptr(kChannel)}})),
        CASE("MediaNextSetDvdSubPictureIndex", MediaNextSetDvdSubPictureIndex(3),
             ({"PLAY_MediaNextSetDvdSubPictureIndex", {Num(3), Ptr(kChannel)}})),
        CASE("MediaNextSetDemultiplexerNumber", MediaNextSetDemultiplexerNumber(4),
             ({"PLAY_MediaNextSetDemultiplexerNumber", {Num(4), Ptr(kChannel)}})),
        CASE("GetNextFileInformation", GetNextFileInformation(a.info),
             ({"PLAY_GetNextFileInformation", {Ptr(&a.info), Ptr(kChannel)}})),
        // On-air deck
        CASE("MediaSwitch", MediaSwitch(), ({"PLAY_MediaSwitch", {Ptr(kChannel)}})),
        CASE("MediaPlay", MediaPlay(), ({"PLAY_MediaPlay", {Ptr(kChannel)}})),
        CASE("MediaPause", MediaPause(), ({"PLAY_MediaPause", {Ptr(kChannel)}})),
        CASE("MediaStop", MediaStop(), ({"PLAY_MediaStop", {Ptr(kChannel)}})),
        CASE("MediaSeek", MediaSeek(0x01020304, 0x01030000), ({"PLAY_MediaSeek", {Num(0x01020304), Num(0x01030000), Ptr(kChannel)}})),
        CASE("MediaPeek", MediaPeek(a.t1, a.t2), ({"PLAY_MediaPeek", {Ptr(&a.t1), Ptr(&a.t2), Ptr(kChannel)}})),
        CASE("MediaEnableFirstFramePause", MediaEnableFirstFramePause(), ({"PLAY_MediaEnableFirstFramePause", {Ptr(kChannel)}})),
        CASE("MediaDisableFirstFramePause", MediaDisableFirstFramePause(), ({"PLAY_MediaDisableFirstFramePause", {Ptr(kChannel)}})),
        CASE("MediaGetStatus", MediaGetStatus(a.u1), ({"PLAY_MediaGetStatus", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaGetTimeCode", MediaGetTimeCode(a.t1), ({"PLAY_MediaGetTimeCode", {Ptr(&a.t1), Ptr(kChannel)}})),
        CASE("MediaSetRate", MediaSetRate(0.5), ({"PLAY_MediaSetRate", {0.5, Ptr(kChannel)}})),
        CASE("MediaGetContrast", MediaGetContrast(a.u1), ({"PLAY_MediaGetContrast", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaGetBrightness", MediaGetBrightness(a.u1), ({"PLAY_MediaGetBrightness", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaGetHue", MediaGetHue(a.u1), ({"PLAY_MediaGetHue", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaGetSaturation", MediaGetSaturation(a.u1), ({"PLAY_MediaGetSaturation", {Ptr(&a.u1), Ptr(kChannel)}})),
        CASE("MediaSetDvdAudioIndex", MediaSetDvdAudioIndex(5), ({"PLAY_MediaSetDvdAudioIndex", {Num(5), Ptr(kChannel)}})),
        CASE("MediaSetDvdSubPictureIndex", MediaSetDvdSubPictureIndex(6), ({"PLAY_MediaSetDvdSubPictureIndex", {Num(6), Ptr(kChannel)}})),
        CASE("MediaSetDVDSubEnable", MediaSetDVDSubEnable(1), ({"PLAY_MediaSetDVDSubEnable", {Num(1), Ptr(kChannel)}})),
        CASE("GetFileInformation", GetFileInformation(a.info), ({"PLAY_GetFileInformation", {Ptr(&a.info), Ptr(kChannel)}})),
        // Output picture
        CASE("EnableVideoPlayback2", EnableVideoPlayback(2), ({"PLAY_EnableVideoPlayback", {Num(2), Ptr(kChannel)}})),
        CASE("DisableVideoPlayback2", DisableVideoPlayback(2), ({"PLAY_DisableVideoPlayback", {Num(2), Ptr(kChannel)}})),
        MAPPED("SetVideoOutContrast", SetVideoOutContrast(21), ({"PLAY_MediaSetContrast", {Num(21), Ptr(kChannel)}})),
        MAPPED("SetVideoOutBrightness", SetVideoOutBrightness(22), ({"PLAY_MediaSetBrightness", {Num(22), Ptr(kChannel)}})),
        MAPPED("SetVideoOutSaturation", SetVideoOutSaturation(23), ({"PLAY_MediaSetSaturation", {Num(23), Ptr(kChannel)}})),
        MAPPED("SetVideoOutHue", SetVideoOutHue(24), ({"PLAY_MediaSetHue", {Num(24), Ptr(kChannel)}})),
        CASE("SetBgPic", SetBgPic(a.pixels), ({"PLAY_SetBackgroundPicture", {Ptr(a.pixels), Ptr(kChannel)}})),
        CASE("SetDveDestWindow", SetDveDestWindow(1, 2, 3, 4, 5),
             ({"PLAY_SetDveDestWindow", {Num(1), Num(2), Num(3), Num(4), Num(5), Ptr(kChannel)}})),
        CASE("SetDveSourceWindow", SetDveSourceWindow(6, 7, 8, 9, 10),
             ({"PLAY_SetDveSourceWindow", {Num(6), Num(7), Num(8), Num(9), Num(10), Ptr(kChannel)}})),
        CASE("SetMosaicRectangles", SetMosaicRectangles(a.rects, 2, 0, 1),
             ({"PLAY_SetMosaicRectangles", {Ptr(a.rects), Num(2), Num(0), Ptr(kChannel), Num(1)}})),
        CASE("ClearMosaicRectangles", SetMosaicRectangles(nullptr, 0, 0, 0),
             ({"PLAY_SetMosaicRectangles", {Ptr(nullptr), Num(0), Num(0), Ptr(kChannel), Num(0)}})),
        CASE("SetVideoOverlayMode", SetVideoOverlayMode(288), ({"PLAY_SetVideoOverlayMode", {Num(288), Ptr(kChannel)}})),
        CASE("TakeOutputPicture", TakeOutputPicture(a.picture), ({"PLAY_TakeOutputPicture", {Ptr(&a.picture), Ptr(kChannel)}})),
        // Previews, audio, caption buffer
        CASE("SetPlaybackPreview_Copy", SetPlaybackPreview_Copy(a.preview),
             ({"PLAY_SetPlaybackPreview_Copy", {Ptr(kChannel), Bytes(a.preview)}})),
        CASE("SetAudioVolumn", SetAudioVolumn(200), ({"PLAY_SetAudioVolumn", {Num(200), Ptr(kChannel)}})),
        CASE("SetBaseAudioVolumn", SetBaseAudioVolumn(201), ({"PLAY_SetBaseAudioVolumn", {Num(201), Ptr(kChannel)}})),
        CASE("SetAudioChannel", SetAudioChannel(3), ({"PLAY_SetAudioChannel", {Num(3), Ptr(kChannel)}})),
        CASE("SetAudioPlayBackMode", SetAudioPlayBackMode(2), ({"PLAY_SetAudioPlayBackMode", {Num(2), Ptr(kChannel)}})),
        CASE("GetAudioVolumn", GetAudioVolumn(a.u1, a.u2), ({"PLAY_GetAudioVolumn", {Ptr(&a.u1), Ptr(&a.u2), Ptr(kChannel)}})),
        CASE("EnableAudioVolumnAutoAdjust", EnableAudioVolumnAutoAdjust(30),
             ({"PLAY_EnableAudioVolumnAutoAdjust", {Ptr(kChannel), Num(30)}})),
        CASE("DisableAudioVolumnAutoAdjust", DisableAudioVolumnAutoAdjust(), ({"PLAY_DisableAudioVolumnAutoAdjust", {Ptr(kChannel)}})),
        CASE("SetCaptureAudioVolumn", SetCaptureAudioVolumn(0, 128, 200),
             ({"PLAY_SetCaptureAudioVolumn", {Ptr(kChannel), Num(0), Num(128), Num(200)}})),
        CASE("GetCaptureAudioVolumn", GetCaptureAudioVolumn(1, a.u1, a.u2),
             ({"PLAY_GetCaptureAudioVolumn", {Ptr(kChannel), Num(1), Ptr(&a.u1), Ptr(&a.u2)}})),
        CASE("CgGetBufferAddress", CgGetBufferAddress(a.buffer), ({"PLAY_CgGetBufferAddress", {Ptr(&a.buffer), Ptr(kChannel)}})),
        CASE("UpdateOneCgFrame", UpdateOneCgFrame(a.pixels), ({"PLAY_UpdateOneCgFrame", {Ptr(a.pixels), Ptr(kChannel)}})),
        CASE("UpdateOneCgFrameFrom", UpdateOneCgFrameFrom(a.pixels, 640), ({"PLAY_UpdateOneCgFrameFrom", {Ptr(a.pixels), Num(640), Ptr(kChannel)}})),
        // Input settings that only need the channel to be open
        MAPPED("SetVideoInContrast", SetVideoInContrast(1, 90, 2), ({"SYS_SetVideoInputContrast", {Num(1), Num(90), Num(2)}})),
        MAPPED("SetVideoInBrightness", SetVideoInBrightness(1, 91, 2), ({"SYS_SetVideoInputBrightness", {Num(1), Num(91), Num(2)}})),
        MAPPED("SetVideoInSaturation", SetVideoInSaturation(1, 92, 2), ({"SYS_SetVideoInputSaturation", {Num(1), Num(92), Num(2)}})),
        CASE("SetVideoInHue", SetVideoInHue(1, 93, 2), ({"SYS_SetVideoInputHue", {Num(1), Num(93), Num(2)}})),
    };
    return cases;
}

#undef CASE
#undef MAPPED

// Made anew in each test, so neither recorded calls nor the wrapper's flags carry over from one
// test to the next.
struct Fixture {
    std::shared_ptr<RecordingCardLibrary> library = std::make_shared<RecordingCardLibrary>();
    // Has to stay below library: members are initialized in the order of declaration, and the card
    // is built from that pointer. The test keeps its own shared pointer, so it can script and read
    // the library while the card uses it.
    CNVCard card{library};

    // Holds kChannel with playback already enabled, so a case's own call is the only one.
    void HoldChannel()
    {
        // Hands the channel over directly, which makes no library call and needs no scripted open.
        card.SetProgramChannelHandle(kChannel);
        // A failed ASSERT leaves only this helper, not the test that called it. It also requires
        // the helper to return void.
        ASSERT_EQ(card.EnableVideoPlayback(1), 0);
        library->ClearCalls();
    }
};

// Runs the three tests below for each entry of GuardedCases(), so an operation added to that list
// is checked at once for its guard, its argument order and its error result.
class CNVCardGuarded : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(CNVCardGuarded, Returns4096WithoutCallingTheLibraryWhileNoChannelIsOpen)
{
    Fixture f;
    Args args;
    EXPECT_EQ(GetParam().call(f.card, args), CNVCard::kNoProgramChannel);
    // The streamed message is evaluated only when the expectation fails, that is when there is at
    // least one call, so the index 0 is not applied to an empty list.
    EXPECT_TRUE(f.library->Calls().empty()) << f.library->Calls()[0];
    // A refused operation must leave no trace in the state either. This matters for MediaStop and
    // the other deck commands, which change these flags when they do reach the card.
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    EXPECT_EQ(f.card.IsMediaStopped(), 0);
}

TEST_P(CNVCardGuarded, PassesTheChannelInTheLibrarysArgumentOrder)
{
    Fixture f;
    f.HoldChannel();
    Args args;
    EXPECT_EQ(GetParam().call(f.card, args), 0);
    // One call is right only because HoldChannel has enabled playback; otherwise MediaPlay, for
    // instance, would record the enable as well and give 2. The ASSERT also keeps the next line
    // from indexing an empty list.
    ASSERT_EQ(f.library->Calls().size(), 1u);
    EXPECT_EQ(f.library->Calls()[0], GetParam().expected(args));
}

TEST_P(CNVCardGuarded, ReturnsTheLibrarysErrorOrMinusOneForMappedOperations)
{
    Fixture f;
    f.HoldChannel();
    // Has to come after HoldChannel, whose own EnableVideoPlayback(1) must succeed.
    f.library->SetDefaultResult(kLibraryError);
    Args args;
    // With the library failing by 7, MediaPlay returns 7 while SetVideoOutContrast returns -1.
    EXPECT_EQ(GetParam().call(f.card, args), GetParam().resultOnError);
}

// The last argument names the tests after the operation instead of numbering them, so a failure
// can be found and run by name.
INSTANTIATE_TEST_SUITE_P(Operations, CNVCardGuarded, ::testing::ValuesIn(GuardedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CNVCardUnguarded, PreviewsNeedNoChannelAndPassTheirArgumentsUnchanged)
{
    Fixture f;
    Args args;
    f.library->SetDefaultResult(kLibraryError);
    // No channel is held here, so getting the library's error back proves that the call went
    // through: a guard would have answered with kNoProgramChannel.
    EXPECT_EQ(f.card.SetPlaybackPreview(&args.window, args.preview), kLibraryError);
    EXPECT_EQ(f.card.SetCapturePreview(&args.window, 2, args.preview), kLibraryError);
    const auto calls = f.library->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (CardCall{"PLAY_SetPlaybackPreview", {Ptr(&args.window), Bytes(args.preview)}}));
    EXPECT_EQ(calls[1], (CardCall{"PLAY_SetCapturePreview", {Ptr(&args.window), Num(2), Bytes(args.preview)}}));
}

// These switches are called without looking at a result, so the empty call list is the whole
// evidence. Both directions of both switches are tried, because enabling and disabling lead to
// different library functions.
TEST(CNVCardUnguarded, AutoAdjustSwitchesDoNothingWithoutAChannel)
{
    Fixture f;
    f.card.SetWindowRatioAutoAdjust(1, 1);
    f.card.SetWindowRatioAutoAdjust(0, 2);
    f.card.SetVolumnAutoAdjust(1, 0);
    f.card.SetVolumnAutoAdjust(0, 0);
    EXPECT_TRUE(f.library->Calls().empty());
}

TEST(CNVCardUnguarded, AutoAdjustSwitchesCallTheLibraryWithTheChannel)
{
    Fixture f;
    f.card.SetProgramChannelHandle(kChannel);
    // The first argument chooses between enabling and disabling, the second is the window: (1, 2)
    // becomes an enable for window 2, and (0, 3) a disable for window 3.
    f.card.SetWindowRatioAutoAdjust(1, 2);
    f.card.SetWindowRatioAutoAdjust(0, 3);
    f.card.SetVolumnAutoAdjust(1, 99);  // the second argument is not used
    f.card.SetVolumnAutoAdjust(0, 99);
    // The window calls take the channel last and the volume calls take it first. The level 20
    // comes from the wrapper, although the caller passed 99.
    const std::vector<CardCall> expected = {
        {"PLAY_EnableWindowRatioAutoAdjust", {Num(2), Ptr(kChannel)}},
        {"PLAY_DisableWindowRatioAutoAdjust", {Num(3), Ptr(kChannel)}},
        {"PLAY_EnableAudioVolumnAutoAdjust", {Ptr(kChannel), Num(20)}},
        {"PLAY_DisableAudioVolumnAutoAdjust", {Ptr(kChannel)}},
    };
    EXPECT_EQ(f.library->Calls(), expected);
}

// --- Enabling video playback once ------------------------------------------------------------------

class CNVCardDeckCommand : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(CNVCardDeckCommand, FirstDeckCommandEnablesVideoPlaybackFirstAndOnlyOnce)
{
    Fixture f;
    // Sets the channel without HoldChannel, because here playback must still be off when the
    // command arrives.
    f.card.SetProgramChannelHandle(kChannel);
    Args args;
    EXPECT_EQ(GetParam().call(f.card, args), 0);
    // For MediaPause the list reads: enable playback 1, then pause. The order matters as much as
    // the presence of the enable, so the whole list is compared.
    const std::vector<CardCall> first = {{"PLAY_EnableVideoPlayback", {Num(1), Ptr(kChannel)}}, GetParam().expected(args)};
    EXPECT_EQ(f.library->Calls(), first);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);

    f.library->ClearCalls();
    f.card.MediaPlay();  // leaves the deck unstopped, so a repeated stop still reaches the card
    // Drops the record of the MediaPlay just made, so that the comparison below sees the repeated
    // command alone.
    f.library->ClearCalls();
    EXPECT_EQ(GetParam().call(f.card, args), 0);
    // A list of one element: the flag set by the first command spares the second enable.
    EXPECT_EQ(f.library->Calls(), std::vector<CardCall>{GetParam().expected(args)});
}

TEST_P(CNVCardDeckCommand, RefusedEnableIsTriedAgainBeforeTheNextDeckCommand)
{
    Fixture f;
    f.card.SetProgramChannelHandle(kChannel);
    // Only one error is queued, so the first enable is refused and the next one falls back to the
    // default 0.
    f.library->QueueResults("PLAY_EnableVideoPlayback", {kLibraryError});
    Args args;
    EXPECT_EQ(GetParam().call(f.card, args), 0) << "the deck command's own result counts";
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    f.card.MediaPlay();
    // One refused enable from the command under test plus one accepted from MediaPlay makes 2. Had
    // the wrapper set its flag in spite of the refusal, the count would stay at 1.
    EXPECT_EQ(f.library->CallCount("PLAY_EnableVideoPlayback"), 2u);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);
}

// Selects the commands that switch playback on by themselves, reusing the calls and expectations
// of GuardedCases(). Selection is by name, so an entry renamed there drops out of this suite
// without an error unless the list below is changed with it.
std::vector<ChannelCase> DeckCommands()
{
    std::vector<ChannelCase> deck;
    for (const ChannelCase& c : GuardedCases()) {
        const std::string name = c.name;
        if (name == "MediaSwitch" || name == "MediaPlay" || name == "MediaPause" || name == "MediaStop" ||
            name == "MediaSeek" || name == "MediaPeek")
            deck.push_back(c);
    }
    return deck;
}

// ValuesIn copies the elements, so the temporary vector returned by DeckCommands() need not live
// on.
INSTANTIATE_TEST_SUITE_P(Commands, CNVCardDeckCommand, ::testing::ValuesIn(DeckCommands()),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for status or time code and preparing the next deck are not deck commands in this sense:
// even with a channel held they must leave playback off.
TEST(CNVCardVideoPlayback, OtherCommandsDoNotEnablePlayback)
{
    Fixture f;
    f.card.SetProgramChannelHandle(kChannel);
    unsigned status = 0;
    std::uint32_t timeCode = 0;
    f.card.MediaGetStatus(status);
    f.card.MediaGetTimeCode(timeCode);
    f.card.MediaNextOpen(L"/media/a.mxf");
    f.card.MediaEnableFirstFramePause();
    EXPECT_EQ(f.library->CallCount("PLAY_EnableVideoPlayback"), 0u);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
}

TEST(CNVCardVideoPlayback, PlaybackOneIsSwitchedOnlyWhenItChanges)
{
    Fixture f;
    f.card.SetProgramChannelHandle(kChannel);
    // A newly set channel counts as playback off, so the wrapper reports success without asking
    // the card.
    EXPECT_EQ(f.card.DisableVideoPlayback(1), 0);
    EXPECT_EQ(f.library->CallCount("PLAY_DisableVideoPlayback"), 0u) << "already off";

    EXPECT_EQ(f.card.EnableVideoPlayback(1), 0);
    EXPECT_EQ(f.card.EnableVideoPlayback(1), 0);
    EXPECT_EQ(f.library->CallCount("PLAY_EnableVideoPlayback"), 1u);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);

    // The flag describes playback 1 only, so there is nothing to compare a request for playback 2
    // with. Both calls go through, which brings the count from 1 to 3.
    EXPECT_EQ(f.card.EnableVideoPlayback(2), 0);
    EXPECT_EQ(f.card.EnableVideoPlayback(2), 0);
    EXPECT_EQ(f.library->CallCount("PLAY_EnableVideoPlayback"), 3u) << "playback 2 always reaches the card";
    EXPECT_EQ(f.card.DisableVideoPlayback(2), 0);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1) << "playback 2 leaves the flag alone";

    EXPECT_EQ(f.card.DisableVideoPlayback(1), 0);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    // Only the calls after the disable are of interest, so the earlier enables are removed before
    // the list is compared.
    f.library->ClearCalls();
    f.card.MediaPause();
    EXPECT_EQ(f.library->Functions(), (std::vector<std::string>{"PLAY_EnableVideoPlayback", "PLAY_MediaPause"}))
        << "after a disable the next deck command enables again";
}

TEST(CNVCardVideoPlayback, RefusedSwitchLeavesTheFlagAsTheCardHasIt)
{
    Fixture f;
    f.card.SetProgramChannelHandle(kChannel);
    // SetResult stays in force until it is changed, so both attempts below are refused; a single
    // queued error would let the second one succeed.
    f.library->SetResult("PLAY_EnableVideoPlayback", kLibraryError);
    EXPECT_EQ(f.card.EnableVideoPlayback(1), kLibraryError);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    EXPECT_EQ(f.card.EnableVideoPlayback(1), kLibraryError) << "a retry reaches the card instead of reporting success";

    f.library->SetResult("PLAY_EnableVideoPlayback", 0);
    // An ASSERT, because the refused disable below is meaningful only if playback is on at this
    // point.
    ASSERT_EQ(f.card.EnableVideoPlayback(1), 0);
    f.library->SetResult("PLAY_DisableVideoPlayback", kLibraryError);
    EXPECT_EQ(f.card.DisableVideoPlayback(1), kLibraryError);
    // The card refused to switch off, so the flag has to keep saying 1.
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);
}

// --- The stopped state ---------------------------------------------------------------------------------

struct StopCase {
    const char* name;
    std::vector<std::string> steps;  // Stop, Play, Switch, Pause, Seek
    // How many of the Stop steps are expected to arrive as PLAY_MediaStop; the others are answered
    // by the wrapper itself.
    std::size_t stopsReachingTheCard;
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

class CNVCardStopped : public ::testing::TestWithParam<StopCase> {};

// Play and Switch end the stopped state, Pause and Seek do not. In Play, Stop, Stop, Play, Stop
// the first stop reaches the card, the second is held back, the second play ends the stopped state
// and the last stop goes through, which gives 2.
TEST_P(CNVCardStopped, RepeatedStopsReachTheCardOnlyAfterPlayOrSwitch)
{
    Fixture f;
    f.HoldChannel();
    for (const std::string& step : GetParam().steps) {
        // Starts at -1, so a step name that matches no branch fails the check below instead of
        // passing as a success.
        int result = -1;
        if (step == "Stop")
            result = f.card.MediaStop();
        else if (step == "Play")
            result = f.card.MediaPlay();
        else if (step == "Switch")
            result = f.card.MediaSwitch();
        else if (step == "Pause")
            result = f.card.MediaPause();
        else if (step == "Seek")
            result = f.card.MediaSeek(0, 0x00000100);
        // Holds for a stop that is held back as well: stopping a stopped deck reports success to
        // the caller.
        EXPECT_EQ(result, 0) << step;
    }
    EXPECT_EQ(f.library->CallCount("PLAY_MediaStop"), GetParam().stopsReachingTheCard);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CNVCardStopped, ::testing::Values(
    StopCase{"StopTwice", {"Stop", "Stop"}, 1},
    StopCase{"StopPlayStop", {"Stop", "Play", "Stop"}, 2},
    StopCase{"StopSwitchStop", {"Stop", "Switch", "Stop"}, 2},
    StopCase{"StopPauseStop", {"Stop", "Pause", "Stop"}, 1},
    StopCase{"StopSeekStop", {"Stop", "Seek", "Stop"}, 1},
    StopCase{"PlayStopStopPlayStop", {"Play", "Stop", "Stop", "Play", "Stop"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CNVCardStoppedState, RefusedStopIsNotRememberedAsAStop)
{
    Fixture f;
    f.HoldChannel();
    // Hits the first stop only; the second finds the queue empty and gets the default 0.
    f.library->QueueResults("PLAY_MediaStop", {kLibraryError});
    EXPECT_EQ(f.card.MediaStop(), kLibraryError);
    // If the refused stop were remembered, the next one would be answered by the wrapper and the
    // deck would go on playing.
    EXPECT_EQ(f.card.IsMediaStopped(), 0);
    EXPECT_EQ(f.card.MediaStop(), 0);
    EXPECT_EQ(f.library->CallCount("PLAY_MediaStop"), 2u) << "the second stop must reach the card";
    EXPECT_EQ(f.card.IsMediaStopped(), 1);
}

TEST(CNVCardStoppedState, ConcurrentStopsReachTheCardOnce)
{
    // The engine's unload, relay switch and backup threads may stop the deck at the same moment.
    constexpr int kThreads = 8;
    // A race shows only in some interleavings, so the same start is repeated 50 times, each with a
    // new Fixture whose counts begin at 0.
    for (int round = 0; round < 50; ++round) {
        Fixture f;
        f.card.SetProgramChannelHandle(kChannel);
        // Enables playback and leaves the deck unstopped before any thread starts. The single
        // enable counted below is this one, so the threads must not add another.
        f.card.MediaPlay();
        // Declared after f, so the threads are joined before f is destroyed even when the round is
        // left early.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&f] {
                f.card.MediaStop();
                // A pause does not end the stopped state, so pausing in one thread must not let a
                // later stop from another thread through.
                f.card.MediaPause();
            });
        // Destroying a jthread joins it, so all calls are finished before the counts are read.
        threads.clear();
        // Eight threads stop the deck, and one of these stops may arrive. If the test and the
        // setting of the stopped state were not one step, two threads could both find the deck
        // running and both call the card.
        ASSERT_EQ(f.library->CallCount("PLAY_MediaStop"), 1u) << "round " << round;
        ASSERT_EQ(f.library->CallCount("PLAY_EnableVideoPlayback"), 1u) << "round " << round;
    }
}

// --- Keeping the program channel -------------------------------------------------------------------------

TEST(CNVCardChannel, OpenKeepsTheChannelTheLibraryOpened)
{
    Fixture f;
    // The library writes this handle into the out-parameter of the open call, so the checks below
    // can follow it to the caller and into the wrapper.
    f.library->SetOpenHandle(kChannel);
    const MEIDA_PROGRAM_INFO info = playout::MakeProgramInfo(1, 0, 3, 2);
    void* handle = nullptr;
    EXPECT_EQ(f.card.OpenProgramChannel(info, handle), 0);
    EXPECT_EQ(handle, kChannel);
    EXPECT_EQ(f.card.GetProgramChannelHandle(), kChannel);
    ASSERT_EQ(f.library->Calls().size(), 1u);
    // The address of the caller's own variable is expected, so the wrapper has to pass it straight
    // to the library and not a local of its own.
    EXPECT_EQ(f.library->Calls()[0], (CardCall{"PLAY_OpenProgramChannel", {Bytes(info), Ptr(&handle)}}));
    // A result of 0 instead of kNoProgramChannel shows that the kept channel also serves the
    // commands that follow.
    EXPECT_EQ(f.card.MediaSwitch(), 0);
}

TEST(CNVCardChannel, FailedOpenKeepsNoChannel)
{
    Fixture f;
    f.library->SetOpenHandle(reinterpret_cast<void*>(0xDEAD));  // what a failing library leaves behind
    f.library->SetResult("PLAY_OpenProgramChannel", kLibraryError);
    void* handle = nullptr;
    EXPECT_EQ(f.card.OpenProgramChannel(playout::MakeProgramInfo(1, 0, 3, 2), handle), kLibraryError);
    // Only the handle kept by the wrapper is checked; what the caller's variable holds after a
    // failed open is left undecided by this test.
    EXPECT_EQ(f.card.GetProgramChannelHandle(), nullptr);
    // Removes the failed open from the record, so that the empty list below speaks for MediaSwitch
    // alone.
    f.library->ClearCalls();
    EXPECT_EQ(f.card.MediaSwitch(), CNVCard::kNoProgramChannel);
    EXPECT_TRUE(f.library->Calls().empty());
}

TEST(CNVCardChannel, ClosingTheHeldChannelLetsItGo)
{
    Fixture f;
    f.HoldChannel();
    // Sets the stopped flag, and HoldChannel has set the playback flag, so the checks below can
    // see the close reset both from 1 to 0.
    f.card.MediaStop();
    EXPECT_EQ(f.card.CloseProgramChannel(kChannel), 0);
    // The stop was recorded before it, so the close is looked for at the end of the list.
    EXPECT_EQ(f.library->Calls().back(), (CardCall{"PLAY_CloseProgramChannel", {Ptr(kChannel)}}));
    EXPECT_EQ(f.card.GetProgramChannelHandle(), nullptr);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    EXPECT_EQ(f.card.IsMediaStopped(), 0);
    f.library->ClearCalls();
    std::uint32_t timeCode = 0;
    EXPECT_EQ(f.card.MediaGetTimeCode(timeCode), CNVCard::kNoProgramChannel) << "no call on a closed channel";
    EXPECT_TRUE(f.library->Calls().empty());
}

TEST(CNVCardChannel, ClosingAnotherOrFailingToCloseKeepsTheHeldChannel)
{
    Fixture f;
    f.HoldChannel();
    void* const other = reinterpret_cast<void*>(0x0711);
    // The library accepts this close, yet the wrapper may let go of its channel only when the
    // closed handle is the held one.
    EXPECT_EQ(f.card.CloseProgramChannel(other), 0);
    EXPECT_EQ(f.card.GetProgramChannelHandle(), kChannel);
    // Closing null is checked apart from another handle, because null is also the value the
    // wrapper reports when it holds no channel.
    EXPECT_EQ(f.card.CloseProgramChannel(nullptr), 0);
    EXPECT_EQ(f.card.GetProgramChannelHandle(), kChannel);
    // Scripted last, so the two closes above still succeed.
    f.library->SetResult("PLAY_CloseProgramChannel", kLibraryError);
    EXPECT_EQ(f.card.CloseProgramChannel(kChannel), kLibraryError);
    EXPECT_EQ(f.card.GetProgramChannelHandle(), kChannel);
    // The channel is still open after the failed close, so its flags stay valid along with the
    // handle.
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);
}

TEST(CNVCardChannel, ANewChannelStartsWithFreshFlags)
{
    Fixture f;
    f.HoldChannel();
    f.card.MediaStop();
    f.card.SetProgramChannelHandle(kChannel);  // the same channel: nothing changes
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 1);
    EXPECT_EQ(f.card.IsMediaStopped(), 1);
    void* const other = reinterpret_cast<void*>(0x0711);
    // The flags describe one channel, so a different handle must begin with both at 0.
    f.card.SetProgramChannelHandle(other);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    EXPECT_EQ(f.card.IsMediaStopped(), 0);
    f.library->ClearCalls();
    // Carried-over flags would show here: a remembered stop would hold this one back, and a
    // remembered enable would leave out the first of the two expected calls.
    f.card.MediaStop();
    const std::vector<CardCall> expected = {{"PLAY_EnableVideoPlayback", {Num(1), Ptr(other)}},
                                            {"PLAY_MediaStop", {Ptr(other)}}};
    EXPECT_EQ(f.library->Calls(), expected);
}

}  // namespace
