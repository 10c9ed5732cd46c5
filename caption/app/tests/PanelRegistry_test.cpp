// The panel registry over real panel libraries in a temporary plugin/ folder: what loads, the order
// of creation, where each code goes, the edit view's target and unloading.
#include "Glyphos/CMainFrame.h"
#include "Glyphos/GlyphosOwnTexts.h"
#include "Glyphos/PanelRegistry.h"
#include "GlyphosTesting/GlyphosRunFolder.h"
#include "PanekitTesting/PanelJournal.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using glyphos::CMainFrame;
using glyphos::PanelRegistry;
using glyphos_testing::GlyphosRunFolder;
using panekit_testing::PanelBehaviour;
using panekit_testing::PanelCall;
using panekit_testing::PanelJournal;

namespace {

QStringList AllPanels()
{
    return GlyphosRunFolder::AllPanels();
}

using Host = glyphos_testing::GlyphosTestHost;

// The journal is one object shared by all tests in the process, so it is emptied on both sides of
// each test. Calls left over from an earlier host would otherwise be counted in the next test's
// lists.
class PanelRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { PanelJournal::Instance().Reset(); }
    void TearDown() override { PanelJournal::Instance().Reset(); }
    // Built from the journal's Load calls, so a panel that was never loaded has no entry and `at`
    // throws for it, which fails the test instead of giving a false 0. If a panel were loaded
    // twice, the later index would stand.
    std::map<QString, long> IndexesByPanel() const
    {
        std::map<QString, long> out;
        for (const PanelCall& call : PanelJournal::Instance().Calls(PanelCall::Kind::Load))
            out[call.panel] = call.index;
        return out;
    }
};

TEST_F(PanelRegistryTest, CreatesInCaseSensitiveKeyOrderWithIndexesFromZero)
{
    // Declared before the host, here and in the other tests, so that it is destroyed after it: the
    // folder with the panel libraries outlives the frame and registry that use them.
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels(AllPanels()));
    Host host(folder);
    ASSERT_TRUE(host.created);

    // The same list serves three checks: the registry's keys, the sequence of the Load calls, and
    // the index handed to each panel, which is its position here (Branchly.dll 0, Drawdeck.dll 1,
    // Shelfwalk.dll 5).
    const QStringList order{"Branchly.dll", "Drawdeck.dll", "Facemold.dll", "Peekglyph.dll", "Propwell.dll", "Shelfwalk.dll"};
    EXPECT_EQ(host.registry.Keys(), order);
    std::vector<QString> loads;
    for (const PanelCall& call : PanelJournal::Instance().Calls(PanelCall::Kind::Load))
        loads.push_back(call.panel);
    EXPECT_EQ(loads, std::vector<QString>(order.begin(), order.end()));
    const auto indexes = IndexesByPanel();
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(indexes.at(order[i]), i) << order[i].toStdString();

    // Docked panels made their panes in that order; the edit view made none and put its view into
    // the central tab window. Titles are the program's own texts (no language table here).
    EXPECT_EQ(host.frame->GetBarCount(), 5);
    EXPECT_EQ(host.frame->GetBar(0)->windowTitle(), QString::fromUtf8("对象树"));
    EXPECT_EQ(host.frame->GetBar(0)->objectName(), QStringLiteral("Pane_Branchly"));
    // Bar numbers and panel indexes part ways after Branchly: Drawdeck has index 1 but no pane, so
    // Shelfwalk with index 5 is the fifth bar, number 4.
    EXPECT_EQ(host.frame->GetBar(4)->windowTitle(), QString::fromUtf8("素材库"));
    ASSERT_NE(host.frame->GetTabWnd(), nullptr);
    EXPECT_EQ(host.frame->GetTabWnd()->count(), 1);
    const CDCBaseInFrame* editView = host.registry.Target(QStringLiteral("Drawdeck.dll"));
    ASSERT_NE(editView, nullptr);
    EXPECT_EQ(editView->m_strTitle, QString::fromUtf8("编辑区"));
    // Only the start of the name is compared, as the digits after 0x are not something the test
    // can know beforehand.
    EXPECT_TRUE(editView->m_hExitEvent->name.startsWith(QString::fromUtf8("编辑区_ExitEvent_0x")));
}

TEST_F(PanelRegistryTest, BrokenLibrariesKeepTheirIndexAndOnlyTheRestStart)
{
    GlyphosRunFolder folder;
    // Branchly throws in Load, Facemold has no factory (but a hook), Peekglyph's class is no panel,
    // Propwell is no library at all, Shelfwalk is absent: only Drawdeck is a working panel.
    ASSERT_TRUE(folder.AddPanel("Branchly.dll", GlyphosRunFolder::TestPanelLibrary("PanekitPanelThrowsInLoad")));
    ASSERT_TRUE(folder.AddPanel("Facemold.dll", GlyphosRunFolder::TestPanelLibrary("PanekitPanelNoFactory")));
    ASSERT_TRUE(folder.AddPanel("Peekglyph.dll", GlyphosRunFolder::TestPanelLibrary("PanekitPanelForeignClass")));
    // Plain text under a library's file name: the file exists, but loading it fails, so the
    // registry must get past it without making an entry.
    ASSERT_TRUE(folder.WriteFile("plugin/Propwell.so", "not a library"));
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll"}));
    Host host(folder);
    ASSERT_TRUE(host.created);

    // A key says that the library was loaded, not that its panel works. Propwell.dll therefore has
    // none, while three of the four keys listed here have a null target below.
    EXPECT_EQ(host.registry.Keys(), (QStringList{"Branchly.dll", "Drawdeck.dll", "Facemold.dll", "Peekglyph.dll"}));
    EXPECT_EQ(IndexesByPanel().at(QStringLiteral("Drawdeck.dll")), 1);  // Branchly used up index 0
    EXPECT_EQ(host.registry.Target(QStringLiteral("Branchly.dll")), nullptr);
    EXPECT_EQ(host.registry.Target(QStringLiteral("Facemold.dll")), nullptr);
    EXPECT_EQ(host.registry.Target(QStringLiteral("Peekglyph.dll")), nullptr);
    // Find and Target answer different questions: the entry exists for a library without a
    // factory, although there is no frame to target.
    const glyphos::PanelEntry* facemold = host.registry.Find(QStringLiteral("Facemold.dll"));
    ASSERT_NE(facemold, nullptr);
    EXPECT_NE(facemold->hook, nullptr);  // its hook still runs

    // The failed panel receives nothing afterwards, neither codes nor its unloading.
    host.frame->SendMsg(4243, 0);
    // 1100 lies in the broadcast range, 1001 to 1236, so a working Branchly would receive it.
    host.frame->SendMsg(1100, 0);
    host.frame->UnLoad();
    for (const PanelCall& call : PanelJournal::Instance().Calls()) {
        // Load is the one kind of call allowed for Branchly. Checking the whole journal rather
        // than single codes also covers the unloading just made.
        if (call.panel == QLatin1String("Branchly.dll")) {
            EXPECT_EQ(call.kind, PanelCall::Kind::Load);
        }
    }
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(1100), std::vector<QString>{QStringLiteral("Drawdeck.dll")});
}

// A code and the panels expected to get it, in order of delivery; an empty list means that the
// code reaches nobody.
struct RouteCase {
    int code;
    std::vector<QString> receivers;
};

TEST_F(PanelRegistryTest, RoutesEachCodeToItsRangeOnceAndSendMsgAnswersZero)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels(AllPanels()));
    for (const QString& name : AllPanels()) {
        // The behaviour is read, changed and written back, so the panel's other settings stay as
        // they were.
        PanelBehaviour behaviour = PanelJournal::Instance().Behaviour(name);
        behaviour.docProcResult = 5;  // whatever a panel answers, SendMsg answers 0
        PanelJournal::Instance().SetBehaviour(name, behaviour);
    }
    Host host(folder);
    ASSERT_TRUE(host.created);
    const std::vector<QString> everyone{"Branchly.dll", "Drawdeck.dll", "Facemold.dll", "Peekglyph.dll", "Propwell.dll", "Shelfwalk.dll"};
    // The broadcast range is tested at both ends and one step outside: 1001 and 1236 reach
    // everyone, 1000 and 1237 nobody. The codes from 2238 to 7270 have one receiver each, except
    // 2240, which has none.
    const RouteCase cases[] = {
        {1000, {}},
        {1001, everyone},
        {1236, everyone},
        {1237, {}},
        {2238, {"Propwell.dll"}},
        {2240, {}},
        {3241, {"Facemold.dll"}},
        {4247, {"Branchly.dll"}},
        {5249, {"Shelfwalk.dll"}},
        {6253, {"Drawdeck.dll"}},
        {6259, {"Drawdeck.dll"}},
        {7270, {"Peekglyph.dll"}},
        {8000, {}},
    };
    for (const RouteCase& c : cases) {
        // Emptied for each code, so the receivers and values checked below belong to this one
        // message. Without it the calls of earlier codes would be checked again.
        PanelJournal::Instance().Reset();
        EXPECT_EQ(host.frame->SendMsg(static_cast<short>(c.code), 77), 0) << c.code;
        EXPECT_EQ(PanelJournal::Instance().ReceiversOf(c.code), c.receivers) << c.code;
        // Goes over every recorded call, so the value must reach each receiver of a broadcast
        // unchanged, not just the first.
        for (const PanelCall& call : PanelJournal::Instance().Calls())
            EXPECT_EQ(call.value, 77);
    }
}

TEST_F(PanelRegistryTest, MissingReceiversDropTheirCodesAndABrokenReceiverDoesNotStopABroadcast)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Branchly.dll", "Drawdeck.dll", "Shelfwalk.dll"}));
    PanelBehaviour throwing;
    throwing.throwInDocProc = true;
    PanelJournal::Instance().SetBehaviour(QStringLiteral("Branchly.dll"), throwing);
    Host host(folder);
    ASSERT_TRUE(host.created);
    // Indexes follow the panels present: nothing is left for the missing ones.
    const auto indexes = IndexesByPanel();
    EXPECT_EQ(indexes.at(QStringLiteral("Drawdeck.dll")), 1);
    // With all six panels Shelfwalk has index 5; with three present it moves up to 2.
    EXPECT_EQ(indexes.at(QStringLiteral("Shelfwalk.dll")), 2);

    EXPECT_EQ(host.frame->SendMsg(2238, 0), 0);  // Propwell is not there
    EXPECT_EQ(host.frame->SendMsg(7268, 0), 0);  // neither is Peekglyph
    // Branchly comes first in key order, so its exception is raised before the others have been
    // served. The registry has to contain it for each panel separately, or the broadcast would end
    // there.
    EXPECT_EQ(host.frame->SendMsg(1100, 0), 0);  // Branchly throws first; the others still get it
    EXPECT_TRUE(PanelJournal::Instance().ReceiversOf(2238).empty());
    EXPECT_TRUE(PanelJournal::Instance().ReceiversOf(7268).empty());
    // Branchly is listed too: the journal notes the call before the panel throws.
    EXPECT_EQ(PanelJournal::Instance().ReceiversOf(1100),
              (std::vector<QString>{"Branchly.dll", "Drawdeck.dll", "Shelfwalk.dll"}));
}

// A second frame of some library, announcing itself as the edit view.
class AnnouncingFrame : public CDCBaseInFrame {};

TEST_F(PanelRegistryTest, OnlyTheEditViewMovesItsTarget)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels({"Drawdeck.dll", "Propwell.dll"}));
    Host host(folder);
    ASSERT_TRUE(host.created);
    CDCBaseInFrame* first = host.registry.Target(QStringLiteral("Drawdeck.dll"));
    CDCBaseInFrame* propwell = host.registry.Target(QStringLiteral("Propwell.dll"));
    ASSERT_NE(first, nullptr);

    // A name the frame announces itself with, and whether that name may replace the edit view's
    // target.
    struct Case {
        const char* name;
        bool moves;
    };
    // The name must match exactly. The two other spellings differ from Drawdeck.dll in case alone
    // and leave the target where it is, as does the name of another panel that is present.
    for (const Case& c : {Case{"Propwell.dll", false}, Case{"drawdeck.dll", false}, Case{"Drawdeck.DLL", false},
                          Case{"Drawdeck.dll", true}}) {
        AnnouncingFrame other;
        other.SetInfo(9, QString::fromLatin1(c.name), QString(), nullptr, nullptr);
        host.frame->SetSelectEditInframeWnd(&other);
        EXPECT_EQ(host.registry.Target(QStringLiteral("Drawdeck.dll")) == &other, c.moves) << c.name;
        // Propwell's own target stays put even when a frame announces itself under Propwell's
        // name.
        EXPECT_EQ(host.registry.Target(QStringLiteral("Propwell.dll")), propwell) << c.name;
        host.frame->SetSelectEditInframeWnd(first);  // back, before `other` goes
    }
    // The loop ended with the first view as target again, so a null that took effect would show up
    // here.
    host.frame->SetSelectEditInframeWnd(nullptr);
    EXPECT_EQ(host.registry.Target(QStringLiteral("Drawdeck.dll")), first);
}

TEST_F(PanelRegistryTest, UnloadingReachesEachPanelOnceAndThenNobody)
{
    GlyphosRunFolder folder;
    ASSERT_TRUE(folder.AddRecordingPanels(AllPanels()));
    Host host(folder);
    ASSERT_TRUE(host.created);
    host.frame->SetStyleColor(0x10, 0x20);
    // One call for each of the six panels; this count is the baseline for the check after
    // unloading.
    EXPECT_EQ(PanelJournal::Instance().Calls(PanelCall::Kind::StyleColor).size(), 6u);

    EXPECT_EQ(host.frame->UnLoad(), 0);
    host.frame->UnLoad();  // a second unloading finds nothing to unload
    std::vector<QString> unloads;
    for (const PanelCall& call : PanelJournal::Instance().Calls(PanelCall::Kind::UnLoad))
        unloads.push_back(call.panel);
    EXPECT_EQ(unloads, (std::vector<QString>{"Branchly.dll", "Drawdeck.dll", "Facemold.dll", "Peekglyph.dll",
                                             "Propwell.dll", "Shelfwalk.dll"}));
    // A broadcast code and codes meant for single panels, so both ways of delivery are tried after
    // the unloading.
    for (int code : {1100, 2238, 3241, 4245, 5249, 6257, 7268})
        host.frame->SendMsg(static_cast<short>(code), 0);
    EXPECT_TRUE(PanelJournal::Instance().Calls(PanelCall::Kind::DocProc).empty());
    host.frame->SetStyleColor(1, 2);
    // Still six: had the unloaded panels been reached again, the second colour change would have
    // raised the count to twelve.
    EXPECT_EQ(PanelJournal::Instance().Calls(PanelCall::Kind::StyleColor).size(), 6u);

    // The frames go with the main frame, each once.
    host.frame.reset();
    EXPECT_EQ(PanelJournal::Instance().Calls(PanelCall::Kind::Destroyed).size(), 6u);
}

}  // namespace
