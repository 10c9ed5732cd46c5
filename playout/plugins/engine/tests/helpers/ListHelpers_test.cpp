// The list helpers: time arithmetic as tables of the edge cases, and the host-backed paths, names
// and availability checks against a host frame with known folders and rows.
#include "Cuefolio/helpers/ListHelpers.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/FileTime.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Packs a time code for the table rows, so expected values are compared in the same packed form
// the helpers take and return.
constexpr std::uint32_t Tc(int h, int m, int s, int f)
{
    return playout::PackTimeCode(h, m, s, f);
}

// ---- time codes and milliseconds ----

struct TimeCase {
    const char* name;
    char op;  // 'T' TimeCodeToMs, 'M' MsToTimeCode, 'D' TimeCodeDurationMs, 'S' SubtractTimeCode, 'W' WrapToOneDay
    // For 'D' this is the end and b the start; for 'S' this is the code and b the base taken from
    // it. The other operations ignore b, and 'W' ignores fps too.
    std::uint32_t a;
    std::uint32_t b;
    int fps;
    std::uint32_t expected;
};

class TimeArithmetic : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeArithmetic, Computes)
{
    const TimeCase& c = GetParam();
    std::uint32_t result = 0;
    // A new operation letter needs its own case here, since result stays 0 without one.
    switch (c.op) {
    case 'T': result = TimeCodeToMs(c.a, c.fps); break;
    case 'M': result = MsToTimeCode(c.a, c.fps); break;
    case 'D': result = TimeCodeDurationMs(c.a, c.b, static_cast<unsigned int>(c.fps)); break;
    case 'S': result = SubtractTimeCode(c.a, c.b, c.fps); break;
    case 'W': result = WrapToOneDay(c.a); break;
    }
    EXPECT_EQ(result, c.expected);
}

// Worked rows: 1:02:03 is 3,723 s, and frame 12 at 25 fps adds 480 ms, a part that drops out at
// rate 0. 999 ms is 24.975 frames and truncates to frame 24. One frame back is -40 ms, and the
// extra 40 ms brings it to 0. A base that is zero, or negative when read as signed, returns the
// code unchanged, even at rate 0; a positive base at rate 0 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Tables, TimeArithmetic,
    ::testing::Values(
        TimeCase{"ToMs", 'T', Tc(1, 2, 3, 12), 0, 25, 3'723'480},
        TimeCase{"ToMsWithoutRate", 'T', Tc(1, 2, 3, 12), 0, 0, 3'723'000},
        TimeCase{"FromMs", 'M', 3'723'480, 0, 25, Tc(1, 2, 3, 12)},
        TimeCase{"FromMsLastFrame", 'M', 999, 0, 25, Tc(0, 0, 0, 24)},
        TimeCase{"FromMsWithoutRate", 'M', 999, 0, 0, Tc(0, 0, 0, 0)},
        // Every length counts one more 40 ms frame, whatever the rate.
        TimeCase{"DurationTenSeconds", 'D', Tc(0, 0, 10, 0), Tc(0, 0, 0, 0), 25, 10'040},
        TimeCase{"DurationAt50", 'D', Tc(0, 0, 10, 0), Tc(0, 0, 0, 0), 50, 10'040},
        TimeCase{"DurationOneFrameBackIsZero", 'D', Tc(0, 0, 0, 0), Tc(0, 0, 0, 1), 25, 0},
        TimeCase{"DurationEndBeforeStart", 'D', Tc(0, 0, 0, 0), Tc(0, 0, 1, 0), 25, 0},
        TimeCase{"SubtractNoBase", 'S', Tc(0, 1, 0, 0), 0, 0, Tc(0, 1, 0, 0)},
        TimeCase{"SubtractNegativeBase", 'S', Tc(0, 1, 0, 0), 0x8000'0000u, 25, Tc(0, 1, 0, 0)},
        TimeCase{"SubtractBelowBase", 'S', Tc(0, 0, 10, 0), Tc(0, 0, 20, 0), 25, 0},
        TimeCase{"SubtractWithoutRate", 'S', Tc(0, 0, 30, 0), Tc(0, 0, 20, 0), 0, 0},
        TimeCase{"Subtract", 'S', Tc(0, 1, 0, 10), Tc(0, 0, 30, 5), 25, Tc(0, 0, 30, 5)},
        TimeCase{"WrapWholeDay", 'W', 86'400'000, 0, 0, 0},
        TimeCase{"WrapJustBelow", 'W', 86'399'999, 0, 0, 86'399'999},
        TimeCase{"WrapTwoDays", 'W', 2 * 86'400'000u + 5, 0, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListHelpersText, ClockAndDurationTexts)
{
    // Starts at -1 so that a call which fails to write the day count shows up.
    int days = -1;
    EXPECT_EQ(FormatClockTime(86'400'000, &days), QStringLiteral("00:00:00"));
    EXPECT_EQ(days, 1);
    EXPECT_EQ(FormatClockTime(90'000'000, &days), QStringLiteral("01:00:00"));
    EXPECT_EQ(days, 1);
    // The day count is optional, so a null pointer is accepted.
    EXPECT_EQ(FormatClockTime(45'296'000, nullptr), QStringLiteral("12:34:56"));
    // Style 0 gives the colon form, here 3,725 s as 1 h, 2 min and 5 s. Style 1, with unit letters
    // from the host's text table, is checked with the host fixture.
    EXPECT_EQ(FormatDuration(0, 3'725'000), QStringLiteral("01:02:05"));
    EXPECT_EQ(FormatDuration(0, 90'000'000), QStringLiteral("25:00:00"));  // durations are not wrapped
    int h = -1, m = -1, s = -1;
    // 90,061 s is one day (86,400 s) plus 3,661 s, which leaves exactly one hour, one minute and
    // one second.
    SplitMilliseconds(90'061'000, &days, &h, &m, &s);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 1);
}

TEST(ListHelpersText, AnsiBuffer)
{
    // Filled with 'x' so that a terminator the helper does not write cannot pass for one.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // The count includes the terminator: a 1-byte buffer has room for nothing else, and "abc" in 8
    // bytes counts 4.
    EXPECT_EQ(WideToAnsiBuffer(QStringLiteral("abc"), buffer, 1), 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(WideToAnsiBuffer(QStringLiteral("abc"), buffer, 8), 4);
    EXPECT_STREQ(buffer, "abc");
    // Two GBK characters are four bytes: a 4-byte buffer holds one and never half of the second.
    EXPECT_EQ(WideToAnsiBuffer(QStringLiteral("播表"), buffer, 4), 4);
    // The call above returned 4, yet only one two-byte character and its terminator are in use.
    // After a cut, the returned count is therefore not the text length plus one.
    EXPECT_EQ(std::string(buffer).size(), 2u);
    EXPECT_EQ(WideToAnsiBuffer(QStringLiteral("abc"), buffer, 0), 0);
    EXPECT_EQ(WideToAnsiBuffer(QStringLiteral("abc"), nullptr, 4), 0);
}

TEST(ListHelpersClock, TimeOfDayFromTheWallClock)
{
    platform::ManualWallClock clock(
        *platform::LocalFileTimeFromCalendar(platform::LocalCalendarTime{2026, 3, 0, 1, 23, 59, 58, 750}));
    // The hook keeps a pointer to a local object, so it must be cleared before the test returns.
    // The checks in between are EXPECT, not ASSERT, so a failure still reaches the reset.
    playout::SetWallClock(&clock);
    EXPECT_EQ(GetLocalTimeOfDayMs(), 86'398'750u);
    // 10,000 ticks make one millisecond, so this moves 2 s ahead: 23:59:58.750 becomes
    // 00:00:00.750 of the next day, and the count restarts at 750.
    clock.AdvanceTicks(2'000 * 10'000);  // past midnight
    EXPECT_EQ(GetLocalTimeOfDayMs(), 750u);
    playout::SetWallClock(nullptr);
}

TEST(ListHelpersNoHost, EverythingIsEmpty)
{
    // Clears the host explicitly, so the result does not depend on which test ran before.
    playout::SetHostFrame(nullptr);
    EXPECT_EQ(LoadHostString(17040), QString());
    EXPECT_EQ(GetMediaPhysicalPath(QStringLiteral("MediaMain\\a.mxf")), QString());
    EXPECT_EQ(GetPhysicalPath(QStringLiteral("CGMain\\a.cg")), QString());
    EXPECT_EQ(GetListFilePath(QStringLiteral("next.ply")), QString());
    EXPECT_EQ(GetSwitcherSourceName(0), QString());
    EXPECT_EQ(IsItemSourceAvailable(playout::kMediaTypeSwitcher, QStringLiteral("0")), 0);
    // There is no value to check; the test passes if the call simply returns.
    WriteInfoLog(1, QStringLiteral("tag"), QStringLiteral("no host: nothing happens"));
}

// A host frame with its own text table, a media folder, a list folder, and known rows.
class ListHelpersHost : public ::testing::Test {
protected:
    // Files and folders are laid down before the frame is built on them, and the frame becomes the
    // host only once its folders and rows are filled in.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy_file(fs::path(AIRVANE_SOURCE_DIR) / "data" / "Lexipen.lang", m_dir / "Lexipen.lang");
        // Appends to the copied table. The leading newline keeps the first entry off an
        // unterminated last line, and the trailing spaces in 17039 and 17040 separate the prefix
        // from the row name, as in "Switcher Studio".
        std::ofstream(m_dir / "Lexipen.lang", std::ios::app)
            << "\n17018\tBoth\n17019\tMono\n17020\tLeft\n17021\tRight\n17039\tCapture \n17040\tSwitcher \n"
               "17063\th\n17064\tm\n17065\ts\n";
        airvane_test::WriteFileBytes(m_dir / "Airvane.cfg", "<Airvane><Language value=\"2\"/></Airvane>");
        fs::create_directories(m_dir / "media" / "clips");
        fs::create_directories(m_dir / "Cuefolio");
        airvane_test::WriteFileBytes(m_dir / "media" / "a.mxf", "x");
        airvane_test::WriteFileBytes(m_dir / "media" / "clips" / "b.mxf", "x");
        airvane_test::WriteFileBytes(m_dir / "Cuefolio" / "next.ply", "x");
        // Lies beside the media and list folders, so the paths that climb out of them point at a
        // file that exists. Their empty answers then come from the path check, not from a missing
        // file.
        airvane_test::WriteFileBytes(m_dir / "secret.ply", "x");
        m_frame = std::make_unique<CDCBaseOutFrame>(QString::fromStdString(m_dir.Path().string()));
        {
            // Folders and rows are written under the frame's configuration lock, which is released
            // before the frame is installed as host.
            std::lock_guard lock(m_frame->m_csConfig);
            m_frame->m_strMediaDir = QString::fromStdString((m_dir / "media").string());
            m_frame->m_strCuefolioDir = QString::fromStdString((m_dir / "Cuefolio").string());
            // The first field enables the row: 0 and 7 can be used, while 3 is present but
            // switched off.
            m_frame->m_switcherRows[0] = SwitcherRow{1, QStringLiteral("Studio"), 0, 0};
            m_frame->m_switcherRows[7] = SwitcherRow{1, QStringLiteral("Last"), 0, 0};
            m_frame->m_switcherRows[3] = SwitcherRow{0, QStringLiteral("Off"), 0, 0};
            m_frame->m_captureSourceRows[3] = CaptureSourceRow{1, QStringLiteral("Cam"), 0, 0, 0};
        }
        playout::SetHostFrame(m_frame.get());
    }
    // Runs before the fixture's members are destroyed, so the helpers do not keep a pointer to a
    // dead frame.
    void TearDown() override { playout::SetHostFrame(nullptr); }

    QString Native(const std::filesystem::path& p) const { return QString::fromStdString(p.string()); }

    // Declared before the frame and therefore destroyed after it, so the folder object outlives
    // the frame that uses it.
    airvane_test::TempDir m_dir;
    std::unique_ptr<CDCBaseOutFrame> m_frame;
};

TEST_F(ListHelpersHost, MediaPathsTakeBareNamesUnderTheMediaFolder)
{
    EXPECT_EQ(GetMediaPhysicalPath(QStringLiteral("\\clips\\b.mxf")), Native(m_dir / "media" / "clips" / "b.mxf"));
    // A bare file name lies in the main media folder (it used to resolve to no path at all).
    EXPECT_EQ(GetMediaPhysicalPath(QStringLiteral("a.mxf")), Native(m_dir / "media" / "a.mxf"));
    EXPECT_EQ(GetMediaPhysicalPath(QStringLiteral("MediaMain\\clips\\b.mxf")),
              Native(m_dir / "media" / "clips" / "b.mxf"));
    // The prefix maps to the media folder, and ".." would then lead to secret.ply one level up;
    // the answer is an empty path.
    EXPECT_EQ(GetMediaPhysicalPath(QStringLiteral("MediaMain\\..\\secret.ply")), QString());
    // Unlike the media variant, this helper gives no path for a bare name without a folder part.
    EXPECT_EQ(GetPhysicalPath(QStringLiteral("ab")), QString());
}

// Both slash directions are refused on every platform, even where a backslash is an ordinary
// character in a file name.
TEST_F(ListHelpersHost, ListFilePathAcceptsOnlyPlainNames)
{
    EXPECT_EQ(GetListFilePath(QStringLiteral("next.ply")), Native(m_dir / "Cuefolio" / "next.ply"));
    // Names come from list files and the link: none may leave the list folder.
    for (const char* name : {"../secret.ply", "..\\secret.ply", "sub/next.ply", "sub\\next.ply", ".", "..", "",
                             "/etc/passwd"})
        EXPECT_EQ(GetListFilePath(QString::fromUtf8(name)), QString()) << name;
}

struct SourceCase {
    const char* name;
    // As the table uses it: 0 is a media file, 1 a switcher row, 2 a list file, 3 a capture row
    // and 4 a separator, which is unavailable even when its path names an existing file.
    int mediatype;
    const char* path;
    int available;
};

// The host fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ListHelpersSource : public ListHelpersHost, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ListHelpersSource, Availability)
{
    const SourceCase& c = GetParam();
    EXPECT_EQ(IsItemSourceAvailable(c.mediatype, QString::fromUtf8(c.path)), c.available);
}

// The row number is read after an optional prefix, so "Switcher\7" asks row 7. Text without a
// number falls back to row 0, which is enabled here, but a number too large for an integer must
// count as unavailable and not fall back the same way. Capture row 0 was never filled in, so it is
// disabled.
INSTANTIATE_TEST_SUITE_P(
    Tables, ListHelpersSource,
    ::testing::Values(SourceCase{"MediaFile", 0, "MediaMain\\clips\\b.mxf", 1},
                      SourceCase{"BareMediaFile", 0, "a.mxf", 1},
                      SourceCase{"MissingMediaFile", 0, "MediaMain\\none.mxf", 0},
                      SourceCase{"MediaFolderIsNoFile", 0, "MediaMain\\clips", 0},
                      SourceCase{"SwitcherRow", 1, "Switcher\\7", 1},
                      SourceCase{"SwitcherRowDisabled", 1, "3", 0},
                      SourceCase{"SwitcherRowBeyond", 1, "9", 0},
                      SourceCase{"SwitcherNoNumberAsksRowZero", 1, "Studio", 1},
                      SourceCase{"SwitcherHugeNumber", 1, "99999999999999999999", 0},
                      SourceCase{"ListFile", 2, "next.ply", 1},
                      SourceCase{"ListFileOutsideFolder", 2, "../secret.ply", 0},
                      SourceCase{"CaptureRow", 3, "3", 1},
                      SourceCase{"CaptureRowBeyond", 3, "4", 0},
                      SourceCase{"CaptureRowDisabled", 3, "0", 0},
                      SourceCase{"Separator", 4, "a.mxf", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A clip the card could not open counts as missing until the file changes (a copy finishing, a
// replacement), and only that clip.
TEST_F(ListHelpersHost, AnUnplayableClipIsMissingUntilItChanges)
{
    const QString clip = QStringLiteral("MediaMain\\a.mxf");
    ASSERT_EQ(IsItemSourceAvailable(0, clip), 1);
    playout::MarkMediaUnplayable(clip);
    EXPECT_EQ(IsItemSourceAvailable(0, clip), 0);
    EXPECT_EQ(IsItemSourceAvailable(0, QStringLiteral("a.mxf")), 0) << "the same file by another name";
    EXPECT_EQ(IsItemSourceAvailable(0, QStringLiteral("MediaMain\\clips\\b.mxf")), 1);
    // The new content is 16 bytes instead of 1, so the file differs in size as well as in write
    // time.
    airvane_test::WriteFileBytes(m_dir / "media" / "a.mxf", "a whole clip now");
    EXPECT_EQ(IsItemSourceAvailable(0, clip), 1);
    EXPECT_FALSE(playout::IsMediaMarkedUnplayable(clip));

    // A test's own source check still has unplayable clips taken out.
    playout::MarkMediaUnplayable(clip);
    // This check says yes to everything, so the 0 that follows can only come from the mark.
    playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });
    EXPECT_EQ(IsItemSourceAvailable(0, clip), 0);
    // An empty function brings back the built-in check. The file has not changed since it was
    // marked, so the mark has to be forgotten explicitly before the clip counts as available
    // again.
    playout::SetSourceAvailabilityCheck({});
    playout::ForgetUnplayableMedia();
    EXPECT_EQ(IsItemSourceAvailable(0, clip), 1);
}

TEST_F(ListHelpersHost, SourceNamesAndTexts)
{
    EXPECT_EQ(GetSwitcherSourceName(0), QStringLiteral("Switcher Studio"));
    EXPECT_EQ(GetSwitcherSourceName(8), QString());
    // As unsigned, -1 is 4,294,967,295, so the upper bound must turn it away before the row table
    // is indexed.
    EXPECT_EQ(GetSwitcherSourceName(static_cast<unsigned int>(-1)), QString());
    EXPECT_EQ(GetCaptureSourceName(3), QStringLiteral("Capture Cam"));
    EXPECT_EQ(GetCaptureSourceName(4), QString());
    EXPECT_EQ(GetAudioChannelText(0), QStringLiteral("Mono"));
    EXPECT_EQ(GetAudioChannelText(2), QStringLiteral("Right"));
    // Values outside the known channels, above or below, fall back to the text for both.
    EXPECT_EQ(GetAudioChannelText(3), QStringLiteral("Both"));
    EXPECT_EQ(GetAudioChannelText(-1), QStringLiteral("Both"));
    // A zero hour part and a zero minute part are left out; seconds always show.
    EXPECT_EQ(FormatDuration(1, 65'000), QStringLiteral("01m05s"));
    // 3,605 s is one hour and five seconds: the zero minute part is dropped even between two parts
    // that show.
    EXPECT_EQ(FormatDuration(1, 3'605'000), QStringLiteral("01h05s"));
    EXPECT_EQ(FormatDuration(1, 3'725'000), QStringLiteral("01h02m05s"));
    // Zero still gives a seconds part, so the text is not empty.
    EXPECT_EQ(FormatDuration(1, 0), QStringLiteral("00s"));
}

}  // namespace
