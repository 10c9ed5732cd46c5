/*
 * Checks the small functions that the play log's files and pages are built from: cell texts and
 * colours, number and time code conversion, escaping, cell markup, and the naming, ordering and
 * listing of day files. Most tests run a table of inputs with expected results and print the input
 * when a row fails, so a new edge case is usually one more row. The conversions need no set-up;
 * the date tests use a clock set by hand, and the listing test builds a temporary folder.
 */
#include "Corestead/playlog/PlayLogFormats.h"

#include "Corestead/card/PackedTimeCode.h"

#include "AirvaneTest/TempDir.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

platform::LocalFileTime Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *platform::LocalFileTimeFromCalendar(
        {.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second});
}

constexpr std::uint32_t Tc(int h, int m, int s, int f)
{
    // Left unsigned, because hours above 127 set the top bit, as the 200-hour case below does.
    return playout::PackTimeCode(h, m, s, f);
}

}  // namespace

// ---- Report cell formats ---------------------------------------------------------------------------

struct ClockCase {
    std::int64_t ms;
    const char* text;
};

TEST(PlayLogFormats, ClockTimeOfMillisecondsSinceMidnight)
{
    // 45,296,789 ms is 12 h (43,200,000) plus 34 min (2,040,000) plus 56 s (56,000), and the
    // remaining 789 ms are dropped. Hours do not wrap at 24, and negative input prints as zero.
    for (const ClockCase& c : {
             ClockCase{0, "00:00:00"},
             ClockCase{999, "00:00:00"},          // cut to the second, never rounded up
             ClockCase{1000, "00:00:01"},
             ClockCase{59'999, "00:00:59"},
             ClockCase{3'599'000, "00:59:59"},
             ClockCase{45'296'789, "12:34:56"},
             ClockCase{86'399'999, "23:59:59"},
             ClockCase{90'000'000, "25:00:00"},   // a start time past midnight of the list's base date
             ClockCase{-5'000, "00:00:00"},       // a damaged value never prints "-"
         })
        EXPECT_EQ(playout::PlayLogClockText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

struct TimeCodeTextCase {
    std::uint32_t timeCode;
    const char* text;
};

TEST(PlayLogFormats, TimeCodeWithoutFrames)
{
    // One byte per field makes Tc(1, 2, 3, 4) equal to 0x01020304, and the text leaves out the
    // lowest byte. Hours have at least two digits and may take three.
    for (const TimeCodeTextCase& c : {
             TimeCodeTextCase{0, "00:00:00"},
             TimeCodeTextCase{Tc(0, 0, 0, 24), "00:00:00"},   // the frame byte is dropped
             TimeCodeTextCase{Tc(1, 2, 3, 4), "01:02:03"},
             TimeCodeTextCase{Tc(23, 59, 59, 29), "23:59:59"},
             TimeCodeTextCase{Tc(200, 0, 0, 0), "200:00:00"},  // hours beyond 127 (a negative int32 in the file)
         })
        EXPECT_EQ(playout::PlayLogTimeCodeText(c.timeCode), QString::fromLatin1(c.text)) << c.timeCode;
}

struct PlayedCase {
    const char* what;
    std::uint32_t in;
    std::uint32_t breakPoint;
    std::uint32_t length;
    int breakType;
    const char* text;
    std::uint32_t color;
};

TEST(PlayLogFormats, PlayedLengthAndItsColour)
{
    using playout::kCellColorBlue;
    using playout::kCellColorNone;
    using playout::kCellColorRed;
    // The text is break point minus in point, cut to whole seconds and not below zero. The colour
    // depends on the gap to the clip length, at 25 frames to the second: 58 s and 24 frames is
    // 1474 frames against 1500, a gap of 26, so red; a gap of 25 is still plain. Too long counts
    // like too short. Break types 2 and 3 turn a short play blue, while 11 leaves it red. An open
    // entry has break point 0, so it counts as nothing played and its clip length decides.
    for (const PlayedCase& c : {
             PlayedCase{"played in full", Tc(0, 0, 10, 0), Tc(0, 1, 10, 0), Tc(0, 1, 0, 0), 9, "00:01:00", kCellColorNone},
             PlayedCase{"exactly 25 frames short", 0, Tc(0, 0, 59, 0), Tc(0, 1, 0, 0), 9, "00:00:59", kCellColorNone},
             PlayedCase{"26 frames short", 0, Tc(0, 0, 58, 24), Tc(0, 1, 0, 0), 9, "00:00:58", kCellColorRed},
             PlayedCase{"26 frames long", 0, Tc(0, 1, 1, 1), Tc(0, 1, 0, 0), 6, "00:01:01", kCellColorRed},
             PlayedCase{"cut by a timed insert", 0, Tc(0, 0, 30, 0), Tc(0, 1, 0, 0), 2, "00:00:30", kCellColorBlue},
             PlayedCase{"cut by a relative insert", 0, Tc(0, 0, 30, 0), Tc(0, 1, 0, 0), 3, "00:00:30", kCellColorBlue},
             PlayedCase{"not closed yet, clip over a second", Tc(0, 0, 5, 0), 0, Tc(0, 0, 1, 1), 0, "00:00:00", kCellColorRed},
             PlayedCase{"not closed yet, clip of one second", Tc(0, 0, 5, 0), 0, Tc(0, 0, 1, 0), 0, "00:00:00", kCellColorNone},
             PlayedCase{"break point before the in point", Tc(0, 0, 9, 0), Tc(0, 0, 8, 0), 0, 9, "00:00:00", kCellColorNone},
             PlayedCase{"hours", Tc(0, 0, 0, 0), Tc(2, 3, 4, 5), Tc(2, 3, 4, 5), 9, "02:03:04", kCellColorNone},
             PlayedCase{"unload", 0, Tc(0, 0, 10, 0), Tc(0, 1, 0, 0), 11, "00:00:10", kCellColorRed},
         }) {
        const playout::PlayedLengthCell cell = playout::PlayLogPlayedLength(c.in, c.breakPoint, c.length, c.breakType);
        EXPECT_EQ(cell.text, QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(cell.color, c.color) << c.what;
    }
}

struct DateCase {
    platform::LocalFileTime date;
    int language;
    const char* text;  // UTF-8
};

TEST(PlayLogFormats, EntryDateByLanguageWhateverTheLocale)
{
    // Languages 0 and 1 give the Chinese form with two-digit month and day; 2 and 7 give the
    // English month name with an unpadded day. Neither may follow the system locale, since the
    // text is stored in the day file.
    for (const DateCase& c : {
             DateCase{Local(2024, 3, 5, 10), 0, "03月05日"},
             DateCase{Local(2024, 12, 31, 23, 59, 59), 1, "12月31日"},
             DateCase{Local(2024, 3, 5), 2, "March 5"},  // no leading zero on the day
             DateCase{Local(2024, 1, 31), 2, "January 31"},
             DateCase{Local(2023, 9, 1), 7, "September 1"},  // any other language is English
         })
        EXPECT_EQ(playout::PlayLogDateText(c.date, c.language), QString::fromUtf8(c.text)) << c.text;
    // A time that is no valid date gives an empty text, not an invented day.
    EXPECT_EQ(playout::PlayLogDateText(platform::LocalFileTime{-1}, 2), QString());
}

TEST(PlayLogFormats, StoredNumbersAreDecimalWithCAtoiRules)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading space and a sign are accepted, and reading stops at the first character that is no
    // digit, so 0x10 gives 0 and 12abc gives 12. Values out of range are held at the int32 limits,
    // a case atoi itself leaves undefined.
    for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"42", 42}, Case{" -17", -17}, Case{"+8", 8},
                          Case{"010", 10},  // never octal
                          Case{"0x10", 0}, Case{"12abc", 12}, Case{"-2147483648", INT32_MIN},
                          Case{"99999999999", INT32_MAX}, Case{"-99999999999", INT32_MIN}})
        EXPECT_EQ(playout::ParseLogNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(PlayLogFormats, TimeCodesAndMilliseconds)
{
    struct Case {
        std::uint32_t timeCode;
        int fps;
        std::uint32_t ms;
    };
    // 01:02:03 is 3723 s, and 12 frames at 25 per second add 480 ms, which gives 3,723,480. A rate
    // of 0 must not lead to a division by zero.
    for (const Case& c : {Case{Tc(1, 2, 3, 12), 25, 3'723'480}, Case{Tc(0, 0, 1, 15), 30, 1'500},
                          Case{Tc(0, 0, 1, 15), 0, 1'000}})  // no rate: frames count for nothing
        EXPECT_EQ(TimeCodeToMs(c.timeCode, c.fps), c.ms) << c.timeCode;
    EXPECT_EQ(MsToTimeCode(3'723'480, 25), Tc(1, 2, 3, 12));
    // The 999 ms left over make 29.97 frames at 30 per second. They are cut to 29, because
    // rounding up would give frame 30, which does not exist at that rate.
    EXPECT_EQ(MsToTimeCode(1'999, 30), Tc(0, 0, 1, 29));
    EXPECT_EQ(MsToTimeCode(1'500, 0), Tc(0, 0, 1, 0));
    EXPECT_EQ(MsToTimeCode(90'000'000, 25), Tc(25, 0, 0, 0));  // hours are not limited to a day
    EXPECT_EQ(playout::UnpackTimeCode(Tc(255, 59, 58, 24)), (playout::TimeCodeFields{255, 59, 58, 24}));
}

// ---- HTML ----------------------------------------------------------------------------------------

TEST(PlayLogFormats, EscapingKeepsPagesWellFormed)
{
    // The ampersands of the new entities must not be escaped a second time.
    EXPECT_EQ(playout::HtmlEscape(QStringLiteral("a&b<c>d\"e'f")), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f"));
    EXPECT_EQ(playout::HtmlEscape(QString::fromUtf8("新闻\\a.mxf")), QString::fromUtf8("新闻\\a.mxf"));
    // A control character or a lone surrogate cannot stand in XML at all.
    const QString bad = QStringLiteral("x") + QChar(0x01) + QChar(0xD800) + QStringLiteral("y");
    // HtmlEscape makes the same replacements as XmlSafeText, one U+FFFD for each bad unit, so the
    // text keeps its length.
    EXPECT_EQ(playout::HtmlEscape(bad), QStringLiteral("x\uFFFD\uFFFDy"));
    EXPECT_EQ(playout::XmlSafeText(bad), QStringLiteral("x\uFFFD\uFFFDy"));
    // Outside the basic plane QString stores a character as two surrogates, here D83C and DFAC.
    // Checking units one by one without looking for the partner would destroy both.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC.mxf");  // a pair stays a pair
    EXPECT_EQ(playout::XmlSafeText(emoji), emoji);
}

TEST(PlayLogFormats, CellMarkup)
{
    struct Case {
        PlayLogItemType cell;
        const char* markup;
    };
    // The first two fields are row and column, counted from 1; a 0 in either gives no cell at all.
    // The width is multiplied by 6, so 15 becomes 90, and a width of 0 leaves the attribute out. A
    // colour that is neither none nor blue comes out red, as 0x123456 shows. The markup is
    // compared exactly, including the double space and the place of the class attribute, which
    // stands before the width in bold cells and after it in others.
    for (const Case& c : {
             Case{{1, 1, playout::kCellColorNone, true, 6, QStringLiteral("No.")}, "<td  class='boldfont' width='36'>No.</td>"},
             Case{{2, 6, playout::kCellColorNone, false, 60, QStringLiteral("a<b>")}, "<td  width='360'>a&lt;b&gt;</td>"},
             Case{{2, 10, playout::kCellColorBlue, false, 15, QStringLiteral("00:00:30")},
                  "<td  width='90' class='bluefont'>00:00:30</td>"},
             Case{{2, 10, playout::kCellColorRed, false, 15, QString()}, "<td  width='90' class='redfont'></td>"},
             Case{{2, 10, 0x123456, false, 0, QStringLiteral("x")}, "<td  class='redfont'>x</td>"},
             Case{{2, 3, playout::kCellColorNone, false, 0, QStringLiteral("x")}, "<td >x</td>"},
             Case{{1, 2, playout::kCellColorBlue, true, 10, QStringLiteral("x")},
                  "<td  class='boldfont bluefont' width='60'>x</td>"},  // one class attribute, never two
             Case{{0, 2, playout::kCellColorNone, false, 10, QStringLiteral("x")}, ""},
             Case{{2, 0, playout::kCellColorNone, false, 10, QStringLiteral("x")}, ""},
         })
        EXPECT_EQ(playout::FormatHtmlCell(c.cell), QString::fromLatin1(c.markup)) << c.markup;
}

// ---- Day files -----------------------------------------------------------------------------------

TEST(PlayLogFiles, DateTextOfTodayAndEarlierDays)
{
    platform::ManualWallClock clock(Local(2024, 3, 1, 0, 0, 5));
    EXPECT_EQ(GetLogDateText(clock, 0), QStringLiteral("2024-3-1"));
    EXPECT_EQ(GetLogDateText(clock, 5), QStringLiteral("2024-3-1"));
    // The clock stands five seconds after midnight. Going back 5 seconds reaches 00:00:00 of the
    // same day, and one more second falls into the day before.
    EXPECT_EQ(GetLogDateText(clock, 6), QStringLiteral("2024-2-29"));  // leap day
    EXPECT_EQ(GetLogDateText(clock, 86400), QStringLiteral("2024-2-29"));
    clock.Set(Local(2025, 1, 1, 0, 0, 1));
    EXPECT_EQ(GetLogDateText(clock, 86400), QStringLiteral("2024-12-31"));
    clock.Set(Local(2024, 10, 12, 23, 59, 59));
    EXPECT_EQ(GetLogDateText(clock, 0), QStringLiteral("2024-10-12"));
}

TEST(PlayLogFiles, DateComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The result is exactly -1, 0 or 1. Year, month and day are compared as numbers, so leading
    // zeros make no difference, and a text that is no date sorts before a real one.
    for (const Case& c : {Case{"2024-3-5", "2024-3-5", 0}, Case{"2024-3-5", "2024-03-05", 0},
                          Case{"2024-3-10", "2024-3-9", 1},  // numbers, not texts
                          Case{"2024-10-1", "2024-9-30", 1}, Case{"2023-12-31", "2024-1-1", -1},
                          Case{"2024-3-5", "", 1}, Case{"x", "2024-1-1", -1}})
        EXPECT_EQ(CompareLogFileDates(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order) << c.a << " " << c.b;
}

TEST(PlayLogFiles, OnlyDayFileNamesBelongToTheLog)
{
    struct Case {
        const char* name;
        bool dayFile;
    };
    // Case and leading zeros do not matter, but the date must be plausible and the name must end
    // right after the extension. Month 13, day 0, a fourth number or a further suffix all rule a
    // file out.
    for (const Case& c : {Case{"CuefolioLog_2024-3-5.xml", true}, Case{"CuefolioLog_2024-03-05.xml", true},
                          Case{"cuefoliolog_2024-3-5.XML", true}, Case{"CuefolioLog_2024-3-5.html", false},
                          Case{"CuefolioLog_2024-3-5.xml.unreadable-1", false}, Case{"CuefolioLog.xml", false},
                          Case{"CuefolioLog_backup.xml", false}, Case{"CuefolioLog_2024-13-1.xml", false},
                          Case{"CuefolioLog_2024-3-0.xml", false}, Case{"CuefolioLog_2024-3-5-1.xml", false},
                          Case{"notes.xml", false}, Case{"Index.html", false}, Case{"", false}})
        EXPECT_EQ(playout::IsPlayLogDayFileName(QString::fromLatin1(c.name)), c.dayFile) << c.name;
    EXPECT_EQ(playout::PlayLogDateOfName(QStringLiteral("CuefolioLog_2024-3-5.xml")), QStringLiteral("2024-3-5"));
    // The name is not validated here, only stripped of prefix and extension, so check it with
    // IsPlayLogDayFileName first where that matters.
    EXPECT_EQ(playout::PlayLogDateOfName(QStringLiteral("Index.html")), QStringLiteral("Index"));
    EXPECT_EQ(GetViewFilePath(QStringLiteral("/r/Log/Playlog/CuefolioLog_2024-3-5.xml")),
              QStringLiteral("/r/Log/Playlog/CuefolioLog_2024-3-5.html"));
    EXPECT_EQ(GetViewFilePath(QString()), QString());
}

TEST(PlayLogFiles, ListingIsNewestFirstAndIgnoresOtherFiles)
{
    airvane_test::TempDir dir;
    for (const char* name : {"CuefolioLog_2024-3-9.xml", "CuefolioLog_2024-3-10.xml", "CuefolioLog_2023-12-31.xml",
                             "CuefolioLog_2024-3-10.html", "notes.xml", "CuefolioLog.xml", "Index.html"})
        airvane_test::WriteFileBytes(dir / name, "<PlayLogger/>");
    std::filesystem::create_directory(dir / "CuefolioLog_2025-1-1.xml");  // a folder is no day file

    // Starts with an old element to show that a successful listing replaces the content and does
    // not append to it.
    std::vector<QString> list = {QStringLiteral("stale")};
    EXPECT_EQ(ListLogFiles(QString::fromStdString(dir.Path().string()), list), 0);
    // March 10 comes before March 9 because the dates are compared as numbers; sorted as text, 3-9
    // would count as the newer one.
    EXPECT_EQ(list, (std::vector<QString>{QStringLiteral("CuefolioLog_2024-3-10.xml"),
                                          QStringLiteral("CuefolioLog_2024-3-9.xml"),
                                          QStringLiteral("CuefolioLog_2023-12-31.xml")}));

    // A folder that cannot be read leaves the list as it was.
    EXPECT_NE(ListLogFiles(QString::fromStdString((dir / "missing").string()), list), 0);
    EXPECT_EQ(list.size(), 3u);
    // A folder without day files gives an empty list.
    std::filesystem::create_directory(dir / "empty");
    EXPECT_EQ(ListLogFiles(QString::fromStdString((dir / "empty").string()), list), 0);
    EXPECT_TRUE(list.empty());
}
