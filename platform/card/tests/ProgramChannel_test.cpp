// The program channel's decks on a stepped clock, with clips written for each test.
#include "CardFixture.h"

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

using OnAir = SteppedChannel;

// ---- clip length, trim and end ------------------------------------------------------------------------

struct EndCase {
    // Each case fixes the tick on which a clip must end. The deck ends on the tick after the one
    // that showed its last frame, so a case with playedFrames 35 ends on tick 36.
    const char* name;
    int frames;
    uint32_t in, out;      // packed; both 0: no trim
    uint32_t playedFrames; // frames that go out before the end
    uint32_t endTimeCode;  // time code once ended
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// EndCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndOfMedia : public SteppedChannel, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfMedia, EndsExactlyAtOutWithOneCallbackCarryingItsId)
{
    const auto& c = GetParam();
    const uint32_t id = Open(Clip(c.frames));
    // The trim has to be set between the open and the switch, because MediaNextSeek acts on the
    // clip waiting on the next deck.
    if (c.in != 0 || c.out != 0) {
        ASSERT_EQ(Norvale_PLAY_MediaNextSeek(c.in, c.out, ch), NV_OK);
    }
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // The in point is reported before the first tick. That first tick then shows the in frame
    // itself, so after n ticks the time code stands at in + n - 1.
    EXPECT_EQ(TimeCode(), c.in);

    // Every frame of [in, out) goes out, one per tick, and nothing ends before the last has.
    Advance(c.playedFrames);
    EXPECT_TRUE(ends.Ids().empty());
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PLAYING));
    // One tick beyond the last frame is what ends the clip. The time code then rests on the out
    // point, which is one past the last frame shown.
    Advance(1);
    ASSERT_EQ(ends.Ids(), std::vector<uint32_t>{id});
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_ENDED));
    EXPECT_EQ(TimeCode(), c.endTimeCode);
    // Once only.
    Advance(30);
    EXPECT_EQ(ends.Ids().size(), 1u);

    const auto log = OutputLog();
    // The loop below indexes the log by tick, so a log that is too short has to stop the test
    // here. The extra entry is the tick on which the clip ended.
    ASSERT_GE(log.size(), c.playedFrames + 1);
    // Unpacks the in point to a frame number: frames in the low byte, seconds in the next, minutes
    // in the third, at 25 frames a second and so 1500 a minute. For 1 s 0 frames this gives 1 * 25
    // + 0 = 25. Hours are ignored, so a case with an in point of an hour or more would need
    // another term.
    const uint32_t first = (c.in >> 8 & 0xFF) * 25 + (c.in & 0xFF) + (c.in >> 16 & 0xFF) * 1500;
    for (uint32_t i = 0; i < c.playedFrames; ++i) {
        EXPECT_EQ(log[i].nMediaId, id);
        EXPECT_EQ(log[i].nFrame, first + i) << "tick " << i;
    }
}

// The trimmed case runs from frame 25 up to but not including frame 60 (2 * 25 + 10), hence 35
// frames. In outPastClip the out point of 9 s is cut back to the clip's 30 frames, so frames 20 to
// 29 play and the end time code is frame 30, or 1 s 5 frames.
INSTANTIATE_TEST_SUITE_P(
    Clips, EndOfMedia,
    ::testing::Values(EndCase{"whole", 50, 0, 0, 50, Tc(0, 0, 2, 0)},
                      EndCase{"trimmed", 100, Tc(0, 0, 1, 0), Tc(0, 0, 2, 10), 35, Tc(0, 0, 2, 10)},
                      EndCase{"outPastClip", 30, Tc(0, 0, 0, 20), Tc(0, 0, 9, 0), 10, Tc(0, 0, 1, 5)},
                      EndCase{"oneFrame", 1, 0, 0, 1, Tc(0, 0, 0, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnAir, EndCallbackComesOnTheCardsOwnThread)
{
    Open(Clip(3));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(4);
    // Read straight after Advance with no wait, so the callback must have run by the time Advance
    // returns, although it runs on another thread.
    ASSERT_EQ(ends.threads.size(), 1u);
    EXPECT_NE(ends.threads[0], std::this_thread::get_id());
}

TEST_F(OnAir, EndOfFileEventIsSetAtTheEnd)
{
    void* handle = nullptr;
    ASSERT_EQ(Norvale_PLAY_InitialEndOfFilePlaybackEvent(L"SDKEndEventName_0x1_0_3_41", &handle, ch), NV_OK);
    // The handle given out is a platform::Event of this process, which is why it can be cast and
    // waited on directly.
    auto* event = static_cast<platform::Event*>(handle);
    Open(Clip(5));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    // A zero wait only polls. Five ticks have shown frames 0 to 4, so the clip is still on its
    // last frame and the event must not be set yet.
    EXPECT_FALSE(event->Wait(0ms));
    Advance(1);
    EXPECT_TRUE(event->Wait(0ms));
}

// ---- switching -----------------------------------------------------------------------------------------

TEST_F(OnAir, SwitchTakesEffectAtTheNextFrameBoundary)
{
    const uint32_t a = Open(Clip(100));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(10);  // a shows frames 0..9
    const uint32_t b = Open(Clip(100));
    // Trims b to frames 50 up to 75, so its first frame in the output log cannot be mistaken for
    // one of a's frames around the switch.
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 2, 0), Tc(0, 0, 3, 0), ch), NV_OK);
    uint32_t nextStatus = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextGetStatus(&nextStatus, ch), NV_OK);
    EXPECT_EQ(nextStatus, static_cast<uint32_t>(NV_STATUS_READY));
    // The next deck waits: the on-air clip goes on untouched.
    Advance(5);
    // Fifteen ticks so far, so a stands at frame 14. Opening and trimming b cost it nothing.
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 14));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // From the return on, the deck reports the new clip at its in point ...
    EXPECT_EQ(TimeCode(), Tc(0, 0, 2, 0));
    ASSERT_EQ(Norvale_PLAY_MediaNextGetStatus(&nextStatus, ch), NV_OK);
    // The switch moves the clip from the next deck to the program deck, which leaves the next deck
    // empty until another open.
    EXPECT_EQ(nextStatus, static_cast<uint32_t>(NV_STATUS_IDLE));
    Advance(3);
    // ... and the output changes clip between two ticks, with no frame lost or repeated.
    const auto log = OutputLog();
    // 10 + 5 + 3 ticks, one entry each; the switch itself adds none. Entry 14 is therefore a's
    // last frame and entry 15 b's first.
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log[14].nMediaId, a);
    EXPECT_EQ(log[14].nFrame, 14u);
    EXPECT_EQ(log[15].nMediaId, b);
    EXPECT_EQ(log[15].nFrame, 50u);
    EXPECT_EQ(log[16].nFrame, 51u);
    EXPECT_EQ(log[15].nTick, log[14].nTick + 1);
}

TEST_F(OnAir, SwitchWithAnEmptyNextDeckFails)
{
    EXPECT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_ERR_NO_MEDIA);
    Open(Clip(10));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // The switch before this one used up the next deck, so a second one has nothing to take. It
    // must fail without disturbing the clip on air.
    EXPECT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_ERR_NO_MEDIA);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PLAYING));
}

TEST_F(OnAir, StaleIdsNeverEndAfterASwitch)
{
    const uint32_t a = Open(Clip(20));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(15);
    // b replaces a five frames before a's end: a's end must never be reported.
    const uint32_t b = Open(Clip(10));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Long enough for both ends to show up: a would have ended on the sixth of these ticks, and b,
    // with 10 frames, ends on the eleventh.
    Advance(40);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{b});
    EXPECT_NE(a, b);
}

TEST_F(OnAir, MediaIdsAreUniquePerOpenEvenForTheSameFile)
{
    const auto clip = Clip(10);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Open(clip));
    // std::unique only drops equal neighbours, so the ids must be sorted before it can find a
    // duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    for (uint32_t id : ids) {
        // Zero is what the output log carries when no clip is on air, so a real clip must not get
        // it.
        EXPECT_NE(id, 0u);
        EXPECT_LT(id, 0x7FFFFFFFu);  // never -1, -2, -3 as a signed int
    }
}

TEST_F(OnAir, ReopeningTheNextDeckReplacesItsClip)
{
    Open(Clip(10));
    const uint32_t second = Open(Clip(30));
    MEDIA_FILE_INFORMATION info{};
    ASSERT_EQ(Norvale_PLAY_GetNextFileInformation(&info, ch), NV_OK);
    EXPECT_EQ(info.nMediaId, second);
    EXPECT_EQ(info.nTotalFrames, 30u);
    // 30 frames at 25 a second are one second and 5 frames.
    EXPECT_EQ(info.nDuration, Tc(0, 0, 1, 5));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // 30 frames and the tick that ends them. An end from the replaced 10-frame clip would fall
    // within the same ticks and show up in the list.
    Advance(31);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{second});
}

TEST_F(OnAir, FirstFramePauseHoldsOneSwitchOnly)
{
    Open(Clip(50));
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 10), Tc(0, 0, 2, 0), ch), NV_OK);
    // Arms the hold for the coming switch, so it has to be called before that switch.
    ASSERT_EQ(Norvale_PLAY_MediaEnableFirstFramePause(ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(20);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PAUSED));
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 10));
    ASSERT_EQ(Norvale_PLAY_MediaPlay(ch), NV_OK);
    // The in frame was already shown during the hold, so both ticks move on: 10 to 11 to 12. A
    // clip that starts without a hold spends its first tick on the in frame.
    Advance(2);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 12));
    // The next clip plays at once: the hold was for the switch it was armed for.
    Open(Clip(50));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PLAYING));
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 2));
}

TEST_F(OnAir, DisarmedFirstFramePauseDoesNotHold)
{
    Open(Clip(50));
    ASSERT_EQ(Norvale_PLAY_MediaEnableFirstFramePause(ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaDisableFirstFramePause(ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 2));
}

// ---- transport -----------------------------------------------------------------------------------------

TEST_F(OnAir, PauseHoldsTheTimeCodeAndPlayResumes)
{
    const uint32_t id = Open(Clip(60));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Eleven ticks show frames 0 to 10, which leaves 11 to 59, the 49 frames counted below.
    Advance(11);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 10));
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PAUSED));
    Advance(100);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 10));
    EXPECT_TRUE(ends.Ids().empty());
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);  // twice is harmless
    ASSERT_EQ(Norvale_PLAY_MediaPlay(ch), NV_OK);
    Advance(1);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 11));
    // The pause does not shorten or lengthen the clip: 49 frames remain.
    Advance(48);
    // Frame 59, the last one, is on air now: 11 ticks before the pause and 49 after it make 60.
    // Only the next tick may end the clip.
    EXPECT_TRUE(ends.Ids().empty());
    Advance(1);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{id});
}

TEST_F(OnAir, StopIsHarmlessWhenIdleAndDropsTheClip)
{
    // Stop and pause succeed on an empty deck, while play and reading the time code report that
    // there is no clip. Callers may thus stop without checking the status first.
    EXPECT_EQ(Norvale_PLAY_MediaStop(ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_IDLE));
    EXPECT_EQ(Norvale_PLAY_MediaPlay(ch), NV_ERR_NO_MEDIA);
    // A value no call would leave here by chance: a failing call must not write to its output.
    uint32_t tc = 5;
    EXPECT_EQ(Norvale_PLAY_MediaGetTimeCode(&tc, ch), NV_ERR_NO_MEDIA);
    EXPECT_EQ(tc, 5u);

    Open(Clip(10));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);
    ASSERT_EQ(Norvale_PLAY_MediaStop(ch), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_IDLE));
    // More ticks than the 7 frames the clip had left, so an end that was still pending would have
    // come. The output goes on ticking with media id 0.
    Advance(20);
    EXPECT_TRUE(ends.Ids().empty());  // a stopped clip never ends
    EXPECT_EQ(OutputLog().back().nMediaId, 0u);
    EXPECT_EQ(Norvale_PLAY_MediaStop(ch), NV_OK);
}

TEST_F(OnAir, SeekKeepsPlayingAndMovesTheEnd)
{
    const uint32_t id = Open(Clip(250));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    // The stuck-clip rescue: jump ahead and keep playing to a new out point.
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 8, 0), Tc(0, 0, 9, 0), ch), NV_OK);
    // The new position is reported at once, before any tick, as it is after a switch.
    EXPECT_EQ(TimeCode(), Tc(0, 0, 8, 0));
    uint32_t position = 0, end = 0;
    ASSERT_EQ(Norvale_PLAY_MediaPeek(&position, &end, ch), NV_OK);
    EXPECT_EQ(end, Tc(0, 0, 9, 0));
    // The first tick after the seek shows the target, frame 200, so the 25th shows frame 224,
    // which is 8 s 24 frames. The tick after that reaches the new out point.
    Advance(25);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 8, 24));
    Advance(1);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{id});
    // Seeking an ended clip pauses it at the new place; play runs it to its end again.
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 9, 20), Tc(0, 0, 10, 0), ch), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PAUSED));
    ASSERT_EQ(Norvale_PLAY_MediaPlay(ch), NV_OK);
    // Frames 245 to 249 remain, and the sixth tick ends the clip. The end is reported per run to
    // the out point, not once per open, so the same id comes twice.
    Advance(6);
    EXPECT_EQ(ends.Ids(), (std::vector<uint32_t>{id, id}));
}

TEST_F(OnAir, SeekWhilePausedStaysPaused)
{
    Open(Clip(100));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(2);
    ASSERT_EQ(Norvale_PLAY_MediaPause(ch), NV_OK);
    // A seek changes the position but not a paused state. Only an ended clip changes state, to
    // paused, as the test above shows.
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 3, 0), Tc(0, 0, 4, 0), ch), NV_OK);
    Advance(10);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PAUSED));
    EXPECT_EQ(TimeCode(), Tc(0, 0, 3, 0));
}

struct BadSeek {
    uint32_t start, end;
};

// Printed in hex because each field of a packed time code has its own byte: 2 s 0 frames reads as
// 200.
void PrintTo(const BadSeek& c, std::ostream* os) { *os << std::hex << c.start << "-" << c.end; }

class SeekRefused : public SteppedChannel, public ::testing::WithParamInterface<BadSeek> {};

TEST_P(SeekRefused, LeavesTheDeckAlone)
{
    Open(Clip(100));  // 4 s at 25 fps
    // A good trim is set first, so a refused seek that had changed even one of the two points
    // would be seen in the peek below.
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 1, 0), Tc(0, 0, 2, 0), ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_MediaNextSeek(GetParam().start, GetParam().end, ch), NV_ERR_INVALID_PARAM);
    uint32_t in = 0, out = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextPeek(&in, &out, ch), NV_OK);
    EXPECT_EQ(in, Tc(0, 0, 1, 0));
    EXPECT_EQ(out, Tc(0, 0, 2, 0));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // The same pair is tried on the program deck, since the two decks have separate seek calls
    // that must both check their input before changing anything.
    EXPECT_EQ(Norvale_PLAY_MediaSeek(GetParam().start, GetParam().end, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 1, 0));
}

// In the second case, adding the fields up blindly would give frame 25, well inside the 100-frame
// clip, so only a check of the frame field against the rate can refuse it. In the last, 5 s is
// frame 125, beyond the clip. An out point past the clip is not refused by itself: it is cut back,
// as the outPastClip case shows.
INSTANTIATE_TEST_SUITE_P(TimeCodes, SeekRefused,
                         ::testing::Values(BadSeek{Tc(0, 0, 2, 0), Tc(0, 0, 1, 0)},    // start after end
                                           BadSeek{Tc(0, 0, 0, 25), Tc(0, 0, 2, 0)},   // frame 25 at 25 fps
                                           BadSeek{Tc(0, 0, 60, 0), Tc(0, 1, 2, 0)},   // 60 seconds
                                           BadSeek{Tc(0, 0, 5, 0), 0}));                // past the clip

TEST_F(OnAir, DeckCallsWithoutAClip)
{
    EXPECT_EQ(Norvale_PLAY_MediaNextSeek(0, 0, ch), NV_ERR_NO_MEDIA);
    EXPECT_EQ(Norvale_PLAY_MediaSeek(0, 0, ch), NV_ERR_NO_MEDIA);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(Norvale_PLAY_MediaPeek(&a, &b, ch), NV_ERR_NO_MEDIA);
    MEDIA_FILE_INFORMATION info{};
    EXPECT_EQ(Norvale_PLAY_GetFileInformation(&info, ch), NV_ERR_NO_MEDIA);
    // Asking for the status is allowed on an empty deck, so here it is the null pointer that is
    // refused, not the lack of a clip.
    EXPECT_EQ(Norvale_PLAY_MediaGetStatus(nullptr, ch), NV_ERR_INVALID_PARAM);
}

// ---- clips at other rates ------------------------------------------------------------------------------

struct RateCase {
    const char* name;
    // The clip's frame rate as a fraction: 30000 / 1001 is about 29.97 frames a second. The
    // channel itself ticks 25 times a second whatever the clip's rate.
    int rateNum, rateDen;
    int frames;
    uint32_t ticks;
    uint32_t timeCode;  // after `ticks` ticks past the first frame
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class ClipRate : public SteppedChannel, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ClipRate, TimeCodeCountsAtTheClipsRateInRealTime)
{
    const auto& c = GetParam();
    Open(Clip(c.frames, c.rateNum, c.rateDen));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // The extra tick shows frame 0; the time measured by the case starts after it.
    Advance(1 + c.ticks);
    EXPECT_EQ(TimeCode(), c.timeCode);
}

// 25 ticks are one second: 50 frames at fifty, which its time code writes as 1 s 0 frames, and
// 29.97 at ntsc, rounded down to frame 29. For film, 50 ticks are two seconds, or 48 frames,
// written as 2 s 0 frames. The frame field therefore counts to the clip's own rate, not to 25.
INSTANTIATE_TEST_SUITE_P(Rates, ClipRate,
                         ::testing::Values(RateCase{"fifty", 50, 1, 200, 25, Tc(0, 0, 1, 0)},
                                           RateCase{"ntsc", 30000, 1001, 200, 25, Tc(0, 0, 0, 29)},  // 29.97 frames
                                           RateCase{"film", 24, 1, 200, 50, Tc(0, 0, 2, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- failures and test hooks ---------------------------------------------------------------------------

struct OpenFailure {
    const char* name;
    const wchar_t* path;  // nullptr: the test writes a file named "broken.mxf" with junk
    int expected;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class OpenFails : public SteppedChannel, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFails, LeavesTheNextDeckAsItWas)
{
    // A good clip waits on the next deck first, so a failed open that cleared or replaced it would
    // be noticed.
    const uint32_t kept = Open(Clip(10));
    std::wstring path;
    if (GetParam().path) {
        path = GetParam().path;
    } else {
        // The file exists and can be read, so the open gets as far as its contents and must fail
        // there with the same code as for a missing file.
        airvane_test::WriteFileBytes(temp / "broken.mxf", "not media");
        path = Wide(temp / "broken.mxf");
    }
    // Any value that is not a likely id will do: it must still be there after the failure.
    uint32_t id = 1234;
    EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(path.c_str(), ch, &id), GetParam().expected);
    EXPECT_EQ(id, 1234u);
    MEDIA_FILE_INFORMATION info{};
    ASSERT_EQ(Norvale_PLAY_GetNextFileInformation(&info, ch), NV_OK);
    EXPECT_EQ(info.nMediaId, kept);
}

// 0xD800 is the first half of a surrogate pair, and the letter after it is no second half, so the
// path is not valid Unicode. It is refused as a bad parameter, before it could count as a file
// that fails to open. The case keeps only a pointer, so the array has to live at namespace scope.
const wchar_t kSurrogate[] = {L'/', static_cast<wchar_t>(0xD800), L'a', 0};

INSTANTIATE_TEST_SUITE_P(Paths, OpenFails,
                         ::testing::Values(OpenFailure{"missing", L"/no/such/folder/clip.mxf", NV_ERR_OPEN_FAILED},
                                           OpenFailure{"junk", nullptr, NV_ERR_OPEN_FAILED},
                                           OpenFailure{"empty", L"", NV_ERR_INVALID_PARAM},
                                           OpenFailure{"notUnicode", kSurrogate, NV_ERR_INVALID_PARAM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnAir, NullPathsAndIdsAreRefused)
{
    uint32_t id = 0;
    EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(nullptr, ch, &id), NV_ERR_INVALID_PARAM);
    // The path is good here, so the missing id pointer alone must cause the refusal.
    EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(Clip(5).c_str(), ch, nullptr), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_MediaNextOpen(Clip(5).c_str(), ch), NV_OK);  // the form without an id
}

TEST_F(OnAir, FailNextOpenFailsOnceWithTheGivenCode)
{
    const auto clip = Clip(10);
    ASSERT_EQ(VexmiraTest_FailNextOpen(ch, 77), NV_OK);
    uint32_t id = 0;
    // The armed code comes back unchanged, so a test can tell its own failure from a real one.
    EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(clip.c_str(), ch, &id), 77);
    // Starts at a value other than idle, so the check proves that the call wrote the status.
    uint32_t status = 9;
    ASSERT_EQ(Norvale_PLAY_MediaNextGetStatus(&status, ch), NV_OK);
    EXPECT_EQ(status, static_cast<uint32_t>(NV_STATUS_IDLE));
    // The same file opens now: the armed failure was used up by one call.
    EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(clip.c_str(), ch, &id), NV_OK);
}

TEST_F(OnAir, FailedSwitchLeavesTheOldClipOnAirAndItsEndStillComes)
{
    const uint32_t a = Open(Clip(20));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    const uint32_t b = Open(Clip(20));
    ASSERT_EQ(VexmiraTest_FailNextSwitch(ch, 91), NV_OK);
    EXPECT_EQ(Norvale_PLAY_MediaSwitch(ch), 91);
    // Frame 4 is what the fifth tick showed. The failed switch did not move a or jump to b's in
    // point.
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 4));
    // Completes 21 ticks for a: its 20 frames and the one that ends it, just as if no switch had
    // been tried.
    Advance(16);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{a});
    // b still waits on the next deck and switches now.
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(21);
    EXPECT_EQ(ends.Ids(), (std::vector<uint32_t>{a, b}));
}

TEST_F(OnAir, FrozenPositionIsAStuckClip)
{
    const uint32_t id = Open(Clip(30));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(11);
    ASSERT_EQ(VexmiraTest_FreezePosition(ch, 1), NV_OK);
    // Far more ticks than the 30-frame clip has, so without the freeze it would have ended long
    // ago.
    Advance(200);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 10));
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PLAYING));  // says it plays, but stands
    EXPECT_TRUE(ends.Ids().empty());
    // A seek still moves it (the engine's +8 s rescue), even while frozen.
    ASSERT_EQ(Norvale_PLAY_MediaSeek(Tc(0, 0, 1, 0), Tc(0, 0, 1, 5), ch), NV_OK);
    Advance(3);
    // Three ticks after the seek it still stands on the target, frame 25: the seek moves the clip
    // but does not lift the freeze.
    EXPECT_EQ(TimeCode(), Tc(0, 0, 1, 0));
    ASSERT_EQ(VexmiraTest_FreezePosition(ch, 0), NV_OK);
    // Frame 25 was already shown while frozen, so four ticks show 26 to 29 and the fifth ends the
    // clip at frame 30.
    Advance(5);
    EXPECT_EQ(ends.Ids(), std::vector<uint32_t>{id});
}

TEST_F(OnAir, ForcedAndFailingStatus)
{
    Open(Clip(30));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Changes only what the status call reports; the time code below shows the deck moving on
    // underneath.
    ASSERT_EQ(VexmiraTest_ForceStatus(ch, NV_STATUS_PAUSED), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PAUSED));
    Advance(3);
    EXPECT_EQ(TimeCode(), Tc(0, 0, 0, 2));  // the deck itself plays on
    // A non-zero code makes the status call fail with it and leave its output alone. It stays in
    // force until set back to 0, unlike the open and switch failures, which are spent after one
    // call.
    ASSERT_EQ(VexmiraTest_FailStatus(ch, 42), NV_OK);
    uint32_t status = 7;
    EXPECT_EQ(Norvale_PLAY_MediaGetStatus(&status, ch), 42);
    EXPECT_EQ(status, 7u);
    ASSERT_EQ(VexmiraTest_FailStatus(ch, 0), NV_OK);
    // -1 ends the forced status, so the deck's real one is reported again.
    ASSERT_EQ(VexmiraTest_ForceStatus(ch, -1), NV_OK);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_PLAYING));
}

TEST_F(OnAir, AdvanceNeedsASteppedClock)
{
    // The reset also does away with the fixture's channel, so a new one is opened and used from
    // here on.
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);  // real-time clock again
    void* live = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &live), NV_OK);
    EXPECT_EQ(VexmiraTest_AdvanceFrames(live, 1), NV_ERR_UNSUPPORTED);
}

// ---- callbacks that call back --------------------------------------------------------------------------

struct Reentrant {
    void* ch = nullptr;
    // Not a status the test expects, so a callback that failed to read one would be noticed.
    uint32_t statusSeen = 99;
    int closeResult = 0;
    int statusResult = 0;
    static int Callback(_MEDIA_SINGAL_INFO* info)
    {
        auto* self = static_cast<Reentrant*>(info->pUserData);
        // Called from within the card's own callback, so it would hang if the card held a lock
        // here that the status call also needs.
        self->statusResult = Norvale_PLAY_MediaGetStatus(&self->statusSeen, self->ch);
        // A close that waits for running callbacks would wait for this one, which cannot return
        // before the close does. The card must refuse it instead of blocking.
        self->closeResult = Norvale_PLAY_CloseProgramChannel(self->ch);
        return 0;
    }
};

TEST_F(OnAir, CallbackMayCallTheCardButNotCloseItsOwnChannel)
{
    Reentrant r;
    r.ch = ch;
    // Takes the place of the fixture's own callback, so the results are read from r here and not
    // from ends.
    ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &Reentrant::Callback, &r), NV_OK);
    Open(Clip(2));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(3);
    EXPECT_EQ(r.statusResult, NV_OK);
    // The deck is already marked as ended when the callback runs, so a callback may rely on the
    // status it reads.
    EXPECT_EQ(r.statusSeen, static_cast<uint32_t>(NV_STATUS_ENDED));
    EXPECT_EQ(r.closeResult, NV_ERR_WRONG_THREAD);
    EXPECT_EQ(Status(), static_cast<uint32_t>(NV_STATUS_ENDED));  // still open
}

TEST_F(OnAir, RemovedCallbackIsNotCalled)
{
    Open(Clip(2));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Removed while the clip is on air, before its end: what counts is the callback set when the
    // end comes, not the one set at the switch.
    ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, nullptr, nullptr), NV_OK);
    Advance(5);
    EXPECT_TRUE(ends.Ids().empty());
}

// ---- real time ----------------------------------------------------------------------------------------

TEST(RealTimeDeck, ShortClipEndsOnItsOwn)
{
    // There is no fixture here, so the test itself makes sure that it starts without a stepped
    // clock left over from another test.
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    airvane_test::TempDir temp;
    WriteVideoClip(temp / "five.mkv", 5, 25, 1);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    struct Done {
        platform::Event event{platform::ResetMode::Manual};
        // Atomic because it is written on the card's thread and read on the test's.
        std::atomic<uint32_t> id{0};
        static int Callback(_MEDIA_SINGAL_INFO* info)
        {
            auto* self = static_cast<Done*>(info->pUserData);
            // Stored before the event is set, so the waiting test is sure to find the id once it
            // wakes.
            self->id = info->nEndIndex;
            self->event.Set();
            return 0;
        }
    } done;
    ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &Done::Callback, &done), NV_OK);
    uint32_t id = 0;
    ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(Wide(temp / "five.mkv").c_str(), ch, &id), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    // Five frames take 0.2 s; the bound only guards against a clock that never ticks.
    ASSERT_TRUE(done.event.Wait(20s));
    EXPECT_EQ(done.id.load(), id);
    NV_CLOCK_STATS stats{};
    ASSERT_EQ(VexmiraTest_GetClockStats(ch, &stats), NV_OK);
    // Five ticks for the frames and one for the end. Only a lower bound holds, as the clock runs
    // on while the test reads it.
    EXPECT_GE(stats.nTicks, 6);
    EXPECT_EQ(stats.nRateNum, 25u);
    EXPECT_EQ(stats.nRateDen, 1u);
    // The channel still holds a pointer to done, and the clip lies in temp. Both go out of scope
    // on return, so the channel has to be gone before that.
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace
