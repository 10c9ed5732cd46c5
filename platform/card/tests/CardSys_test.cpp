// The card as a whole, through the library's C interface: card list, inputs, modes, channels opened and
// refused, the record of calls.
#include "CardFixture.h"

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

// The wrapper reads the card list at these offsets.
static_assert(sizeof(VXTOTEL_PROPERTY) == 4064);
// The sizes fit together: 4064 less the 56 bytes before `cards` leaves 4008, six cards of 668
// bytes. Likewise 668 less 20 leaves 648, nine channels of 72 bytes.
static_assert(sizeof(VXCARD_PROPERTY) == 668);
static_assert(sizeof(VXCHANNEL_PROPERTY) == 72);
static_assert(offsetof(VXTOTEL_PROPERTY, cards) == 56);
static_assert(offsetof(VXCARD_PROPERTY, nCardType) == 0);
static_assert(offsetof(VXCARD_PROPERTY, nSubType) == 4);
static_assert(offsetof(VXCARD_PROPERTY, nChannelCount) == 8);
static_assert(offsetof(VXCARD_PROPERTY, nSequence) == 12);
static_assert(offsetof(VXCARD_PROPERTY, channels) == 20);
static_assert(offsetof(VXCHANNEL_PROPERTY, nSimilarChannel) == 1);
static_assert(offsetof(VXCHANNEL_PROPERTY, nChannelType) == 4);
static_assert(offsetof(VXCHANNEL_PROPERTY, nChannelDirection) == 16);
static_assert(sizeof(MOSAIC_RECTANGLE) == 20);

// Card list, modes and settings live in the library and outlast a test object, so each test starts
// and ends with a reset. Tests here may leave a channel open and rely on that last reset.
class Card : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VexmiraTest_Reset(), NV_OK); }
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    void UseInventory(const std::string& text)
    {
        // A failed ASSERT in here leaves only this helper, not the test that called it.
        airvane_test::WriteFileBytes(temp / "Vexmira.ini", text);
        ASSERT_EQ(VexmiraTest_LoadInventory((temp / "Vexmira.ini").c_str()), NV_OK);
    }

    airvane_test::TempDir temp;
};

TEST_F(Card, DefaultCardListDescribesOneVx400)
{
    // Filled with a pattern that is not zero, so that bytes the call leaves unwritten fail the
    // zero checks at the end.
    VXTOTEL_PROPERTY list;
    std::memset(&list, 0xCC, sizeof list);
    ASSERT_EQ(Norvale_SYS_GetCardProperty(&list), NV_OK);
    EXPECT_EQ(list.nCardCount, 1u);
    const VXCARD_PROPERTY& card = list.cards[0];
    EXPECT_EQ(card.nCardType, 0x6000u);
    EXPECT_EQ(card.nSubType, 0x6000u);
    EXPECT_EQ(card.nSequence, 0u);
    ASSERT_EQ(card.nChannelCount, 9u);
    int outputs = 0, videoInputs = 0, audioInputs = 0;
    // Direction 1 is an output, and type 0 is video. The nine channels split into 2 outputs, 4
    // video inputs and 3 audio inputs; the outputs are video 3 and audio 2, the pair
    // DefaultProgram asks for.
    for (uint32_t j = 0; j < card.nChannelCount; ++j) {
        const auto& c = card.channels[j];
        if (c.nChannelDirection == 1) {
            ++outputs;
            EXPECT_EQ(c.nChannelSequence, c.nChannelType == 0 ? 3 : 2);
        } else {
            (c.nChannelType == 0 ? videoInputs : audioInputs)++;
        }
    }
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(videoInputs, 4);
    EXPECT_EQ(audioInputs, 3);
    // Bytes not described are zero, not left over from the caller.
    EXPECT_EQ(list.cards[1].nCardType, 0u);
    EXPECT_EQ(list.reserved0[0], 0);
    EXPECT_EQ(Norvale_SYS_GetCardProperty(nullptr), NV_ERR_INVALID_PARAM);
}

TEST_F(Card, MoreThanSixCardsAreCountedButOnlySixDescribed)
{
    // Eight sections against room for six: the count still says 8, and index 5 is the last card
    // described. A reader that loops over `cards` must stop at six, whatever the count.
    std::string text;
    for (int i = 1; i <= 8; ++i)
        text += "[Card" + std::to_string(i) + "]\nType=16\nSubType=0x2000\nChannel1=out video 3 0\nChannel2=out audio 2 0\n";
    UseInventory(text);
    VXTOTEL_PROPERTY list{};
    ASSERT_EQ(Norvale_SYS_GetCardProperty(&list), NV_OK);
    EXPECT_EQ(list.nCardCount, 8u);
    EXPECT_EQ(list.cards[5].nCardType, 16u);
    EXPECT_EQ(list.cards[5].nSequence, 5u);
}

TEST_F(Card, NoCardInstalled)
{
    UseInventory("; nothing installed\n");
    VXTOTEL_PROPERTY list{};
    ASSERT_EQ(Norvale_SYS_GetCardProperty(&list), NV_OK);
    EXPECT_EQ(list.nCardCount, 0u);
    // 77 is a marker: the failed call must leave the caller's variable as it was.
    uint32_t mode = 77;
    EXPECT_EQ(Norvale_SYS_GetVideoMode(&mode, 0, 3), NV_ERR_NO_SUCH_CARD);
    EXPECT_EQ(mode, 77u);
    void* ch = nullptr;
    EXPECT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_ERR_NO_SUCH_CARD);
    EXPECT_EQ(ch, nullptr);
}

TEST_F(Card, BadInventoryIsRefusedAndTheOldOneKept)
{
    // The channel line has one field fewer than the lines accepted in the test above. After the
    // refusal the list must still show the default card, so a failed load may not leave a
    // half-read inventory behind.
    airvane_test::WriteFileBytes(temp / "bad.ini", "[Card1]\nType=1\nChannel1=in video 0\n");
    EXPECT_EQ(VexmiraTest_LoadInventory((temp / "bad.ini").c_str()), NV_ERR_INVALID_PARAM);
    VXTOTEL_PROPERTY list{};
    ASSERT_EQ(Norvale_SYS_GetCardProperty(&list), NV_OK);
    EXPECT_EQ(list.nCardCount, 1u);
    EXPECT_EQ(list.cards[0].nCardType, 0x6000u);
}

TEST_F(Card, InventoryCannotChangeUnderAnOpenChannel)
{
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    // The same null-path call is refused here and accepted after the close, so it is the open
    // channel that blocks it and not the argument.
    EXPECT_EQ(VexmiraTest_LoadInventory(nullptr), NV_ERR_BUSY);
    ASSERT_EQ(Norvale_PLAY_CloseProgramChannel(ch), NV_OK);
    EXPECT_EQ(VexmiraTest_LoadInventory(nullptr), NV_OK);
}

TEST_F(Card, VideoModesPerChannel)
{
    uint32_t mode = 0;
    ASSERT_EQ(Norvale_SYS_GetVideoMode(&mode, 0, 3), NV_OK);
    EXPECT_EQ(mode, static_cast<uint32_t>(NV_MODE_1080I50));
    // Channel 1 is an input; its mode is stored apart from that of output 3.
    EXPECT_EQ(Norvale_SYS_SetVideoMode(NV_MODE_PAL, 0, 1), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetVideoMode(&mode, 0, 1), NV_OK);
    EXPECT_EQ(mode, static_cast<uint32_t>(NV_MODE_PAL));
    // Each of these calls has a single wrong value, so each error code points at one check: the
    // mode, the channel, the card, then the pointer.
    EXPECT_EQ(Norvale_SYS_SetVideoMode(7, 0, 1), NV_ERR_UNSUPPORTED);
    EXPECT_EQ(Norvale_SYS_SetVideoMode(NV_MODE_PAL, 0, 9), NV_ERR_NO_SUCH_CHANNEL);
    EXPECT_EQ(Norvale_SYS_GetVideoMode(&mode, 1, 3), NV_ERR_NO_SUCH_CARD);
    EXPECT_EQ(Norvale_SYS_GetVideoMode(nullptr, 0, 3), NV_ERR_INVALID_PARAM);
    // An output carrying a program channel keeps its mode.
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    // The same mode was accepted on channel 1 above; here the open program channel holds output 3,
    // and the answer is busy.
    EXPECT_EQ(Norvale_SYS_SetVideoMode(NV_MODE_PAL, 0, 3), NV_ERR_BUSY);
}

TEST_F(Card, InputSettingsAreKeptAndCheckedPerChannel)
{
    uint32_t value = 0;
    ASSERT_EQ(Norvale_SYS_GetVideoInputContrast(0, &value, 1), NV_OK);
    EXPECT_EQ(value, 128u);
    EXPECT_EQ(Norvale_SYS_SetVideoInputContrast(0, 200, 1), NV_OK);
    // Setting the hue between writing and reading the contrast shows that the two are stored
    // separately.
    EXPECT_EQ(Norvale_SYS_SetVideoInputHue(0, 10, 1), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetVideoInputContrast(0, &value, 1), NV_OK);
    EXPECT_EQ(value, 200u);
    ASSERT_EQ(Norvale_SYS_GetVideoInputHue(0, &value, 1), NV_OK);
    EXPECT_EQ(value, 10u);
    // 200 was accepted above, while 256 is past the range.
    EXPECT_EQ(Norvale_SYS_SetVideoInputBrightness(0, 256, 1), NV_ERR_INVALID_PARAM);
    // An output has no input settings; an error leaves the caller's value alone.
    value = 5;
    EXPECT_EQ(Norvale_SYS_GetVideoInputSaturation(0, &value, 3), NV_ERR_NO_SUCH_CHANNEL);
    EXPECT_EQ(value, 5u);
    // Takes only a card number, so it reaches channel 1 without naming it: the contrast goes from
    // 200 back to 128.
    ASSERT_EQ(Norvale_SYS_RestoreDefault(0), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetVideoInputContrast(0, &value, 1), NV_OK);
    EXPECT_EQ(value, 128u);
}

// One source code set on one channel. `expected` is the result of the set call; what the read-back
// must give follows from it.
struct SourceCase {
    bool video;
    uint32_t channel;
    uint32_t code;
    int expected;
};

// GoogleTest finds this by argument lookup and uses it in failure messages in place of a dump of
// the struct's bytes.
void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << (c.video ? "video" : "audio") << " channel " << c.channel << " code " << c.code;
}

// Card is already a Test, so only the parameter interface is added; TestWithParam would bring in a
// second Test base.
class Sources : public Card, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(Sources, SetAndReadBack)
{
    const auto& c = GetParam();
    const int rc = c.video ? Norvale_SYS_SetVideoSource(0, c.code, c.channel) : Norvale_SYS_SetAudioSource(0, c.code, c.channel);
    EXPECT_EQ(rc, c.expected);
    // Not a code used in the table, so a read that succeeds without writing cannot pass for a
    // match.
    uint32_t source = 0xFFFF;
    const int get = c.video ? Norvale_SYS_GetVideoSource(0, &source, c.channel) : Norvale_SYS_GetAudioSource(0, &source, c.channel);
    if (c.expected == NV_OK) {
        ASSERT_EQ(get, NV_OK);
        EXPECT_EQ(source, c.code);
    } else if (get == NV_OK) {
        // After a refused set the read may fail as well, as on an output channel. Where it
        // succeeds, it must not return the refused code.
        EXPECT_NE(source, c.code);
    }
}

// Video 3 and audio 2 are the outputs, so those rows fail on the channel. The unsupported rows use
// channels that accept another code in this same table, so there the code is what is refused.
INSTANTIATE_TEST_SUITE_P(Codes, Sources,
                         ::testing::Values(SourceCase{true, 1, 32, NV_OK},          // HDMI
                                           SourceCase{true, 4, 16, NV_OK},          // CVBS2 on the fourth input
                                           SourceCase{true, 1, 3, NV_ERR_UNSUPPORTED},
                                           SourceCase{true, 3, 4, NV_ERR_NO_SUCH_CHANNEL},  // the output
                                           SourceCase{false, 0, 2, NV_OK},          // XLR
                                           SourceCase{false, 3, 18, NV_OK},
                                           SourceCase{false, 0, 4, NV_ERR_UNSUPPORTED},
                                           SourceCase{false, 2, 1, NV_ERR_NO_SUCH_CHANNEL}));

TEST_F(Card, InputStatusAndSourceEvents)
{
    uint32_t status = 0;
    ASSERT_EQ(Norvale_SYS_GetVideoInputStatus(0, &status, 1), NV_OK);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(Norvale_SYS_GetVideoInputStatus(0, &status, 3), NV_ERR_NO_SUCH_CHANNEL);

    // With the stepped clock no frame passes until the test advances it, which fixes the point by
    // which the event must have come.
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    struct Seen {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> events;
        // Static, so it converts to a plain function pointer; the recorder itself travels in
        // `pUserData`.
        static int Callback(NV_SOURCE_SIGNAL_INFO* info)
        {
            static_cast<Seen*>(info->pUserData)->events.emplace_back(info->nCardNumber, info->nChannel, info->nStatus);
            return 0;
        }
    } seen;
    // The parameter is an untyped pointer, so the compiler cannot check the callback's signature;
    // it has to match what the library calls.
    ASSERT_EQ(Norvale_PLAY_SetSourceEventCallback(ch, reinterpret_cast<void*>(&Seen::Callback), &seen), NV_OK);
    ASSERT_EQ(VexmiraTest_SetInputStatus(0, 2, 0), NV_OK);
    ASSERT_EQ(VexmiraTest_SetInputStatus(0, 2, 0), NV_OK);  // no change, no event
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 1), NV_OK);     // delivery is done once the tick is
    // Two calls set the same status, but only the first was a change. The one event names card 0,
    // channel 2, status 0.
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0], std::make_tuple(0u, 2u, 0u));
    ASSERT_EQ(Norvale_SYS_GetVideoInputStatus(0, &status, 2), NV_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(VexmiraTest_SetInputStatus(0, 3, 0), NV_ERR_NO_SUCH_CHANNEL);
}

TEST_F(Card, RelaysOutputsSyncAndVersionsAreKept)
{
    // The start-up sets relays 10, 11, 12, 0, 1, 20, 21 to 1 on the capture card.
    for (uint32_t relay : {10u, 11u, 12u, 0u, 1u, 20u, 21u})
        ASSERT_EQ(Norvale_SYS_SetVideoRelayMode(0, 1, relay), NV_OK);
    uint32_t mode = 9;
    ASSERT_EQ(Norvale_SYS_GetVideoRelayMode(0, &mode, 20), NV_OK);
    EXPECT_EQ(mode, 1u);
    // Video relay 20 was just set to 1, yet audio relay 20 still reads 0: the two kinds are kept
    // apart even under the same number.
    ASSERT_EQ(Norvale_SYS_GetAudioRelayMode(0, &mode, 20), NV_OK);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(Norvale_SYS_SetVideoRelayMode(3, 1, 10), NV_ERR_NO_SUCH_CARD);

    uint32_t value = 0;
    ASSERT_EQ(Norvale_SYS_SetAudioOutput(0, 6, 2), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetAudioOutput(0, &value, 2), NV_OK);
    EXPECT_EQ(value, 6u);
    ASSERT_EQ(Norvale_SYS_SetSyncSource(2, 0), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetSyncSource(&value, 0), NV_OK);
    EXPECT_EQ(value, 2u);
    uint32_t version = 0;
    // The four functions must share one signature for this list to compile.
    for (auto fn : {Norvale_SYS_GetBoardVersion, Norvale_SYS_GetFpgaVersion, Norvale_SYS_GetDriverVersion, Norvale_SYS_GetSdkVersion}) {
        // Cleared on each pass, or the version from the previous function would satisfy the
        // non-zero check.
        version = 0;
        ASSERT_EQ(fn(&version, 0), NV_OK);
        EXPECT_NE(version, 0u);
        EXPECT_EQ(fn(&version, 1), NV_ERR_NO_SUCH_CARD);
    }
    int64_t first = 0, second = 0;
    ASSERT_EQ(Norvale_SYS_GetCardTimeStamp(&first, 0), NV_OK);
    ASSERT_EQ(Norvale_SYS_GetDirectShowTimer(&second, 0), NV_OK);
    // Compares the two calls as readings of one running time. Equal is allowed, since both may
    // fall within the same unit.
    EXPECT_GE(second, first);
}

TEST_F(Card, TsConfigRoundTrip)
{
    // The caller owns the text buffers and the structure only points at them, so they must outlive
    // the calls.
    NV_TS_CONFIG config{};
    char text1[128] = {}, text2[128] = {};
    config.pBuffer1 = text1;
    config.pBuffer2 = text2;
    ASSERT_EQ(Norvale_PLAY_GetTsConfig(&config, 0), NV_OK);
    EXPECT_EQ(config.header[0], 4097);
    EXPECT_EQ(config.rows[7][9], 2000);
    // One changed table cell and one changed text are enough to show that both parts are stored.
    config.rows[3][0] = 261;
    std::strcpy(text1, "program one");
    ASSERT_EQ(Norvale_PLAY_SetTsConfig(&config, 0), NV_OK);
    // A fresh structure and a fresh buffer, so the values checked below can only come from the
    // library. `pBuffer2` stays null here, and the call must still succeed.
    NV_TS_CONFIG again{};
    char back[128] = {};
    again.pBuffer1 = back;
    ASSERT_EQ(Norvale_PLAY_GetTsConfig(&again, 0), NV_OK);
    EXPECT_EQ(again.rows[3][0], 261);
    EXPECT_STREQ(back, "program one");
    EXPECT_EQ(Norvale_PLAY_GetTsConfig(&again, 2), NV_ERR_NO_SUCH_CARD);
}

// One channel description and the result expected from opening it; `name` also becomes part of the
// test's name.
struct OpenCase {
    const char* name;
    MEIDA_PROGRAM_INFO info;
    int expected;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenChannel : public Card, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenChannel, ChecksTheDescription)
{
    // A marker that is never dereferenced. Unlike null, it also shows up a failed open that clears
    // the handle.
    void* ch = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(Norvale_PLAY_OpenProgramChannel(GetParam().info, &ch), GetParam().expected);
    if (GetParam().expected != NV_OK) {
        EXPECT_EQ(ch, reinterpret_cast<void*>(0x1));  // the handle is written only on success
    }
}

// Kept at namespace scope because the table below stores their addresses, which must stay valid
// until the tests run. The third value is the channel: 1 is an input, 3 the output.
const CAPTURE_CHANNEL_INFO kCaptureOk{0, NV_MODE_1080I50, 1, 0, 0};
const CAPTURE_CHANNEL_INFO kCaptureOnOutput{0, NV_MODE_1080I50, 3, 0, 0};

// The braces give mode, video output, audio output, card and two capture pointers, and the failing
// rows each spoil one of them. The second capture slot is used for the bad row, so both slots have
// to be checked. GoogleTest needs the names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, OpenChannel,
    ::testing::Values(OpenCase{"default", DefaultProgram(), NV_OK},
                      OpenCase{"pal", DefaultProgram(NV_MODE_PAL), NV_OK},
                      OpenCase{"unknownMode", DefaultProgram(5), NV_ERR_UNSUPPORTED},
                      OpenCase{"noCard", {NV_MODE_1080I50, 3, 2, 1, {nullptr, nullptr}}, NV_ERR_NO_SUCH_CARD},
                      OpenCase{"inputAsOutput", {NV_MODE_1080I50, 1, 2, 0, {nullptr, nullptr}}, NV_ERR_NO_SUCH_CHANNEL},
                      OpenCase{"noAudioOutput", {NV_MODE_1080I50, 3, 0, 0, {nullptr, nullptr}}, NV_ERR_NO_SUCH_CHANNEL},
                      OpenCase{"withCapture", {NV_MODE_1080I50, 3, 2, 0, {&kCaptureOk, nullptr}}, NV_OK},
                      OpenCase{"captureOnOutput", {NV_MODE_1080I50, 3, 2, 0, {nullptr, &kCaptureOnOutput}},
                               NV_ERR_NO_SUCH_CHANNEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Card, OneProgramChannelPerOutputAndStaleHandlesRefused)
{
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &first), NV_OK);
    // The first channel still holds the output. The null handle pointer on the next line is
    // reported as a bad parameter even though the output is busy too.
    EXPECT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &second), NV_ERR_BUSY);
    EXPECT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), nullptr), NV_ERR_INVALID_PARAM);
    ASSERT_EQ(Norvale_PLAY_CloseProgramChannel(first), NV_OK);
    EXPECT_EQ(Norvale_PLAY_CloseProgramChannel(first), NV_ERR_INVALID_HANDLE);
    uint32_t status = 0;
    // A closed handle is refused by other calls as well, not only by a second close.
    EXPECT_EQ(Norvale_PLAY_MediaGetStatus(&status, first), NV_ERR_INVALID_HANDLE);
    EXPECT_EQ(Norvale_PLAY_MediaStop(nullptr), NV_ERR_INVALID_HANDLE);
    // This address points at nothing, so the library has to recognise a handle before it reads
    // through it.
    EXPECT_EQ(Norvale_PLAY_MediaStop(reinterpret_cast<void*>(0xDEAD)), NV_ERR_INVALID_HANDLE);
    // The output is free again.
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &second), NV_OK);
    // The new channel must not get the old handle's value, or a caller still holding the stale one
    // would reach the new channel.
    EXPECT_NE(second, first);
}

TEST_F(Card, FieldEventsFollowTheOutputFrames)
{
    // On a stepped clock the event cannot fire by itself between its creation and the first check.
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    void* handle = nullptr;
    ASSERT_EQ(Norvale_SYS_InitialFieldEvent(L"field", &handle, 0), NV_OK);
    // The handle is the address of a platform event, so the test can wait on it directly. A wait
    // of 0 ms only polls: unset before the frame, set after it.
    auto* event = static_cast<platform::Event*>(handle);
    EXPECT_FALSE(event->Wait(0ms));
    ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, 1), NV_OK);
    EXPECT_TRUE(event->Wait(0ms));
    // Naming the wrong card must leave the event open, which is why the next close succeeds and
    // only the one after it finds the handle gone.
    EXPECT_EQ(Norvale_SYS_CloseFieldEvent(handle, 1), NV_ERR_NO_SUCH_CARD);
    EXPECT_EQ(Norvale_SYS_CloseFieldEvent(handle, 0), NV_OK);
    EXPECT_EQ(Norvale_SYS_CloseFieldEvent(handle, 0), NV_ERR_INVALID_HANDLE);
}

TEST_F(Card, RecordsCallsWithTheirArgumentsInOrder)
{
    // Starts from an empty record, so the count of exactly 5 below covers just the five Norvale
    // calls that follow.
    ASSERT_EQ(VexmiraTest_ClearRecordedCalls(), NV_OK);
    uint32_t mode = 0;
    Norvale_SYS_GetVideoMode(&mode, 0, 3);
    Norvale_SYS_SetVideoRelayMode(0, 1, 12);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
    // Meant to fail: a failed call must be recorded too, with its result and with the wide path
    // turned into narrow text.
    Norvale_PLAY_MediaNextOpenEx(L"/no/such/clip.mxf", ch, &mode);
    Norvale_PLAY_SetMosaicRectangles(nullptr, 0, 0, ch, 0);

    std::vector<NV_RECORDED_CALL> calls(16);
    uint32_t count = 0;
    ASSERT_EQ(VexmiraTest_GetRecordedCalls(calls.data(), 16, &count), NV_OK);
    ASSERT_EQ(count, 5u);
    EXPECT_STREQ(calls[0].pszFunction, "Norvale_SYS_GetVideoMode");
    EXPECT_EQ(calls[0].nArgCount, 3u);
    // Arguments keep their position in the call: index 0 is the output pointer, whose value varies
    // and is not checked, then card 0 and channel 3.
    EXPECT_EQ(calls[0].nArgs[1], 0);
    EXPECT_EQ(calls[0].nArgs[2], 3);
    EXPECT_STREQ(calls[1].pszFunction, "Norvale_SYS_SetVideoRelayMode");
    EXPECT_EQ(calls[1].nArgs[1], 1);
    EXPECT_EQ(calls[1].nArgs[2], 12);
    EXPECT_STREQ(calls[3].pszFunction, "Norvale_PLAY_MediaNextOpenEx");
    EXPECT_EQ(calls[3].hChannel, ch);
    EXPECT_EQ(calls[3].nResult, NV_ERR_OPEN_FAILED);
    EXPECT_STREQ(calls[3].szText, "/no/such/clip.mxf");
    EXPECT_STREQ(calls[4].pszFunction, "Norvale_PLAY_SetMosaicRectangles");
    EXPECT_EQ(calls[4].nArgs[0], 0);  // null rectangles
    EXPECT_LT(calls[3].nSequence, calls[4].nSequence);
    // A short buffer gets the newest calls.
    ASSERT_EQ(VexmiraTest_GetRecordedCalls(calls.data(), 2, &count), NV_OK);
    ASSERT_EQ(count, 2u);
    // Of the five calls the last two are returned, still oldest first, so the newest one sits at
    // index 1.
    EXPECT_STREQ(calls[1].pszFunction, "Norvale_PLAY_SetMosaicRectangles");
}

}  // namespace
