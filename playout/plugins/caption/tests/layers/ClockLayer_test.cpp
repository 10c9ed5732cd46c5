/*
 * Checks when the clock caption is on air and what its layer sends to the renderer. A plain
 * function decides visibility from mode, minute and second; the layer is then run against a manual
 * wall clock, a link that records commands, and a temporary settings file. UpdateLogo applies and
 * saves the values and arms the timer that suits the mode, after which ticks send show commands as
 * the window opens and closes. Time moves only when a test sets or advances the clock, so nearly
 * an hour on air needs no waiting.
 */
#include "Capsway/layers/ClockLayer.h"

#include "settings/SettingsTestSupport.h"
#include "support/RecordingRenderLink.h"

#include "PlatformOs/FileTime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using capsway::ClockLayer;
using capsway::ClockTimer;
using capsway_test::RecordingRenderLink;
using capsway_test::TempSettingsFile;

namespace {

// All times fall on one fixed day, so they can be compared with each other directly. The result is
// dereferenced at once, so the arguments must form a real time.
platform::LocalFileTime At(int hour, int minute, int second)
{
    return *platform::LocalFileTimeFromCalendar({2026, 12, 0, 17, hour, minute, second, 0});
}

std::string Hms(const platform::LocalFileTime& time)
{
    const auto c = platform::CalendarFromLocalFileTime(time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", c->hour, c->minute, c->second);
    return text;
}

TEST(ClockDisplayWindow, OpensHalfAMinuteBeforeTheHourOrHalfHourAndClosesHalfAMinuteAfter)
{
    // The rows come in pairs one second apart, one pair for each edge: 29:29 is outside and 29:30
    // inside, 30:29 is inside and 30:30 outside, and the same around the hour. The full-hour
    // column stays false around the half hour.
    struct Case {
        int minute;
        int second;
        bool always, halfHours, fullHours;
    };
    // At 10:mm:ss (the hour does not matter).
    const Case cases[] = {
        {29, 29, true, false, false}, {29, 30, true, true, false},  {30, 29, true, true, false},
        {30, 30, true, false, false}, {59, 29, true, false, false}, {59, 30, true, true, true},
        {0, 29, true, true, true},    {0, 30, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minute) + ":" + std::to_string(c.second));
        // The first argument is the mode: 0 shows the clock all the time, 1 around half and full
        // hours, 2 around full hours alone.
        EXPECT_EQ(capsway::ClockWindowVisible(0, c.minute, c.second), c.always);
        EXPECT_EQ(capsway::ClockWindowVisible(1, c.minute, c.second), c.halfHours);
        EXPECT_EQ(capsway::ClockWindowVisible(2, c.minute, c.second), c.fullHours);
    }
}

class ClockLayerTest : public ::testing::Test {
protected:
    // Ticks once a second until `until`, noting each show command with the time it went out.
    void TickUntil(const platform::LocalFileTime& until)
    {
        // The clock moves before the tick, so a command is noted with the time that caused it, and
        // with whole seconds the last tick falls on until itself.
        while (m_clock.NowLocal() < until) {
            m_clock.AdvanceTicks(platform::kFileTimeTicksPerSecond);
            // Only commands added by this tick are looked at; those sent by an earlier UpdateLogo
            // stay in the link and are passed over.
            const std::size_t before = m_link.commands.size();
            m_layer.Tick();
            for (std::size_t i = before; i < m_link.commands.size(); ++i) {
                // Ticks may send nothing but show commands for layer 4. A failed ASSERT leaves
                // this helper only, not the test that called it.
                ASSERT_EQ(m_link.commands[i].index, capsway::kCmdShowLogo);
                ASSERT_EQ(m_link.commands[i].showId, 4);
                m_shows.emplace_back(Hms(m_clock.NowLocal()), m_link.commands[i].showVisible);
            }
        }
    }

    TempSettingsFile m_file;
    capsway::LayerSettingsIo m_io{&m_file.Store()};
    RecordingRenderLink m_link;
    // 10:12:00 lies outside both the half-hour and the full-hour window, so a test that needs an
    // open window sets the clock first.
    platform::ManualWallClock m_clock{At(10, 12, 0)};
    // Declared after the link, clock and settings it is built from, so they exist before it and
    // are destroyed after it.
    ClockLayer m_layer{m_link, m_clock, m_io};
    std::vector<std::pair<std::string, int>> m_shows;
};

TEST_F(ClockLayerTest, HalfHourModeShowsAroundEveryHalfHourOnlyWhenTheAnswerChanges)
{
    capsway::ClockSettings values;
    values.mode = capsway::kClockHalfHours;
    m_layer.UpdateLogo(values, "Arial Black");
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_EQ(m_link.Updates()[0].visible, 0) << "applied at 10:12:00, outside the window";
    EXPECT_EQ(m_layer.ArmedTimer(), ClockTimer::HalfHour);

    TickUntil(At(11, 1, 0));
    // The 2,940 ticks from 10:12:00 to 11:01:00 give just five commands. A hide goes out on the
    // first second outside the window, so 10:30:29 still shows the clock and 10:30:30 hides it.
    const std::vector<std::pair<std::string, int>> expected = {
        {"10:12:01", 0},  // the first tick repeats the apply's answer
        {"10:29:30", 1}, {"10:30:30", 0}, {"10:59:30", 1}, {"11:00:30", 0}};
    EXPECT_EQ(m_shows, expected);
}

TEST_F(ClockLayerTest, FullHourModeAppliedInsideTheWindowHidesAtHalfAMinutePast)
{
    m_clock.Set(At(10, 59, 45));
    capsway::ClockSettings values;
    values.mode = capsway::kClockFullHours;
    m_layer.UpdateLogo(values, "Arial Black");
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_EQ(m_link.Updates()[0].visible, 1);
    EXPECT_EQ(m_layer.ArmedTimer(), ClockTimer::FullHour);

    // Runs past 11:29:30, where half-hour mode would show the clock again; no third command means
    // the full-hour rule is in use.
    TickUntil(At(11, 29, 59));
    const std::vector<std::pair<std::string, int>> expected = {{"10:59:46", 1}, {"11:00:30", 0}};
    EXPECT_EQ(m_shows, expected);
}

TEST_F(ClockLayerTest, TicksDoNothingWhileTheShowBoxIsClearedAndAfterStopTimers)
{
    capsway::ClockSettings values;
    values.mode = capsway::kClockFullHours;
    m_clock.Set(At(10, 59, 0));
    m_layer.UpdateLogo(values, "Arial Black");
    m_layer.SetShow(false);  // the operator unticks the box, not applied yet
    // The window opens at 10:59:30, inside this run, so a layer that ignored the cleared box would
    // send a show.
    TickUntil(At(10, 59, 40));
    EXPECT_TRUE(m_shows.empty());

    m_layer.SetShow(true);
    m_layer.StopTimers();
    // Starts inside the window and passes 11:00:30, where a hide would be due, so a timer still
    // running would be noticed.
    TickUntil(At(11, 0, 40));
    EXPECT_TRUE(m_shows.empty());
}

TEST_F(ClockLayerTest, AClockHiddenBeforeItWasEverSentSendsNothingAndIsSaved)
{
    capsway::ClockSettings values;
    values.show = false;
    values.x = 500;
    const capsway::SettingsSaveReport report = m_layer.UpdateLogo(values, "Arial Black");
    EXPECT_TRUE(m_link.commands.empty());
    EXPECT_EQ(report.status, capsway::SettingsSaveStatus::Saved);
    m_file.Reload();
    // The values are saved even though nothing was sent, so a hidden clock keeps its new position.
    EXPECT_EQ(m_file.Store().GetLongValue("ClockShow"), 0);
    EXPECT_EQ(m_file.Store().GetLongValue("ClockX"), 500);

    // Once sent, a hide goes out.
    values.show = true;
    m_layer.UpdateLogo(values, "Arial Black");
    values.show = false;
    m_layer.UpdateLogo(values, "Arial Black");
    // The apply with the box ticked went out as an update, so the hide is the only show command:
    // layer 4, visible 0.
    EXPECT_EQ(m_link.ShowCommands(), (std::vector<std::pair<int, int>>{{4, 0}}));
}

TEST_F(ClockLayerTest, AStoredModeOutsideTheListAirsAlwaysWithNoTimer)
{
    // The stored mode has to be there before the settings are read, so this test has its own file,
    // reader and layer and borrows only the link and the clock.
    TempSettingsFile file("<Config><ClockMode value=\"-1\"/></Config>");
    capsway::LayerSettingsIo io(&file.Store());
    ClockLayer layer(m_link, m_clock, io);
    capsway::ClockSettings loaded;
    io.ReadClockSettings(loaded);
    // Reading hands the -1 on unchanged; falling back to a known mode is the layer's work.
    ASSERT_EQ(loaded.mode, -1);

    layer.SetMode(loaded.mode);
    EXPECT_EQ(layer.Mode(), capsway::kClockAlways);
    // loaded still holds -1 here, so the apply has to fall back by itself, and the mode it saves
    // is 0.
    layer.UpdateLogo(loaded, "Arial Black");  // the start-up push, at 10:12:00
    ASSERT_EQ(m_link.Updates().size(), 1u);
    EXPECT_EQ(m_link.Updates()[0].visible, 1);
    EXPECT_EQ(layer.ArmedTimer(), ClockTimer::None);
    file.Reload();
    EXPECT_EQ(file.Store().GetLongValue("ClockMode"), 0);
}

TEST_F(ClockLayerTest, TheDescriptorCarriesTheFormatTheShownSizeAndCreatesThenUpdates)
{
    capsway::ClockSettings values;
    values.x = 610;
    values.y = 25;
    // The setting is one less than the size sent, so 29 gives a height of 30. edgeWidth is not
    // shifted: 4 goes out as 4.
    values.fontSize = 29;  // "30"
    values.format = 3;
    values.edgeWidth = 4;  // "4"
    values.textColour = 0x00112233;
    values.textAlpha = 200;
    values.edgeColour = 0x00445566;
    values.edgeAlpha = 100;
    m_layer.UpdateLogo(values, "Noto Sans");
    // The same values a second time: the first call creates the layer with operation 1, the second
    // updates it with operation 2.
    m_layer.UpdateLogo(values, "Noto Sans");
    const std::vector<Logo_Update_Param> updates = m_link.Updates();
    ASSERT_EQ(updates.size(), 2u);
    const Logo_Update_Param& first = updates[0];
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.type, 3);
    EXPECT_EQ(first.operation, 1);
    EXPECT_EQ(updates[1].operation, 2);
    EXPECT_EQ(first.visible, 1);
    EXPECT_EQ(first.x, 610);
    EXPECT_EQ(first.y, 25);
    EXPECT_EQ(first.flyRange, 0);
    EXPECT_EQ(first.Text(), "yyyy-mm-dd hh:MM:ss");
    const FontAtrribute a = first.Attributes();
    EXPECT_EQ(a.font.lfHeight, 30);
    EXPECT_EQ(a.font.FaceName(), "Noto Sans");
    EXPECT_EQ(a.textColor, 0x00112233u);
    EXPECT_EQ(a.textAlpha, 200);
    EXPECT_EQ(a.edgeColor, 0x00445566u);
    EXPECT_EQ(a.edgeAlpha, 100);
    EXPECT_EQ(a.edgeWidth, 4);
    EXPECT_EQ(a.bkColor, 0u);
    EXPECT_EQ(a.bkAlpha, 0);
    EXPECT_EQ(a.itemInterval, 0);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(a.repeat, 1);
    EXPECT_EQ(first.startTime, 0);
    EXPECT_EQ(first.endTime, 0);
}

}  // namespace
