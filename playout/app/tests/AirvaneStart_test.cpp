// The program's start-up rules: run mode from the configuration, start flags, library table,
// count-down texts, role panes and the load-list path check.
#include "Airvane/AirvaneStart.h"
#include "Airvane/CAirvaneCfg.h"
#include "Airvane/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace {

using namespace airvane;

void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct RunModeCase {
    const char* name;
    const char* cfg;  // null: no file
    long runMode;
    bool edit;
    const char* registryBase;
};

class RunModeDecision : public ::testing::TestWithParam<RunModeCase> {};

TEST_P(RunModeDecision, FollowsTheConfiguration)
{
    const RunModeCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (c.cfg != nullptr)
        WriteText(dir.filePath(QStringLiteral("Airvane.cfg")), c.cfg);
    CAirvaneCfg cfg(dir.path());
    const long runMode = cfg.GetLongValue(QStringLiteral("RunMode"), QStringLiteral("value"));
    EXPECT_EQ(runMode, c.runMode);
    EXPECT_EQ(IsEditRunMode(runMode), c.edit);
    EXPECT_EQ(RegistryBase(runMode), QString::fromLatin1(c.registryBase));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunModeDecision,
    ::testing::Values(
        // A machine without its configuration must still play out, never come up as an editor.
        RunModeCase{"NoFile", nullptr, -1, false, "Settings_Playout"},
        RunModeCase{"Unreadable", "<Airvane><RunMode", -1, false, "Settings_Playout"},
        RunModeCase{"NoElement", "<Airvane><Language value=\"2\"/></Airvane>", -1, false, "Settings_Playout"},
        // The attribute's absence reads 0: an editing station (as the original did).
        RunModeCase{"NoAttribute", "<Airvane><RunMode/></Airvane>", 0, true, "Settings_Edit"},
        RunModeCase{"Edit0", "<Airvane><RunMode value=\"0\"/></Airvane>", 0, true, "Settings_Edit"},
        RunModeCase{"Edit2", "<Airvane><RunMode value=\"2\"/></Airvane>", 2, true, "Settings_Edit"},
        RunModeCase{"Playout3", "<Airvane><RunMode value=\"3\"/></Airvane>", 3, false, "Settings_Playout"},
        // An unknown mode plays out like 3 (the frame clamps it to 3).
        RunModeCase{"Five", "<Airvane><RunMode value=\"5\"/></Airvane>", 5, false, "Settings_Playout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlugInStart, FlagsPerRunMode)
{
    const std::array<int, 11> edit{1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1};
    const std::array<int, 11> playout{1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(PlugInStartFlags(0), edit);
    EXPECT_EQ(PlugInStartFlags(2), edit);
    EXPECT_EQ(PlugInStartFlags(1), playout);
    EXPECT_EQ(PlugInStartFlags(3), playout);
    EXPECT_EQ(PlugInStartFlags(4), (std::array<int, 11>{}));
    EXPECT_EQ(PlugInStartFlags(-1), (std::array<int, 11>{}));
}

TEST(PlugInStart, TableHandsEveryFrameSlotOnceAndOffersInItsOrder)
{
    std::set<int> frameSlots;
    std::set<int> places;
    for (const PlugInLibraryEntry& entry : PlugInLibraryTable()) {
        if (entry.frameSlot >= 0) {
            EXPECT_TRUE(frameSlots.insert(entry.frameSlot).second) << entry.fileName;
        }
        if (entry.fanOutPlace > 0) {
            EXPECT_TRUE(places.insert(entry.fanOutPlace).second) << entry.fileName;
        }
    }
    EXPECT_EQ(frameSlots.size(), 11u);
    EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The settings library's handle is not the frame's; the media copy is never offered input.
    EXPECT_EQ(PlugInLibraryTable()[11].frameSlot, -1);
    EXPECT_EQ(PlugInLibraryTable()[9].fanOutPlace, 0);
    EXPECT_STREQ(PlugInLibraryTable()[7].fileName, "Cuefolio.dll");
    EXPECT_EQ(PlugInLibraryTable()[7].frameSlot, 7);
}

struct CountDownCase {
    int language;
    int seconds;
    const char* text;
};

TEST(CountDown, TextsPerLanguage)
{
    const CountDownCase cases[] = {
        {0, 89, "节目倒计时 01:29"},  // 90 s set: the first tick shows 89
        {1, 89, "節目倒計時 01:29"},
        {2, 89, "Programs Countdown 01:29"},
        {2, 0, "Programs Countdown 00:00"},
        {2, 6000, "Programs Countdown 100:00"},
        {0, 86400 * 60 + 61, "节目倒计时 01:01"},  // minutes wrap after a day
        {3, 89, ""},
    };
    for (const CountDownCase& c : cases)
        EXPECT_EQ(CountDownText(c.language, c.seconds), QString::fromUtf8(c.text)) << c.language << " " << c.seconds;
}

TEST(StatusPanes, RoleAndLinkPerConsultResult)
{
    struct Case {
        int consult;
        int role;
        int link;
        bool warning;
    };
    const Case cases[] = {
        {1, 4, 0, true},    // negotiating
        {2, 2, 0, false},   // master
        {3, 3, 0, false},   // backup
        {0, 2, 1, true},    // no partner
        {100, 2, 1, true},  // editing station
        {-5, 2, 1, true},
    };
    for (const Case& c : cases) {
        const RolePanes panes = RolePanesFor(c.consult);
        EXPECT_EQ(panes.roleText, c.role) << c.consult;
        EXPECT_EQ(panes.linkText, c.link) << c.consult;
        EXPECT_EQ(panes.linkWarning, c.warning) << c.consult;
    }
}

TEST(LoadListPath, OnlyExistingListFilesInsideTheListFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("Cuefolio/day")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("Cuefolio/folder.ply")));
    const QString lists = root.filePath(QStringLiteral("Cuefolio"));
    WriteText(lists + QStringLiteral("/Morning.ply"), "<Cuefolio/>");
    WriteText(lists + QStringLiteral("/day/Noon.PLY"), "<Cuefolio/>");
    WriteText(lists + QStringLiteral("/notes.txt"), "x");
    WriteText(root.filePath(QStringLiteral("Outside.ply")), "<Cuefolio/>");
    ASSERT_EQ(::symlink(root.filePath(QStringLiteral("Outside.ply")).toLocal8Bit().constData(),
                        (lists + QStringLiteral("/Link.ply")).toLocal8Bit().constData()),
              0);

    struct Case {
        QString path;
        bool accepted;
    };
    const Case cases[] = {
        {lists + QStringLiteral("/Morning.ply"), true},
        {lists + QStringLiteral("/day/Noon.PLY"), true},
        {lists + QStringLiteral("/Missing.ply"), false},
        {lists + QStringLiteral("/notes.txt"), false},
        {lists + QStringLiteral("/folder.ply"), false},               // a folder, not a file
        {root.filePath(QStringLiteral("Outside.ply")), false},      // beside the list folder
        {lists + QStringLiteral("/../Outside.ply"), false},          // climbing out by name
        {lists + QStringLiteral("/Link.ply"), false},                // climbing out by a link
        {QStringLiteral("Morning.ply"), false},                     // relative to whatever folder
        {QString(), false},
    };
    for (const Case& c : cases) {
        QString reason;
        const std::optional<QString> result = AcceptLoadListPath(lists, c.path, &reason);
        EXPECT_EQ(result.has_value(), c.accepted) << c.path.toStdString() << ": " << reason.toStdString();
        EXPECT_EQ(reason.isEmpty(), c.accepted) << c.path.toStdString();
    }
    // A list folder that does not exist takes nothing.
    EXPECT_FALSE(AcceptLoadListPath(root.filePath(QStringLiteral("none")), lists + QStringLiteral("/Morning.ply"), nullptr));
}

// The layout commands a run mode offers: mode 0 has only layout 2, mode 1 no layout 2.
TEST(AirvaneMenus, LayoutCommandsPrunedByRunMode)
{
    EXPECT_EQ(HiddenLayoutCommands(0), (std::vector<unsigned int>{10102, 10103}));
    EXPECT_EQ(HiddenLayoutCommands(1), std::vector<unsigned int>{10104});
    EXPECT_TRUE(HiddenLayoutCommands(2).empty());
    EXPECT_TRUE(HiddenLayoutCommands(3).empty());
}

// The About box names the version up to its last "." and the build number after the revision's ":".
TEST(AirvaneMenus, AboutShowsVersionAndBuild)
{
    EXPECT_EQ(AboutText(QStringLiteral("Airvane Playout"), QStringLiteral("Version"), QStringLiteral("(C)"),
                        QStringLiteral("2.1.0.0"), "3855:3856"),
              QStringLiteral("Airvane Playout\nVersion 2.1.0 (3856)\n(C)"));
    EXPECT_EQ(AboutText(QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("C"), QString(), "3856"),
              QStringLiteral("A\nV  (3856)\nC"));
}

// The first show: the main window takes the available area less the output window's strip; the
// output window goes beside it where a screen has room, else top right below the menu.
TEST(AirvaneWindows, FirstStartAreaAndTheOutputWindowBesideIt)
{
    const QRect screen(0, 0, 1600, 900);
    EXPECT_EQ(FirstStartFrameGeometry(screen), screen);
    EXPECT_EQ(FirstStartFrameGeometry(screen, QSize(640, 360)), QRect(0, 0, 960, 900));
    EXPECT_EQ(FirstStartFrameGeometry(QRect(0, 0, 1000, 700), QSize(640, 360)), QRect(0, 0, 1000, 700))
        << "too narrow a screen: the main window keeps it all";
    EXPECT_EQ(PlaceOutputWindow(QRect(0, 0, 960, 900), 25, QSize(640, 360), {screen}), QRect(960, 0, 640, 360));
    // A second screen to the right takes it beside a full-screen main window.
    EXPECT_EQ(PlaceOutputWindow(screen, 25, QSize(640, 360), {screen, QRect(1600, 0, 1920, 1080)}),
              QRect(1600, 0, 640, 360));
    // No room anywhere: top right of the main window's screen, below its menu.
    EXPECT_EQ(PlaceOutputWindow(screen, 25, QSize(640, 360), {screen}), QRect(960, 25, 640, 360));
}

}  // namespace
