// The real plugin/Dupliq.so loaded by a host frame on a temporary run folder, as the editing
// station loads it.
#include "Dupliq/panel/CDupliqGrid.h"
#include "Dupliq/panel/DupliqView.h"

#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include "support/CopyTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Puts the built library where the host frame looks for it, under the station's plugin folder.
// copy_file throws when the source is absent or the target exists, which ends the test before
// anything is loaded.
void CopyPlugIn(const fs::path& station)
{
    fs::create_directories(station / "plugin");
    fs::copy_file(DUPLIQ_PLUGIN_FILE, station / "plugin" / "Dupliq.so");
}

}  // namespace

TEST(DupliqPlugIn, BuildsItsPaneAndRoutesMessages)
{
    copy_test::Station station;
    CopyPlugIn(station.Dir() / "station");
    auto& host = station.Host();
    host.m_nRunMode = 0;  // the editing station
    // With server 1 alone switched on, the pane must show the first grid and hide the second.
    host.m_bIfCopyToServer1 = 1;
    host.m_bIfCopyToServer2 = 0;
    host.m_strPlayServer1Ip = "127.0.0.2";
    CDCBaseInFrame* plugin = host.LoadPlugIn(kDupliqSysName, 1000, QStringLiteral("Dupliq"));
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->m_pDockTabBar, nullptr) << "its own pane, in edit mode too";
    EXPECT_EQ(plugin->m_pDockTabBar->GetTabWnd()->count(), 1);
    // The view is made inside the plugin, so the test reaches it by its Qt object name; the remove
    // button's name is its numeric id.
    auto* view = host.findChild<QWidget*>(QStringLiteral("DupliqView"));
    ASSERT_NE(view, nullptr);
    auto* remove = view->findChild<QPushButton*>(QStringLiteral("1080"));
    ASSERT_NE(remove, nullptr);
    // A child widget counts as visible only when its parents are shown too. Without show() the two
    // checks for hidden widgets would pass whatever the view did.
    host.resize(900, 700);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(remove->isVisible());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("DupliqGrid1"))->isVisible());
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("DupliqGrid2"))->isVisible());

    // A request from another thread reaches the view on its own thread; one outside the media
    // folders is refused there.
    const QString outside = QStringLiteral("/etc");
    // The message carries the string's address in a long, so the string must outlive its use by
    // the receiver; "outside" lives to the end of the test.
    std::thread sender([&] { host.SendMsg(kDupliqSysName, DUPLIQ_SET_PATH, reinterpret_cast<long>(&outside), 0); });
    sender.join();
    // The view works in this thread's event loop, so the test has to run it: up to 100 rounds of
    // at most 10 ms, about a second.
    for (int i = 0; i < 100 && host.Lines().filter(QStringLiteral("refused a request")).isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(host.Lines().filter(QStringLiteral("refused a request")).size(), 1);
    const QString list = QStringLiteral("/lists/day.ply");
    host.SendMsg(kDupliqSysName, CUEFOLIO_LIST_SAVED, reinterpret_cast<long>(&list), 0);
    host.SendMsg(kDupliqSysName, CUEFOLIO_LIST_SAVED, 0, 0);  // no payload: ignored

    host.UnLoad();
    // The same message as before; the one line counted below is the earlier one.
    host.SendMsg(kDupliqSysName, DUPLIQ_SET_PATH, reinterpret_cast<long>(&outside), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Lines().filter(QStringLiteral("refused a request")).size(), 1) << "nothing after UnLoad";
}
