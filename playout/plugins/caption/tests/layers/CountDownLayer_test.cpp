/*
 * Checks what the count-down caption sends, whether it is started by an operator's apply or by the
 * playlist. UpdateLogo takes new values, saves those it accepts and works out the count;
 * UpdateCountDown is given the count, reuses the values last committed and saves nothing. Both
 * share the layer's record of whether it has been created, which decides between operation 1 and
 * operation 2. A recording link keeps the commands, and a callback gives the playlist's answer and
 * counts how often it is asked.
 */
#include "Capsway/layers/CountDownLayer.h"

#include "settings/SettingsTestSupport.h"
#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using capsway::CountDownApply;
using capsway::CountDownLayer;
using capsway_test::RecordingRenderLink;
using capsway_test::TempSettingsFile;

namespace {

class CountDownLayerTest : public ::testing::Test {
protected:
    // Values that an apply accepts: the box ticked, an asterisk in the text, and a manual count
    // above zero so that the playlist is not asked.
    capsway::CountDownSettings Shown(const QString& content = "Back in * s", int seconds = 45)
    {
        capsway::CountDownSettings values;
        values.show = true;
        values.content = content;
        values.seconds = seconds;
        return values;
    }

    TempSettingsFile m_file;
    capsway::LayerSettingsIo m_io{&m_file.Store()};
    RecordingRenderLink m_link;
    int m_answer = 0;
    int m_questions = 0;
    // The callback reads m_answer when it is called, so a test can change the answer between
    // applies without building a new layer.
    CountDownLayer m_layer{m_link, m_io, [this] {
                               ++m_questions;
                               return m_answer;
                           }};
};

TEST_F(CountDownLayerTest, TheCountIsTheManualSecondsOrThePlaylistsAnswerLessOne)
{
    // A manual 45 wins over the playlist's 99 without asking. At 0 the playlist is asked and 30
    // becomes 29, while an answer of 0 stays 0 and does not turn into -1. A manual -3 counts as
    // none: the playlist is asked and 1 less 1 gives 0.
    const struct {
        int manual;
        int answer;
        int flyRange;
        int questions;
    } cases[] = {{45, 99, 45, 0}, {0, 30, 29, 1}, {0, 0, 0, 1}, {-3, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("manual " + std::to_string(c.manual) + ", answer " + std::to_string(c.answer));
        // The layer lives on through all the cases, so the link and the question count are reset
        // to leave only this case's traffic.
        m_link.Clear();
        m_questions = 0;
        m_answer = c.answer;
        const capsway::CountDownApplyResult result = m_layer.UpdateLogo(Shown("Back in * s", c.manual), "SimSun");
        EXPECT_EQ(result.outcome, CountDownApply::Sent);
        EXPECT_EQ(result.save.status, capsway::SettingsSaveStatus::Saved);
        ASSERT_EQ(m_link.Updates().size(), 1u);
        EXPECT_EQ(m_link.Updates()[0].flyRange, c.flyRange);
        EXPECT_EQ(m_questions, c.questions);
    }
}

TEST_F(CountDownLayerTest, ContentWithoutAnAsteriskIsRefusedAndEmptyContentIsSent)
{
    const capsway::CountDownApplyResult refused = m_layer.UpdateLogo(Shown("Back in 5 s"), "SimSun");
    EXPECT_EQ(refused.outcome, CountDownApply::ContentRejected);
    EXPECT_TRUE(m_link.commands.empty());
    EXPECT_FALSE(m_file.Store().HasKey("CountDownShowContent")) << "nothing saved";
    // A refused apply does not count as creating the layer, which is why the accepted one below
    // still goes out with operation 1.
    EXPECT_EQ(m_layer.Created(), 0);

    const capsway::CountDownApplyResult empty = m_layer.UpdateLogo(Shown(""), "SimSun");
    EXPECT_EQ(empty.outcome, CountDownApply::Sent);
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_EQ(m_link.Updates()[0].Text(), "");
    EXPECT_EQ(m_link.Updates()[0].operation, 1);
}

TEST_F(CountDownLayerTest, TheDescriptorCarriesTheTimeFormatAsSpeed)
{
    capsway::CountDownSettings values = Shown("距离节目开始还有*秒", 60);
    values.x = 100;
    values.y = 50;
    values.fontSize = 49;  // "50"
    values.timeFormat = 0;
    values.textColour = 0x00FF00FF;
    values.textAlpha = 255;
    values.edgeColour = 0x00FFFFFF;
    values.edgeAlpha = 128;
    values.edgeWidth = 3;
    m_layer.UpdateLogo(values, "SimSun");
    // at() throws if nothing was sent, which fails the test instead of reading past the end.
    const Logo_Update_Param layer = m_link.Updates().at(0);
    EXPECT_EQ(layer.id, 101);
    EXPECT_EQ(layer.type, 13);
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(layer.x, 100);
    EXPECT_EQ(layer.y, 50);
    EXPECT_EQ(layer.flyRange, 60);
    EXPECT_EQ(layer.Text(), "距离节目开始还有*秒");
    const FontAtrribute a = layer.Attributes();
    EXPECT_EQ(a.font.lfHeight, 50);
    EXPECT_EQ(a.font.FaceName(), "SimSun");
    // speed is the timeFormat of 0 set above, while the count of 60 travels in flyRange.
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(a.repeat, 1);
    EXPECT_EQ(a.bkColor, 0u);
    EXPECT_EQ(a.bkAlpha, 0);
    EXPECT_EQ(a.edgeAlpha, 128);
    EXPECT_EQ(a.edgeWidth, 3);
}

TEST_F(CountDownLayerTest, AStopBeforeAnyStartSendsNothing)
{
    // Committing values sends nothing and creates nothing, so the stop that follows has no layer
    // to set to 0.
    m_layer.SetCommitted(Shown(), "SimSun");
    m_layer.UpdateCountDown(false, 0);
    EXPECT_TRUE(m_link.commands.empty());
}

TEST_F(CountDownLayerTest, AStartThenAStopSendTheCountThenZeroWithTheShowBoxsVisibility)
{
    m_layer.SetCommitted(Shown(), "SimSun");
    // No apply came first, so the playlist's start creates the layer itself and the stop is then
    // an update.
    m_layer.UpdateCountDown(true, 60);
    m_layer.UpdateCountDown(false, 0);
    const std::vector<Logo_Update_Param> updates = m_link.Updates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].flyRange, 60);
    EXPECT_EQ(updates[0].operation, 1);
    EXPECT_EQ(updates[0].visible, 1);
    EXPECT_EQ(updates[1].flyRange, 0);
    EXPECT_EQ(updates[1].operation, 2);
    EXPECT_EQ(updates[1].visible, 1) << "a stop leaves the count at 0 on air";
    EXPECT_EQ(m_questions, 0) << "the playlist's own start is not a question to it";
    EXPECT_FALSE(m_file.Store().HasKey("CountDownShow")) << "a start or stop saves nothing";
}

TEST_F(CountDownLayerTest, AStartUsesTheLastAppliedValuesAndAHiddenLayerStaysHidden)
{
    capsway::CountDownSettings applied = Shown("Next in * s", 10);
    applied.x = 100;
    m_layer.UpdateLogo(applied, "SimSun");
    // The operator is typing x = 999 and an invalid content: the dialog has not applied them.
    m_layer.UpdateCountDown(true, 120);
    // Entry 0 is the apply and entry 1 the start. The start's count goes out whole, 120 and not
    // 119: the one second less applies to an answer from the playlist, not to a count it hands
    // over. The manual 10 plays no part.
    const Logo_Update_Param start = m_link.Updates().at(1);
    EXPECT_EQ(start.x, 100);
    EXPECT_EQ(start.Text(), "Next in * s");
    EXPECT_EQ(start.flyRange, 120);
    EXPECT_EQ(start.operation, 2);

    applied.show = false;
    const capsway::CountDownApplyResult hidden = m_layer.UpdateLogo(applied, "SimSun");
    EXPECT_EQ(hidden.outcome, CountDownApply::Hidden);
    // The layer has been sent before, so hiding it takes one show command for layer 101 and no new
    // descriptor.
    EXPECT_EQ(m_link.ShowCommands(), (std::vector<std::pair<int, int>>{{101, 0}}));
    m_link.Clear();
    // The hidden state was committed by the apply above, so this start finds the show box cleared
    // and sends nothing.
    m_layer.UpdateCountDown(true, 30);
    EXPECT_TRUE(m_link.commands.empty()) << "a layer the operator hid is not started by the playlist";
}

}  // namespace
