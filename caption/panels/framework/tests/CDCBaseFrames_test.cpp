// The two base classes of the panel framework: what panels read from the host and how the host's
// neutral operations behave.
#include "Lexicon/Lexicon.h"
#include "Panekit/CDCBaseOutFrame.h"
#include "Panes/CUIDockingTabBar.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a table from lines of the form id, tab, text, so the tests need no language file on disk.
std::shared_ptr<const platform::Lexicon> Table(const QString& text)
{
    return std::make_shared<const platform::Lexicon>(platform::Lexicon::Parse(text, QStringLiteral("test")));
}

TEST(CaptionHostFrame, ScreenFormatsKeepThePageSizeForUnknownValues)
{
    CDCBaseOutFrame host;
    int width = 0, height = 0;
    // A new host starts as PAL with 720 x 576, before any format is set.
    host.GetScreenWH(width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(720, 576));
    EXPECT_EQ(host.GetScreenFmt(), SCREEN_FMT_PAL);

    struct Case {
        int format;
        int width;
        int height;
    };
    // Each step starts from the size the previous one left: 7 keeps 1920 x 1080 and is stored.
    for (const Case& c : {Case{3, 1920, 1080}, Case{7, 1920, 1080}, Case{2, 720, 480}, Case{0, 720, 576}}) {
        // The cast is needed because 7 has no entry in the size table. The host stores the number
        // all the same, which is why the format is checked apart from the size.
        host.SetVideoSolutionType(static_cast<SCREEN_FORFAT>(c.format));
        EXPECT_EQ(static_cast<int>(host.GetScreenFmt()), c.format);
        host.GetScreenWH(width, height);
        EXPECT_EQ(std::pair(width, height), std::pair(c.width, c.height)) << c.format;
    }

    // GetScreenHW leaves the caller's values alone for a format outside the table.
    width = 11;
    // 11 and 12 match no screen size, so any write by GetScreenHW would show.
    height = 12;
    host.GetScreenHW(static_cast<SCREEN_FORFAT>(7), width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(11, 12));
    host.GetScreenHW(SCREEN_FMT_NTSC, width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(720, 480));
}

TEST(CaptionHostFrame, GdiModeOnlyForTextOrderOne)
{
    CDCBaseOutFrame host;
    // The values 2 and -1 rule out a plain non-zero test: only exactly 1 switches the mode on.
    for (const auto& [flag, expected] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 0}, std::pair{-1, 0}}) {
        host.m_nSmallLanID = flag;
        EXPECT_EQ(host.GetBeUseGdiMode(), expected) << flag;
        EXPECT_EQ(host.GetSmallLanReadOrd(), expected) << flag;
    }
}

TEST(CaptionHostFrame, TextsComeFromTheLanguageTableCutTo99Units)
{
    CDCBaseOutFrame host;
    EXPECT_TRUE(host.LoadStringW(1000).isEmpty());  // no table of any kind

    // With no language table set, the host's own table answers.
    host.SetOwnStringTable(Table(QStringLiteral("1000\town title\n1023\town panel\n")));
    EXPECT_EQ(host.LoadStringW(1000), QStringLiteral("own title"));

    // The character takes one UTF-16 unit, so cutting 150 of them to 99 units leaves 99 whole
    // characters.
    const QString long150(150, u'字');
    host.SetLanguageTable(Table(QStringLiteral("1000\t") + long150 + QStringLiteral("\n2000\tshort\n")));
    EXPECT_EQ(host.LoadStringW(1000), QString(99, u'字'));
    EXPECT_EQ(host.LoadStringW(2000), QStringLiteral("short"));
    // With a language table the own table is not asked: a text the table lacks is empty.
    EXPECT_TRUE(host.LoadStringW(1023).isEmpty());

    // Null takes the language table away, and the own table, kept all along, answers again.
    host.SetLanguageTable(nullptr);
    EXPECT_EQ(host.LoadStringW(1023), QStringLiteral("own panel"));
}

TEST(CaptionHostFrame, AnsiTextIsGbk)
{
    const std::u16string text = u"字幕A";
    // In GBK the two Chinese characters take two bytes each and the A one. The literal is split
    // before "A" because A is a hex digit and would otherwise be read as part of the \xBB escape.
    // A length of -1 means up to the terminating zero.
    EXPECT_EQ(CDCBaseOutFrame::WideStr2string(text.c_str(), -1), std::string("\xD7\xD6\xC4\xBB" "A"));
    // The length counts UTF-16 units, not bytes: 1 unit gives 2 bytes.
    EXPECT_EQ(CDCBaseOutFrame::WideStr2string(text.c_str(), 1), std::string("\xD7\xD6"));
    EXPECT_EQ(CDCBaseOutFrame::WideStr2string(nullptr, 3), std::string());
}

TEST(CaptionHostFrame, NeutralOperations)
{
    CDCBaseOutFrame host;
    EXPECT_EQ(host.SendMsg(DOC_EDIT_SAVE, 0), 0);
    EXPECT_EQ(host.UnLoad(), 0);
    EXPECT_EQ(host.GetPlugFromName(QStringLiteral("Drawdeck.dll")), nullptr);
    EXPECT_EQ(host.OnMessageBox(QStringLiteral("c"), QStringLiteral("t"), 0), 1);
    // Must come before Initial, which takes the window title from text 1000.
    host.SetOwnStringTable(Table(QStringLiteral("1000\tGlyphos\n")));
    EXPECT_EQ(host.Initial(), 1);
    EXPECT_EQ(host.m_strWindowTitle, QStringLiteral("Glyphos"));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Glyphos"));
}

// A host that notes the requests it serves.
class RequestHost : public CDCBaseOutFrame {
public:
    long OnOpenFileRequest(const QString& path) override
    {
        opened.append(path);
        return 0;
    }
    long OnInsertImageRequest(const QString& path, int x, int y) override
    {
        // Path and position go into one string, so a single comparison covers all three arguments.
        inserted.append(QStringLiteral("%1@%2,%3").arg(path).arg(x).arg(y));
        return 0;
    }
    QStringList opened;
    QStringList inserted;
};

TEST(CaptionHostFrame, PostedRequestsArriveFromTheLoopAndLongPathsAreRefused)
{
    RequestHost host;
    {
        QString path = QStringLiteral("/captions/a.cg");
        host.PostOpenFileRequest(path);
        path = QStringLiteral("changed");  // the request holds its own copy
    }
    // The longest accepted path has 259 characters; 260 is refused with false.
    EXPECT_TRUE(host.PostInsertImageRequest(QString(259, u'p'), 100, 50));
    EXPECT_FALSE(host.PostInsertImageRequest(QString(260, u'p'), 1, 2));
    EXPECT_TRUE(host.opened.isEmpty());  // nothing before the loop runs
    // Posted requests wait in the event queue, so without this call neither list would ever fill.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.opened, QStringList{QStringLiteral("/captions/a.cg")});
    // Exactly one entry shows that the refused request was not queued either. ASSERT stops the
    // test here, so index 0 below is valid.
    ASSERT_EQ(host.inserted.size(), 1);
    EXPECT_TRUE(host.inserted[0].endsWith(QStringLiteral("@100,50")));
}

// Overrides nothing, so the tests see the behaviour of the base class itself.
class PlainPanel : public CDCBaseInFrame {};

TEST(CaptionPanelFrame, SetInfoKeepsModuleAndEventGivenEarlier)
{
    PlainPanel panel;
    PanelExitEvent event(QStringLiteral("x_ExitEvent_0x00000001"));
    int moduleAnchor = 0;
    panel.SetInfo(3, QStringLiteral("Propwell.dll"), QStringLiteral("对象属性"), &moduleAnchor, &event);
    // Id, name and title are replaced, but the null module and event leave the earlier pointers in
    // place. A second SetInfo therefore cannot be used to clear them.
    panel.SetInfo(4, QStringLiteral("Shelfwalk.dll"), QStringLiteral("素材库"), nullptr, nullptr);
    EXPECT_EQ(panel.GetSysID(), 4);
    EXPECT_EQ(panel.GetSysName(), QStringLiteral("Shelfwalk.dll"));
    EXPECT_EQ(panel.m_strTitle, QStringLiteral("素材库"));
    EXPECT_EQ(panel.GetInstance(), &moduleAnchor);
    EXPECT_EQ(panel.m_hExitEvent, &event);
}

TEST(CaptionPanelFrame, LoadWithoutHostChangesNothingAndTitlesGoToThePane)
{
    PlainPanel panel;
    // A null host is refused with 0 and not stored; a real one gives 1 below.
    EXPECT_EQ(panel.Load(nullptr), 0);
    EXPECT_EQ(panel.GetHostWindow(), nullptr);
    panel.ShowTheWnd();                  // no pane: nothing happens
    panel.SetTitleName(QStringLiteral("x"));

    CDCBaseOutFrame host;
    EXPECT_EQ(panel.Load(&host), 1);
    EXPECT_EQ(panel.GetHostWindow(), &host);
    EXPECT_EQ(panel._DocProc(DOC_EDIT_SAVE, 0), 0);
    EXPECT_EQ(panel.UnLoad(), 1);

    panel.m_strTitle = QStringLiteral("old");
    panel.m_pDockTabBar = host.uiCreateWnd(QStringLiteral("old"), 0, 0);
    ASSERT_NE(panel.m_pDockTabBar, nullptr);
    panel.SetTitleName(QStringLiteral("new"));
    EXPECT_EQ(panel.m_pDockTabBar->windowTitle(), QStringLiteral("new"));
    // SetTitleName changes the pane's title and leaves the panel's own m_strTitle as it was.
    EXPECT_EQ(panel.m_strTitle, QStringLiteral("old"));
}

// Pane ids count from 999 for the whole process, so the first ids are only seen in a process of
// their own: the test runs itself again with just this check.
constexpr char kFreshProcessVariable[] = "PANEKIT_PANE_ID_CHILD";

TEST(CaptionHostFrame, PaneIdsStartAt999AndAFailedPaneUsesItsId)
{
    // The variable is set just in the child started below. This branch must return before that
    // point, or the child would start a child of its own.
    if (qEnvironmentVariableIsSet(kFreshProcessVariable)) {
        ASSERT_EQ(CDCBaseOutFrame::PeekNextPaneId(), 999u);
        CDCBaseOutFrame full;
        std::vector<CUIDockingTabBar*> bars;
        for (int i = 0; i < kMaxPanelBars; ++i)
            bars.push_back(full.uiCreateWnd(QStringLiteral("pane %1").arg(i), 0, 0));
        ASSERT_NE(bars.front(), nullptr);
        EXPECT_EQ(bars.front()->GetPaneId(), 999u);
        // With room for 20 panes the ids run from 999 to 1018.
        EXPECT_EQ(bars.back()->GetPaneId(), 999u + kMaxPanelBars - 1);
        EXPECT_EQ(full.GetBarCount(), kMaxPanelBars);
        // The 21st has no room: null, and its id is gone all the same.
        EXPECT_EQ(full.uiCreateWnd(QStringLiteral("one too many"), 0, 0), nullptr);
        CDCBaseOutFrame other;
        CUIDockingTabBar* next = other.uiCreateWnd(QStringLiteral("next"), 0, 0);
        ASSERT_NE(next, nullptr);
        // The failed pane used up 1019, so the next one gets 1020, even in another host: the
        // counter is shared by the hosts of the process.
        EXPECT_EQ(next->GetPaneId(), 999u + kMaxPanelBars + 1);
        EXPECT_EQ(next->parent(), &other);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFreshProcessVariable), QStringLiteral("1"));
    // With inherited shard settings the child could assign this test to another shard and run
    // nothing.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    // Merged, so that readAll also returns what the child writes to stderr, for the failure
    // messages.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter repeats this test's full name and must be changed along with it.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CaptionHostFrame.PaneIdsStartAt999AndAFailedPaneUsesItsId")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test can also end with 0. This
    // line proves that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
