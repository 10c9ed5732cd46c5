// A channel that shows a slate per clip instead of decoding it keeps every position, trim, switch and
// end the decoded channel has: tests that only follow those can spare the decoding.
#include "CardFixture.h"

namespace vexmira_test {
namespace {

class ClipDecoding : public SteppedChannel, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClipDecoding(GetParam()), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(), &ch), NV_OK);
        ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &EndRecorder::Callback, &ends), NV_OK);
    }
};

TEST_P(ClipDecoding, PositionsAndEndsAreTheSameEitherWay)
{
    const uint32_t first = Open(Clip(40));
    ASSERT_EQ(Norvale_PLAY_MediaNextSeek(Tc(0, 0, 0, 5), Tc(0, 0, 0, 17), ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    const uint32_t second = Open(Clip(10));
    Advance(12);
    EXPECT_TRUE(ends.Ids().empty());
    Advance(1);
    ASSERT_EQ(ends.Ids(), std::vector<uint32_t>{first}) << "ends on the frame after its out point";
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(11);
    EXPECT_EQ(ends.Ids(), (std::vector<uint32_t>{first, second}));

    const auto log = OutputLog();
    ASSERT_GE(log.size(), 24u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(log[i].nMediaId, first);
        EXPECT_EQ(log[i].nFrame, 5 + i) << "tick " << i;
    }
    EXPECT_EQ(log[12].nFrame, 16u) << "the last frame held once";
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(log[13 + i].nMediaId, second);
        EXPECT_EQ(log[13 + i].nFrame, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoding, ClipDecoding, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? std::string("Decoded") : std::string("Slate"); });

TEST(ClipDecodingSetting, OnlyOnAndOffAreTaken)
{
    EXPECT_EQ(VexmiraTest_SetClipDecoding(2), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(VexmiraTest_SetClipDecoding(-1), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(VexmiraTest_SetClipDecoding(0), NV_OK);
    EXPECT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace
}  // namespace vexmira_test
