// The real plugin/Cuefolio.so loaded by a host frame on a temporary run folder, the way the playout
// program and the editing station load it.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CLoadListServer.h"
#include "Corestead/frame/CUIDockingTabBar.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QUuid>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <mutex>

namespace {

// A host that keeps its information lines, so the test reads what the plug-in logged.
class RecordingHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteInfoW(std::uint32_t number, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_linesLock);
        lines << QStringLiteral("%1|%2|%3").arg(number).arg(tag, text);
        return 0;
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_linesLock);
        return lines;
    }
    void ClearLines()
    {
        std::lock_guard lock(m_linesLock);
        lines.clear();
    }

private:
    std::mutex m_linesLock;
    QStringList lines;
};

class CuefolioPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Cuefolio")));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(CUEFOLIO_PLUGIN_FILE), m_dir.path() + QStringLiteral("/plugin/Cuefolio.so")));
    }
    QString ListFolder() const { return m_dir.path() + QStringLiteral("/Cuefolio"); }
    QTemporaryDir m_dir;
};

QString Line(const char* tag, const char* text, int number = 0)
{
    return QStringLiteral("%1|%2|%3").arg(number).arg(QString::fromUtf8(tag), QString::fromUtf8(text));
}

TEST_F(CuefolioPlugIn, OnAPlayoutMachineItBuildsItsPaneAndRoutesMessages)
{
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 1;
    host.m_strCuefolioDir = ListFolder();
    host.m_nLanguage = 2;
    host.m_strProgramText[0] = QStringLiteral("stale");
    CDCBaseInFrame* plugin = host.LoadPlugIn(kCuefolioSysName, 1100, QStringLiteral("Cuefolio"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(host.GetPlugFromName(kCuefolioSysName), plugin);
    ASSERT_NE(plugin->m_pDockTabBar, nullptr);
    EXPECT_EQ(plugin->m_pDockTabBar->GetTabWnd()->count(), 1);
    EXPECT_NE(host.findChild<QWidget*>(QStringLiteral("CuefolioView")), nullptr);
    // The grid sits in the view below the button band; the lock button is there too.
    EXPECT_NE(host.findChild<QWidget*>(QStringLiteral("CuefolioGrid")), nullptr);
    EXPECT_NE(host.findChild<QWidget*>(QStringLiteral("16015")), nullptr);
    EXPECT_TRUE(host.m_strProgramText[0].isEmpty());

    // Routed through the host's SendMsg like every sender does.
    host.ClearLines();
    host.SendMsg(kCuefolioSysName, BASEFRAME_MASTER_BACKUP_SWITCH, 0, 0);
    int seconds = -1;
    host.SendMsg(kCuefolioSysName, CAPSWAY_GET_COUNTDOWN, reinterpret_cast<long>(&seconds), 0);
    EXPECT_EQ(seconds, 0);
    const QString html = m_dir.path() + QStringLiteral("/list.html");
    host.SendMsg(kCuefolioSysName, BASEFRAME_EXPORT_HTML, reinterpret_cast<long>(&html), 0);
    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<title>Airvane Cuefolio</title>")));
    host.SendMsg(kCuefolioSysName, PEEKAIR_PLAY_NEXT, 0, 0);
    host.SendMsg(kCuefolioSysName, BASEFRAME_UPDATE_ITEMINFO, 0, 0);
    // The dispatcher's own lines (the engine, which now acts on "next", logs its own besides).
    EXPECT_EQ(host.Lines().filter(QStringLiteral("|_DocProc|")),
              (QStringList{Line("_DocProc", "主备切换消息"), Line("_DocProc", "获取倒计时消息:0"),
                                         Line("_DocProc", "收到导出播表消息"),
                                         Line("_DocProc", "收到BASEFRAME_UPDATE_ITEMINFO")}));

    // The backup's role comes from the consult result: the load request stops after its first line
    // (the engine's and the controller's own lines from the earlier "next" may still arrive).
    host.m_consultResult.Publish(3);
    host.ClearLines();
    const QString list = ListFolder() + QStringLiteral("/Morning.ply");
    host.SendMsg(kCuefolioSysName, BASEFRAME_LOAD_LIST_FILE, reinterpret_cast<long>(&list), 0);
    EXPECT_EQ(host.Lines().filter(QStringLiteral("|_DocProc|")), QStringList{Line("_DocProc", "收到加载播表消息")});
    EXPECT_TRUE(host.Lines().filter(QStringLiteral("LoadCuefolio")).isEmpty()) << "nothing was loaded";

    QRect rect(5, 6, 7, 8);
    EXPECT_EQ(plugin->CommDo(CUEFOLIO_CMD_DROP_KIND, 0, reinterpret_cast<long>(&rect), 0), 0);
    EXPECT_EQ(rect.left(), 2);
    EXPECT_EQ(plugin->CommDo(CUEFOLIO_CMD_GRID_RECT, 0, 0, 0), 0);  // no rectangle: nothing
    // The grid's rectangle on screen: below the view's button band, not the whole view.
    auto* grid = host.findChild<QWidget*>(QStringLiteral("CuefolioGrid"));
    auto* view = host.findChild<QWidget*>(QStringLiteral("CuefolioView"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(view, nullptr);
    host.resize(1200, 800);
    host.show();
    QCoreApplication::processEvents();
    QRect gridRect;
    EXPECT_EQ(plugin->CommDo(CUEFOLIO_CMD_GRID_RECT, 0, reinterpret_cast<long>(&gridRect), 0), 0);
    EXPECT_EQ(gridRect, QRect(grid->mapToGlobal(QPoint(0, 0)), grid->size()));
    EXPECT_GE(gridRect.top(), view->mapToGlobal(QPoint(0, 60)).y()) << "the button band is not the grid's";

    host.ClearLines();
    host.UnLoad();
    EXPECT_TRUE(host.Lines().contains(Line("UnLoad", "播表模块释放完成", 1))) << host.Lines().join('\n').toStdString();
}

TEST_F(CuefolioPlugIn, OnTheEditingStationItJoinsTheMainTabs)
{
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 0;
    auto* tabs = new CUITabWnd(&host);
    host.SetViewTab(tabs);
    CDCBaseInFrame* plugin = host.LoadPlugIn(kCuefolioSysName, 1100, QStringLiteral("Cuefolio"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->m_pDockTabBar, nullptr);
    EXPECT_EQ(tabs->count(), 1);

    // The Enter key starts play only while the operator allows shortcuts.
    auto preTranslate = reinterpret_cast<DllPreTranslateMessageFn>(
        ::dlsym(plugin->GetInstance(), kDllPreTranslateMessageExport));
    ASSERT_NE(preTranslate, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    host.m_bEnableShortcutKey = false;
    EXPECT_EQ(preTranslate(tabs, &enter), 0);
    host.m_bEnableShortcutKey = true;
    EXPECT_EQ(preTranslate(tabs, &enter), 1);

    host.ClearLines();
    host.UnLoad();
    EXPECT_TRUE(host.Lines().contains(Line("UnLoad", "播表模块释放完成", 1))) << host.Lines().join('\n').toStdString();
}

// The host's filter offers window-level key presses to the plug-in's pre-translate, where Enter
// plays the selected row. While the screen is locked the password dialog must get its Enter (it
// closes the dialog) and nothing may be played, before or after the dialog closes.
TEST_F(CuefolioPlugIn, EnterTypedIntoThePasswordDialogPlaysNothing)
{
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 1;
    host.m_strCuefolioDir = ListFolder();
    host.m_bEnableShortcutKey = true;
    ASSERT_TRUE(host.SetLockPassword(QStringLiteral("op"), QStringLiteral("secret")));
    CDCBaseInFrame* plugin = host.LoadPlugIn(kCuefolioSysName, 1100, QStringLiteral("Cuefolio"));
    ASSERT_NE(plugin, nullptr);
    auto preTranslate = reinterpret_cast<DllPreTranslateMessageFn>(
        ::dlsym(plugin->GetInstance(), kDllPreTranslateMessageExport));
    ASSERT_NE(preTranslate, nullptr);
    struct HostFilter : QObject {
        DllPreTranslateMessageFn offer = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress || !watched->isWindowType())
                return false;
            return offer(watched, event) != 0;
        }
    } hostFilter;
    hostFilter.offer = preTranslate;
    qApp->installEventFilter(&hostFilter);  // before the lock's, as the program's is
    host.show();
    auto* lockButton = host.findChild<QToolButton*>(QStringLiteral("16015"));
    ASSERT_NE(lockButton, nullptr);
    lockButton->click();

    bool dialogSeen = false;
    bool enterClosedIt = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("PasswordDlg") && top->isVisible())
                dialog = top;
        if (dialog == nullptr || dialogSeen)
            return;
        dialogSeen = true;
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        enterClosedIt = !dialog->isVisible();
        if (!enterClosedIt)
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    poll.start(5);
    host.ClearLines();
    lockButton->click();  // asks for the pair; returns when the dialog closes
    poll.stop();
    ASSERT_TRUE(dialogSeen);
    EXPECT_TRUE(enterClosedIt) << "the dialog never got its Enter";
    EXPECT_TRUE(host.Lines().filter(QStringLiteral("播放选中行")).isEmpty())
        << "Enter in the password dialog played a row: " << host.Lines().join('\n').toStdString();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(preTranslate(host.windowHandle(), &enter), 0) << "an empty pair unlocked the screen";
    EXPECT_TRUE(host.Lines().filter(QStringLiteral("播放选中行")).isEmpty());
    qApp->removeEventFilter(&hostFilter);
    host.UnLoad();
}

// The playlist store as a host program makes it, over a host that only logs.
class StoreHost final : public IStorageHost {
public:
    short SendMsg(const QString&, short, long, long) override { return 0; }
    bool WriteLog(const QString&, int) override { return true; }
    int LogWriteInfoW(unsigned long, const QString&, const QString&) override { return 0; }
    int GetRunMode() const override { return 0; }
    QString GetChannelName() const override { return QString(); }
    std::string GetIP() override { return {}; }
    std::string GetPort() override { return {}; }
    QString LoadStringW(unsigned int) const override { return QString(); }
};

// The media copy panel asks for the list path (8001) to copy the file: the answer is the engine's,
// which saves the list first, so the file it names holds the list as it stands.
TEST_F(CuefolioPlugIn, TheListPathAskedForIsTheSavedListFile)
{
    StoreHost storeHost;  // outlives the store the host owns
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 1;
    host.m_strCuefolioDir = ListFolder();
    host.m_pStorage = std::make_unique<CCuefolioStorageObject>(&storeHost, &host.m_consultResult);
    ItemInfo item;  // the master's list as the backup's store holds it
    item.index = 0;
    item.soleid = 1;
    item.mediapath = QStringLiteral("MediaMain\\a.mxf");
    ASSERT_TRUE(host.m_pStorage->InsertItem(item));
    ASSERT_NE(host.LoadPlugIn(kCuefolioSysName, 1100, QStringLiteral("Cuefolio")), nullptr);
    host.m_consultResult.Publish(3);  // a backup takes the master's list name when it saves
    SyncItemRecord record;
    record.item.mediapath = QStringLiteral("Evening.ply");
    host.SendMsg(kCuefolioSysName, BASEFRAME_SAVE_LIST, reinterpret_cast<long>(&record), 0);
    const QString file = ListFolder() + QStringLiteral("/Evening.ply");
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(QFile::remove(file));

    QString path;
    host.SendMsg(kCuefolioSysName, DUPLIQ_GET_LIST_PATH, reinterpret_cast<long>(&path), 0);
    EXPECT_EQ(QDir::cleanPath(path), QDir::cleanPath(file));
    EXPECT_TRUE(QFile::exists(file)) << "the list was not saved before its path went out";
    host.UnLoad();
    host.m_pStorage.reset();
}

// What another program does to ask for a list: one request on the playout program's socket.
void SendLoadRequest(const QString& name, const QByteArray& bytes)
{
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(bytes);
    client.flush();
    client.disconnectFromServer();
}

QByteArray LengthPrefixed(const QByteArray& path, std::uint32_t length)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    return bytes + path;
}

TEST_F(CuefolioPlugIn, AnOutsideLoadRequestReachesThePlaylist)
{
    RecordingHost host(m_dir.path());
    host.m_nRunMode = 1;
    host.m_strCuefolioDir = ListFolder();
    ASSERT_NE(host.LoadPlugIn(kCuefolioSysName, 1100, QStringLiteral("Cuefolio")), nullptr);
    playout::CLoadListServer server(playout::CLoadListServer::ForwardTo(host));
    const QString name = QStringLiteral("airvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(server.Start(name));
    const QString loaded = Line("_DocProc", "收到加载播表消息");
    auto pump = [&host, &loaded](std::chrono::milliseconds limit) {
        QDeadlineTimer deadline(limit);
        while (!host.Lines().contains(loaded) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };

    host.ClearLines();
    const QByteArray oversized(5000, 'a');
    SendLoadRequest(name, LengthPrefixed(oversized, static_cast<std::uint32_t>(oversized.size())));
    SendLoadRequest(name, QByteArray("\x01\x02garbage"));
    pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(host.Lines().isEmpty()) << host.Lines().join('\n').toStdString();

    const QByteArray path = (ListFolder() + QStringLiteral("/Morning.ply")).toUtf8();
    SendLoadRequest(name, LengthPrefixed(path, static_cast<std::uint32_t>(path.size())));
    pump(std::chrono::seconds(2));
    EXPECT_EQ(host.Lines(), QStringList{loaded});
    host.UnLoad();
}

}  // namespace
