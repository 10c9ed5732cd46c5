// The real plugin/Capsway.so loaded by a host frame on a temporary run folder, as the playout
// program loads it: its pane and panel, its log lines, the playlist's messages through the host's
// SendMsg from another thread, and its unload.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

const QString kSysName = QStringLiteral("Capsway.dll");

class RecordingHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteInfoW(std::uint32_t number, const QString& tag, const QString& text) override
    {
        return Keep(QStringLiteral("I|%1|%2|%3").arg(number).arg(tag, text));
    }
    int LogWriteErrorW(std::uint32_t number, const QString& tag, const QString& text) override
    {
        return Keep(QStringLiteral("E|%1|%2|%3").arg(number).arg(tag, text));
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    int Keep(const QString& line)
    {
        std::lock_guard lock(m_lock);
        m_lines << line;
        return 0;
    }
    std::mutex m_lock;
    QStringList m_lines;
};

class CapswayPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(CAPSWAY_PLUGIN_FILE), m_dir.path() + QStringLiteral("/plugin/Capsway.so")));
    }
    QTemporaryDir m_dir;
};

TEST_F(CapswayPlugIn, OnAStationWithoutACardItBuildsItsPanelStartsNoServiceAndRoutesMessages)
{
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 1;
    CDCBaseInFrame* plugin = host.LoadPlugIn(kSysName, 500, QStringLiteral("Capsway"));
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->m_pDockTabBar, nullptr);
    QTabWidget* tabs = static_cast<QTabWidget*>(plugin->m_pDockTabBar->GetTabWnd());
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("信息"));
    // The panel's class lives in the plug-in's own copy of the core: reached by name and by Qt's widgets.
    auto* view = host.findChild<QWidget*>(QStringLiteral("CCapswayView"));
    ASSERT_NE(view, nullptr);
    auto* list = view->findChild<QListWidget*>(QStringLiteral("CapswayLayerList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->currentRow(), -1) << "none selected at start";
    int pages = 0;
    int shown = 0;
    for (QObject* child : view->children())
        if (auto* page = qobject_cast<QWidget*>(child); page && page != list) {
            ++pages;
            shown += page->isHidden() ? 0 : 1;
        }
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(shown, 1) << "the station logo's page only";
    const QStringList lines = host.Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("I|1|Capsway.dll初始化|台标层加载成功"))) << "a success is no error";
    EXPECT_TRUE(lines.contains(QStringLiteral("E|1|Capsway.dll初始化|板卡句柄为空")));
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/Glyphos/Glyphhost.lock"))) << "no service for nothing";

    // The playlist's messages come from its workers: a cut package path is refused by the panel.
    std::vector<char> cut(260, 'x');
    std::thread([&] { host.SendMsg(kSysName, CUEFOLIO_OPEN_CGFILE, reinterpret_cast<long>(cut.data()), 0); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Lines().filter(QStringLiteral("字幕包路径超出")).size(), 1);

    host.UnLoad();
    EXPECT_TRUE(host.Lines().contains(QStringLiteral("I|1|Capsway.dll|Exit success")));
}

}  // namespace
