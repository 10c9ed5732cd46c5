/*
 * Runs the play logger against a real temporary folder, a clock set by hand and a fake host, then
 * checks the day files, HTML views and index page it leaves there. AddItem is called on the test's
 * own thread, while views and pages come from background threads, a converter and an exporter. The
 * tests therefore wait on pass counters, which run from the logger's construction, before they
 * look at what those threads write. The fake host's lock guards the root, errors and pages that
 * both sides touch. Expected pages are compared with golden files, searched as bytes or read back
 * as XML.
 */
#include "Corestead/playlog/CPlayLogger.h"

#include "Corestead/config/CXmlParser.h"
#include "Corestead/card/PackedTimeCode.h"
#include "Gearbin/Gearbin.h"

#include "AirvaneTest/TempDir.h"

#include <QDomDocument>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kLong = 30s;  // generous: the threads are slow only under the sanitizers

platform::LocalFileTime Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // The result is dereferenced without a check, so pass only dates that exist in the calendar.
    return *platform::LocalFileTimeFromCalendar(
        {.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second});
}

constexpr std::int32_t Tc(int h, int m, int s, int f)
{
    // Hours, minutes, seconds and frames take one byte each from the top down. Two seconds is 2 *
    // 256 = 512 and one minute is 65536, the InPoint and MediaLength seen in the day file below.
    return static_cast<std::int32_t>(playout::PackTimeCode(h, m, s, f));
}

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A host with its own texts (so the golden pages do not change with the shipped wording), which
// records what the logger logs and shows.
class FakeHost : public IPlayLogHost {
public:
    explicit FakeHost(QString root) : m_root(std::move(root))
    {
        // Column titles get ids 10111 to 10122, page texts 10123 to 10127 and break names 10130 to
        // 10141; an id outside these gives an empty text. The order inside each array decides
        // which id a text gets.
        const char* columns[] = {"No.", "Date", "Start", "Play", "Mode", "Media",
                                 "Length", "In", "Break", "Played", "Type", "Audio"};
        for (unsigned int i = 0; i < 12; ++i)
            m_texts[10111 + i] = QString::fromLatin1(columns[i]);
        const char* pages[] = {"Days: ", " Log Index", " As-Run Log", "Airvane & Co", "Days"};
        for (unsigned int i = 0; i < 5; ++i)
            m_texts[10123 + i] = QString::fromLatin1(pages[i]);
        // The position is the break type that the tests pass to Close: type 9 shows as Normal and
        // type 11, the last, as Unloaded.
        const char* breaks[] = {"Open", "Timed", "Timed insert", "Relative insert", "Row", "Emergency",
                                "Next", "Other", "Joined", "Normal", "Paused", "Unloaded"};
        for (unsigned int i = 0; i < 12; ++i)
            m_texts[10130 + i] = QString::fromLatin1(breaks[i]);
    }

    QString GetRootFolder() const override
    {
        std::lock_guard lock(m_lock);
        return m_root;
    }
    int GetLanguage() const override { return m_language; }
    QString LoadText(unsigned int id) const override
    {
        const auto it = m_texts.find(id);
        return it == m_texts.end() ? QString() : it->second;
    }
    QString GetPlayModeName(int mode) const override
    {
        const char* names[] = {"Timed", "Timed Insert", "Inserted", "Sequential", "Filler", "Insert Point"};
        return mode >= 0 && mode < 6 ? QString::fromLatin1(names[mode]) : QString();
    }
    void LogInfo(const QString&, const QString&) override {}
    void LogError(const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        // Joined with a tab, so a test can match the whole tag, as the failed save test does.
        m_errors << tag + u'\t' + text;
    }
    void BrowseHtmlFile(const QString& path) override
    {
        std::lock_guard lock(m_lock);
        m_pages << path;
    }

    QStringList Errors() const
    {
        std::lock_guard lock(m_lock);
        return m_errors;
    }
    QStringList Pages() const
    {
        std::lock_guard lock(m_lock);
        return m_pages;
    }
    void SetRoot(const QString& root)
    {
        std::lock_guard lock(m_lock);
        m_root = root;
    }

    // Read without m_lock, so change it only while no logger thread can be reading it; the first
    // test does so after converter pass 2.
    int m_language = 2;

private:
    // Mutable because const getters lock it too. It guards m_root, m_errors and m_pages; m_texts
    // is filled in the constructor and only read afterwards.
    mutable std::mutex m_lock;
    QString m_root;
    std::map<unsigned int, QString> m_texts;
    QStringList m_errors;
    QStringList m_pages;
};

// Builds an entry that has started but not ended: the break fields keep their defaults until a
// Close item fills them in. The one-minute clip starts at 00:00:02 and plays 40 ms late, one frame
// at 25 frames per second.
SPlayLogItem Entry(const QString& path, int startMs, int mode = 3)
{
    SPlayLogItem item;
    item.inPoint = Tc(0, 0, 2, 0);
    item.outPoint = Tc(0, 1, 2, 0);
    item.frameRate = 25;
    item.startTime = startMs;
    item.playTime = startMs + 40;
    item.mediaLength = Tc(0, 1, 0, 0);
    // Fixed, whatever the clock says. The logger's clock picks the file: in the midnight test
    // early.mxf carries this date and still lands in the file for 2024-3-6.
    item.date = Local(2024, 3, 5, 10);
    item.playMode = mode;
    item.mediaPath = path;
    item.audioChannel = QStringLiteral("Stereo");
    return item;
}

// Carries only break information. AddItem takes it with false and puts it into the last entry of
// the day file, so path and times may stay at their defaults.
SPlayLogItem Close(int breakPoint, int breakType)
{
    SPlayLogItem item;
    item.breakPoint = breakPoint;
    item.breakType = breakType;
    return item;
}

std::string EmptyDay()
{
    return "<PlayLogger><Name>Airvane Play Logger</Name><Version>V1.1</Version><ItemCount>0</ItemCount></PlayLogger>";
}

// Compares a page with its golden file; AIRVANE_UPDATE_GOLDEN=1 rewrites the golden file instead.
void ExpectGolden(const fs::path& produced, const char* goldenName)
{
    const fs::path golden = fs::path(AIRVANE_SOURCE_DIR) / "playout/base/tests/playlog/golden" / goldenName;
    const std::string bytes = airvane_test::ReadFileBytes(produced);
    // In update mode nothing is compared and the check passes, so look over the changed golden
    // files before keeping them. Setting the variable to any value switches the mode on.
    if (std::getenv("AIRVANE_UPDATE_GOLDEN") != nullptr) {
        airvane_test::WriteFileBytes(golden, bytes);
        return;
    }
    EXPECT_EQ(bytes, airvane_test::ReadFileBytes(golden)) << "produced: " << produced;
}

// Gives each test its own folder, clock and host. Loggers are locals of the tests, so they are
// destroyed before the members they were built with.
class PlayLoggerTest : public ::testing::Test {
protected:
    fs::path LogDir() const { return m_dir / "Log" / "Playlog"; }
    fs::path DayFile(const std::string& date) const { return LogDir() / ("CuefolioLog_" + date + ".xml"); }
    fs::path ViewFile(const std::string& date) const { return LogDir() / ("CuefolioLog_" + date + ".html"); }

    // A logger whose first converter pass is over.
    std::unique_ptr<CPlayLogger> Make()
    {
        auto logger = std::make_unique<CPlayLogger>(m_host, m_clock);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and fits only void
        // functions. With pass 1 over, a test counts its first own wake-up as pass 2.
        EXPECT_TRUE(logger->WaitForConvertPasses(1, kLong));
        return logger;
    }

    // Asks for a page and waits until the export thread has served the request.
    QString RequestPage(CPlayLogger& logger, bool index)
    {
        // Both counts are taken before the request. Read afterwards, they might already include
        // the awaited pass and page, and the wait would run out.
        const std::uint64_t before = logger.GetOutputPassCount();
        const qsizetype shown = m_host.Pages().size();
        if (index)
            logger.OutputLogFileAll(2);
        else
            EXPECT_TRUE(logger.OutputLogFileToday(2));
        EXPECT_TRUE(logger.WaitForOutputPasses(before + 1, kLong));
        const QStringList pages = m_host.Pages();
        // The pass counter also moves when a request yields no page. Comparing sizes keeps an
        // older page from being taken for the new one.
        return pages.size() > shown ? pages.last() : QString();
    }

    // The texts of one entry's elements, in document order.
    QStringList EntryElements(const fs::path& day, int n)
    {
        QStringList out;
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(QByteArray::fromStdString(airvane_test::ReadFileBytes(day)))) << day;
        // The number is padded to four digits: 2 looks for Item0002 and 0 for Item0000. For a
        // missing entry the element is null, the loop does not run and the list stays empty.
        const QDomElement entry = doc.documentElement().firstChildElement(QStringLiteral("Item%1").arg(n, 4, 10, QLatin1Char('0')));
        for (QDomElement e = entry.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            out << e.tagName() + u'=' + e.text();
        return out;
    }

    // Must be declared before m_host, whose initializer reads the folder's path; members are built
    // in declaration order.
    airvane_test::TempDir m_dir;
    platform::ManualWallClock m_clock{Local(2024, 3, 5, 10, 0, 0)};
    FakeHost m_host{Q(m_dir.Path())};
};

}  // namespace

// ---- Day files and entries ---------------------------------------------------------------------------

TEST_F(PlayLoggerTest, FirstEntryOfADayCreatesTheDayFileInItsOrder)
{
    auto logger = Make();
    EXPECT_TRUE(fs::is_directory(LogDir()));  // made by the constructor
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("MediaMain\\news\\a.mxf"), 36'000'000, 3), true));
    EXPECT_TRUE(logger->WaitForConvertPasses(2, kLong)) << "a new day file wakes the converter";

    // Comparing whole bytes fixes the element order that other tests use as positions: 0 is ID, 1
    // Date, 5 MediaPath, 9 BreakPoint, 10 BreakType. The entry is still open, so its break point
    // is 0 and its break type empty. Neither outPoint nor frameRate is stored.
    EXPECT_EQ(airvane_test::ReadFileBytes(DayFile("2024-3-5")),
              "<PlayLogger><Name>Airvane Play Logger</Name><Version>V1.1</Version><ItemCount>1</ItemCount>"
              "<Item0001><ID>1</ID><Date>March 5</Date><StartTime>36000000</StartTime><PlayTime>36000040</PlayTime>"
              "<PlayMode>3</PlayMode><MediaPath>MediaMain\\news\\a.mxf</MediaPath><MediaLength>65536</MediaLength>"
              "<InPoint>512</InPoint><AudioChannel>Stereo</AudioChannel><BreakPoint>0</BreakPoint>"
              "<BreakType></BreakType></Item0001></PlayLogger>");

    // The Chinese interface dates the entry in the Chinese form.
    m_host.m_language = 0;
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("b.mxf"), 36'060'000), true));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 2).value(1), QString::fromUtf8("Date=03月05日"));
    EXPECT_TRUE(m_host.Errors().isEmpty()) << m_host.Errors().join(u'\n').toStdString();
}

TEST_F(PlayLoggerTest, TodaysViewAskedForBeforeTheFirstEntryStillGivesTheEarlierDaysView)
{
    auto logger = Make();
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("a.mxf"), 36'000'000), true));
    ASSERT_TRUE(logger->WaitForConvertPasses(2, kLong));

    // Next morning the operator looks at today's page before anything has played: the day file it
    // makes is the new day's first, so yesterday's view must be written now.
    m_clock.Set(Local(2024, 3, 6, 8, 0, 0));
    // Asking for today's page creates the day file for 2024-3-6. That wakes the converter just as
    // a first entry would, and pass 3 leaves the view of 2024-3-5.
    ASSERT_FALSE(RequestPage(*logger, false).isEmpty());
    EXPECT_TRUE(fs::exists(DayFile("2024-3-6")));
    EXPECT_TRUE(logger->WaitForConvertPasses(3, kLong));
    EXPECT_TRUE(fs::exists(ViewFile("2024-3-5")));
}

TEST_F(PlayLoggerTest, ClosingEntries)
{
    auto logger = Make();
    // A day file without entries: the break information lands under the number 0000, which no
    // view shows.
    airvane_test::WriteFileBytes(DayFile("2024-3-5"), EmptyDay());
    EXPECT_TRUE(logger->AddItem(Close(Tc(0, 0, 9, 0), 9), false));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 0), (QStringList{"BreakPoint=2304", "BreakType=9"}));

    // Item0000 does not count as an entry: a.mxf still becomes number 1 and b.mxf number 2.
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("a.mxf"), 1000), true));
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("b.mxf"), 2000), true));
    EXPECT_TRUE(logger->AddItem(Close(Tc(0, 0, 30, 0), 3), false));
    // A second update of the same entry overwrites the first.
    EXPECT_TRUE(logger->AddItem(Close(Tc(0, 0, 31, 5), 10), false));
    const QStringList second = EntryElements(DayFile("2024-3-5"), 2);
    EXPECT_EQ(second.value(0), QStringLiteral("ID=2"));
    // 31 seconds and 5 frames give 31 * 256 + 5 = 7941. The first Close had given 30 * 256 = 7680.
    EXPECT_EQ(second.value(9), QStringLiteral("BreakPoint=7941"));
    EXPECT_EQ(second.value(10), QStringLiteral("BreakType=10"));
    // Eleven elements, ID to BreakType: the second update changed the break elements in place and
    // appended none.
    EXPECT_EQ(second.size(), 11);
    // The first entry is still open.
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 1).value(10), QStringLiteral("BreakType="));
}

TEST_F(PlayLoggerTest, EntriesAcrossMidnight)
{
    m_clock.Set(Local(2024, 3, 5, 23, 59, 30));
    auto logger = Make();
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("late.mxf"), 86'370'000), true));
    EXPECT_TRUE(logger->WaitForConvertPasses(2, kLong));

    // The item ends after midnight, before any entry of the new day: it is closed in yesterday's file.
    m_clock.Set(Local(2024, 3, 6, 0, 0, 10));
    // Today has no file yet, so the item goes to the file of the day before. Closing an entry does
    // not create a day file.
    EXPECT_TRUE(logger->AddItem(Close(Tc(0, 0, 42, 0), 9), false));
    EXPECT_FALSE(fs::exists(DayFile("2024-3-6")));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 1).value(10), QStringLiteral("BreakType=9"));
    EXPECT_TRUE(logger->WaitForConvertPasses(3, kLong)) << "the missing day file still wakes the converter";

    // The next item opens the new day's file with entry 0001.
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("early.mxf"), 10'000), true));
    EXPECT_EQ(EntryElements(DayFile("2024-3-6"), 1).value(5), QStringLiteral("MediaPath=early.mxf"));
    EXPECT_TRUE(logger->WaitForConvertPasses(4, kLong));
    // That pass wrote the view of the newest earlier day, closed entry included.
    const std::string view = airvane_test::ReadFileBytes(ViewFile("2024-3-5"));
    EXPECT_NE(view.find(">late.mxf<"), std::string::npos);
    EXPECT_NE(view.find(">Normal<"), std::string::npos);

    // Two days later, with no file for yesterday, an update has nowhere to go.
    m_clock.Set(Local(2024, 3, 8, 0, 0, 5));
    // The search goes back one day only. On the 8th it finds no file for the 7th and returns
    // false, although the file of the 6th still exists.
    EXPECT_FALSE(logger->AddItem(Close(Tc(0, 0, 1, 0), 9), false));
    EXPECT_FALSE(fs::exists(DayFile("2024-3-8")));
    EXPECT_FALSE(fs::exists(DayFile("2024-3-7")));
}

TEST_F(PlayLoggerTest, FailedSaveIsLoggedAndTheEntryKeptForTheNextSave)
{
    auto logger = Make();
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("a.mxf"), 1000), true));
    // The converter works in the same folder, so its pass should end before the folder is taken
    // away.
    EXPECT_TRUE(logger->WaitForConvertPasses(2, kLong));

    // A file where the folder should be: nothing can be saved there.
    fs::remove_all(LogDir());
    airvane_test::WriteFileBytes(LogDir(), "in the way");
    // Returns true although the save fails: the entry stays in memory, and the failure goes to the
    // host as an error.
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("b.mxf"), 2000), true));
    const QStringList errors = m_host.Errors();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("CPlayLogger::AddItem\t")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("could not be saved")));

    // Once the folder is back, the next save writes both entries.
    fs::remove(LogDir());
    fs::create_directories(LogDir());
    // The file went away with its folder, so both entries come from what the logger kept in
    // memory. The closing item goes to entry 2, the last one added.
    EXPECT_TRUE(logger->AddItem(Close(Tc(0, 0, 5, 0), 9), false));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 1).value(5), QStringLiteral("MediaPath=a.mxf"));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 2).value(5), QStringLiteral("MediaPath=b.mxf"));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 2).value(10), QStringLiteral("BreakType=9"));
}

TEST_F(PlayLoggerTest, UnreadableDayFileIsKeptAsideAndTheDayGoesOn)
{
    fs::create_directories(LogDir());
    airvane_test::WriteFileBytes(DayFile("2024-3-5"), "<PlayLogger><Item0001>");
    auto logger = Make();
    // Closing an entry of the damaged file cannot succeed.
    EXPECT_FALSE(logger->AddItem(Close(Tc(0, 0, 5, 0), 9), false));
    // A new entry does not depend on the old content: the damaged file ends up under another name
    // and the day starts over with entry 0001.
    EXPECT_TRUE(logger->AddItem(Entry(QStringLiteral("a.mxf"), 1000), true));
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 1).value(0), QStringLiteral("ID=1"));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(LogDir()))
        if (entry.path().filename().string().starts_with("CuefolioLog_2024-3-5.xml.unreadable-")) {
            ++kept;
            EXPECT_EQ(airvane_test::ReadFileBytes(entry.path()), "<PlayLogger><Item0001>");
        }
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(m_host.Errors().isEmpty());
}

TEST_F(PlayLoggerTest, NoRootFolderNoLog)
{
    // A relative root counts as no root. It is set before Make because the constructor already
    // creates the log folder.
    m_host.SetRoot(QStringLiteral("relative/root"));
    auto logger = Make();
    EXPECT_FALSE(logger->AddItem(Entry(QStringLiteral("a.mxf"), 1000), true));
    // RequestPage also expects OutputLogFileToday to return true, so the request is accepted even
    // here; the failure shows as a missing page.
    EXPECT_EQ(RequestPage(*logger, false), QString());
    EXPECT_EQ(RequestPage(*logger, true), QString());
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
    EXPECT_GE(m_host.Errors().size(), 3);
}

// ---- Retention ---------------------------------------------------------------------------------------

struct RetentionCase {
    const char* what;
    bool todayAmongThem;
    // How many of the oldest files must go. Today holds one of the 90 places even without a file:
    // 95 - 5 leaves 90 with today's, 95 - 6 leaves 89 without it.
    int deleted;
};

class PlayLogRetention : public PlayLoggerTest, public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(PlayLogRetention, KeepsNinetyDayFilesCountingTodayAndNothingElse)
{
    const RetentionCase& c = GetParam();
    fs::create_directories(LogDir());
    std::vector<std::string> dates;
    const int first = c.todayAmongThem ? 0 : 1;
    for (int back = first; back < first + 95; ++back) {
        // The second argument is in seconds to go back, so back = 3 gives the date three days
        // before the clock's. The dates run from newest to oldest, which the position check below
        // relies on.
        const std::string date = GetLogDateText(m_clock, std::int64_t{86400} * back).toStdString();
        dates.push_back(date);
        airvane_test::WriteFileBytes(DayFile(date), EmptyDay());
        airvane_test::WriteFileBytes(ViewFile(date), "<html/>");
    }
    // Files the log did not write, some of them named much like its own.
    const std::vector<std::string> strays = {"notes.xml", "CuefolioLog.xml", "CuefolioLog_backup.xml",
                                             "CuefolioLog_2024-3-5.xml.unreadable-1", "readme.html"};
    for (const std::string& name : strays)
        airvane_test::WriteFileBytes(LogDir() / name, "<keep/>");

    // Make returns after the first converter pass, and by then the folder must be pruned; no entry
    // has to be added first.
    auto logger = Make();
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // Position stands for age. With 6 deleted, positions 0 to 88 stay and 89 to 94 go, each
        // together with its view.
        const bool kept = static_cast<int>(i) < 95 - c.deleted;
        EXPECT_EQ(fs::exists(DayFile(dates[i])), kept) << c.what << ": " << dates[i];
        EXPECT_EQ(fs::exists(ViewFile(dates[i])), kept) << c.what << ": view of " << dates[i];
    }
    for (const std::string& name : strays)
        EXPECT_EQ(airvane_test::ReadFileBytes(LogDir() / name), "<keep/>") << name;
    EXPECT_EQ(fs::exists(DayFile("2024-3-5")), c.todayAmongThem) << "pruning creates no day file";

    // The index lists the 90 names from today on, today's only when it has a file.
    const QString index = RequestPage(*logger, true);
    ASSERT_FALSE(index.isEmpty());
    CXmlParser page;
    ASSERT_TRUE(page.LoadXmlFile(index));
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("li")), c.todayAmongThem ? 90 : 89);
}

INSTANTIATE_TEST_SUITE_P(Folders, PlayLogRetention,
                         ::testing::Values(RetentionCase{"95 files, today's among them", true, 5},
                                           RetentionCase{"95 earlier files", false, 6}));

// ---- Views and the index page --------------------------------------------------------------------------

TEST_F(PlayLoggerTest, DayViewGolden)
{
    auto logger = Make();
    SPlayLogItem cut = Entry(QStringLiteral("MediaMain\\news\\headlines.mxf"), 36'000'000, 3);
    ASSERT_TRUE(logger->AddItem(cut, true));
    ASSERT_TRUE(logger->AddItem(Close(Tc(0, 0, 32, 0), 2), false));  // cut by a timed insert: blue
    ASSERT_TRUE(logger->AddItem(Entry(QStringLiteral("MediaMain\\ads\\spot.mxf"), 36'030'000, 1), true));

    const QString view = RequestPage(*logger, false);
    EXPECT_EQ(view, Q(ViewFile("2024-3-5")));
    ExpectGolden(ViewFile("2024-3-5"), "playlog_day.html");

    // An empty day shows the title row only.
    logger.reset();
    fs::remove_all(LogDir());
    m_clock.Set(Local(2024, 3, 6, 8));
    logger = Make();
    // No entry was added on this day; the request itself creates the empty day file behind the
    // view.
    ASSERT_EQ(RequestPage(*logger, false), Q(ViewFile("2024-3-6")));
    CXmlParser page;
    ASSERT_TRUE(page.LoadXmlFile(Q(ViewFile("2024-3-6"))));
    EXPECT_EQ(page.GetCountWithTag(QStringLiteral("tr")), 1);
}

TEST_F(PlayLoggerTest, MarkupInTextsIsEscapedAndEveryBreakTypeHasACell)
{
    auto logger = Make();
    SPlayLogItem hostile = Entry(QStringLiteral("MediaMain\\a&b<script>alert('x')</script>\".mxf"), 1000);
    hostile.audioChannel = QStringLiteral("L&R <1>");
    ASSERT_TRUE(logger->AddItem(hostile, true));
    ASSERT_TRUE(logger->AddItem(Close(Tc(0, 0, 9, 0), 11), false));  // the engine unloads
    ASSERT_TRUE(logger->AddItem(Entry(QStringLiteral("odd.mxf"), 2000), true));
    ASSERT_TRUE(logger->AddItem(Close(Tc(0, 0, 9, 0), 42), false));  // a type nobody named
    // XML 1.0 does not allow character 7 even as a character reference, so escaping is no help and
    // it has to be replaced.
    SPlayLogItem control = Entry(QStringLiteral("bell") + QChar(0x07) + QStringLiteral(".mxf"), 3000);
    ASSERT_TRUE(logger->AddItem(control, true));

    const QString view = RequestPage(*logger, false);
    ASSERT_EQ(view, Q(ViewFile("2024-3-5")));
    const std::string bytes = airvane_test::ReadFileBytes(ViewFile("2024-3-5"));
    EXPECT_EQ(bytes.find("<script>"), std::string::npos);
    EXPECT_NE(bytes.find(">MediaMain\\a&amp;b&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;.mxf<"), std::string::npos);
    EXPECT_NE(bytes.find(">L&amp;R &lt;1&gt;<"), std::string::npos);
    EXPECT_NE(bytes.find(">Unloaded<"), std::string::npos);
    // The host has no text for type 42, so the cell shows the number.
    EXPECT_NE(bytes.find(">42<"), std::string::npos);
    EXPECT_NE(bytes.find(">bell\xEF\xBF\xBD.mxf<"), std::string::npos);  // U+FFFD in place of the bell

    // The view is well-formed, so its rows can be counted when the view is checked again.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray::fromStdString(bytes)));
    // The title row and three entries. The two closing items complete existing entries and add no
    // rows.
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("tr")).count(), 4);
    // The day file kept the markup as text.
    EXPECT_EQ(EntryElements(DayFile("2024-3-5"), 1).value(5),
              QStringLiteral("MediaPath=MediaMain\\a&b<script>alert('x')</script>\".mxf"));
}

TEST_F(PlayLoggerTest, IndexPageGolden)
{
    fs::create_directories(LogDir());
    airvane_test::WriteFileBytes(DayFile("2024-3-4"), EmptyDay());
    airvane_test::WriteFileBytes(DayFile("2024-3-1"), EmptyDay());
    airvane_test::WriteFileBytes(LogDir() / "notes.xml", "<keep/>");
    auto logger = Make();
    ASSERT_TRUE(logger->AddItem(Entry(QStringLiteral("MediaMain\\a.mxf"), 1000), true));
    // The converter writes the view of the newest earlier day, here 2024-3-4, so its pass should
    // be over before a page is put there by hand.
    ASSERT_TRUE(logger->WaitForConvertPasses(2, kLong));
    // An earlier day's view that exists is neither checked nor rewritten by the index.
    airvane_test::WriteFileBytes(ViewFile("2024-3-4"), "<html>kept</html>");

    const QString index = RequestPage(*logger, true);
    ASSERT_EQ(index, Q(LogDir() / "Index.html"));
    ExpectGolden(LogDir() / "Index.html", "playlog_index.html");
    EXPECT_EQ(airvane_test::ReadFileBytes(ViewFile("2024-3-4")), "<html>kept</html>");
    EXPECT_TRUE(fs::exists(ViewFile("2024-3-1"))) << "a missing view is written";
    EXPECT_TRUE(fs::exists(ViewFile("2024-3-5"))) << "today's view is written";
    EXPECT_FALSE(fs::exists(LogDir() / "notes.html"));
    const std::string page = airvane_test::ReadFileBytes(LogDir() / "Index.html");
    // An HTML reader must not take the frame for an open element that swallows the page.
    EXPECT_EQ(page.find("<iframe/>"), std::string::npos);
    EXPECT_NE(page.find("</iframe>"), std::string::npos);

    // Without a file for today, the frame starts empty.
    m_clock.Set(Local(2024, 3, 7, 9));
    // On the 7th this view belongs to an earlier day, so the next index request must leave it
    // alone; two days before it was today's and was written.
    const std::string before = airvane_test::ReadFileBytes(ViewFile("2024-3-5"));
    ASSERT_EQ(RequestPage(*logger, true), index);
    CXmlParser reread;
    ASSERT_TRUE(reread.LoadXmlFile(index));
    IXMLDOMNodePtr frame;
    ASSERT_TRUE(reread.FindNodesWithTagAndID(frame, QStringLiteral("iframe"), QStringLiteral("ifcnt")));
    EXPECT_EQ(xmlGetAtt(IXMLDOMElementPtr(frame), QStringLiteral("src")), QString());
    // March 5, 4 and 1. Today adds no list item because it has no file.
    EXPECT_EQ(reread.GetCountWithTag(QStringLiteral("li")), 3);
    EXPECT_EQ(airvane_test::ReadFileBytes(ViewFile("2024-3-5")), before);
}
