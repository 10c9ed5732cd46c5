// The base of the docked panels: the pane and its one view, and a panel that stays empty when the
// host has no room for its pane or its view cannot be made, so that its bus handler finds no view.
#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/CDCDockedInFrame.h"
#include "Panes/CUIDockingTabBar.h"
#include "Panes/CUITabWnd.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>

namespace {

class DockedView final : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNCREATE(DockedView)
};

// A class with no factory: nothing can make one.
class UnmadeView final : public QWidget, public CRuntimeObject {
    Q_OBJECT
    AIRVANE_DECLARE_DYNAMIC(UnmadeView)
};

AIRVANE_IMPLEMENT_DYNCREATE(DockedView, CRuntimeObject)
AIRVANE_IMPLEMENT_DYNAMIC(UnmadeView, CRuntimeObject)

template <class View>
class DockedPanel final : public CDCDockedInFrame {
public:
    DockedPanel() : CDCDockedInFrame({"caption.test", "test panel: no pane", "test panel: no view"}) {}
    View* Dock(CDCBaseOutFrame* host) { return DockView<View>(host, QStringLiteral("对象属性")); }
};

TEST(CaptionDockedPanelFrame, TheViewIsTheOnlyTabOfTheTitledPane)
{
    CDCBaseOutFrame host;
    DockedPanel<DockedView> panel;
    ASSERT_EQ(panel.Load(&host), 1);
    DockedView* view = panel.Dock(&host);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(panel.m_pDockTabBar, nullptr);
    EXPECT_EQ(panel.m_pDockTabBar->windowTitle(), QStringLiteral("对象属性"));
    CUITabWnd* tabs = panel.m_pDockTabBar->GetTabWnd();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->widget(0), view);
    EXPECT_EQ(host.GetBarCount(), 1);
}

TEST(CaptionDockedPanelFrame, NoPaneOrNoViewLeavesThePanelWithoutAView)
{
    // The host's panes all taken: no pane for the panel, nothing made.
    CDCBaseOutFrame full;
    for (int i = 0; i < kMaxPanelBars; ++i)
        ASSERT_NE(full.uiCreateWnd(QStringLiteral("pane %1").arg(i), 0, 0), nullptr);
    DockedPanel<DockedView> crowded;
    ASSERT_EQ(crowded.Load(&full), 1);
    EXPECT_EQ(crowded.Dock(&full), nullptr);
    EXPECT_EQ(crowded.m_pDockTabBar, nullptr);

    // A view that cannot be made: the pane stays, empty.
    CDCBaseOutFrame host;
    DockedPanel<UnmadeView> unmade;
    ASSERT_EQ(unmade.Load(&host), 1);
    EXPECT_EQ(unmade.Dock(&host), nullptr);
    ASSERT_NE(unmade.m_pDockTabBar, nullptr);
    EXPECT_EQ(unmade.m_pDockTabBar->GetTabWnd()->count(), 0);
}

TEST(CaptionDockedPanelFrame, UnLoadSignalsTheExitEventWhenThereIsOne)
{
    DockedPanel<DockedView> panel;
    EXPECT_EQ(panel.UnLoad(), 0) << "no event given: nothing to signal";
    PanelExitEvent event(QStringLiteral("x_ExitEvent_0x00000001"));
    panel.SetInfo(0, QStringLiteral("Propwell.dll"), QStringLiteral("对象属性"), nullptr, &event);
    EXPECT_FALSE(event.event.IsSet());
    EXPECT_EQ(panel.UnLoad(), 0);
    EXPECT_TRUE(event.event.IsSet());
}

}  // namespace

#include "CDCDockedInFrame_test.moc"
