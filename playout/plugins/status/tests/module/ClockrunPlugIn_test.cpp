// The real plugin/Clockrun.so loaded by a host frame on a temporary run folder, as the playout program
// loads it, with the engine's records sent from another thread the way its workers send them.
#include "Corestead/control/PlayControlRecords.h"
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/CUITabWnd.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A host that keeps its warning lines, so the test reads what the plug-in logged.
class RecordingHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteWarningW(std::uint32_t number, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines << QStringLiteral("%1|%2|%3").arg(number).arg(tag, text);
        return 0;
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_linesLock);
        return m_lines;
    }

private:
    std::mutex m_linesLock;
    QStringList m_lines;
};

ProgramInfo OnAir(int number)
{
    ProgramInfo info;
    info.number = number;
    info.name = QStringLiteral("clip%1.mxf").arg(number);
    info.timeCode = static_cast<std::uint32_t>(number % 60) << 8;  // seconds
    info.length = 1u << 24;                                        // one hour
    return info;
}

void DrainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ClockrunPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(
            QFile::copy(QString::fromUtf8(CLOCKRUN_PLUGIN_FILE), m_dir.path() + QStringLiteral("/plugin/Clockrun.so")));
    }

    CDCBaseInFrame* Load(RecordingHost& host, int language)
    {
        host.m_nRunMode = 1;
        host.m_nLanguage = language;
        m_tabs = new CUITabWnd(&host);
        host.SetViewTab(m_tabs);
        return host.LoadPlugIn(kClockrunSysName, 900, QStringLiteral("Clockrun"));
    }

    static QString Text(QWidget* view, const char* id)
    {
        auto* label = view->findChild<QWidget*>(QString::fromUtf8(id));
        return label != nullptr ? label->property("text").toString() : QStringLiteral("<no label %1>").arg(id);
    }

    QTemporaryDir m_dir;
    CUITabWnd* m_tabs = nullptr;
};

TEST_F(ClockrunPlugIn, JoinsTheMainTabsUntitledAndShowsTheStartTexts)
{
    RecordingHost host(m_dir.path());
    CDCBaseInFrame* plugin = Load(host, 2);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(host.GetPlugFromName(kClockrunSysName), plugin);
    EXPECT_EQ(plugin->m_pDockTabBar, nullptr) << "no pane of its own";
    ASSERT_EQ(m_tabs->count(), 1);
    EXPECT_TRUE(m_tabs->tabText(0).isEmpty());
    QWidget* view = m_tabs->widget(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("ClockrunView"));

    // The computer's date before the first tick (read around the load, in case midnight passed).
    const QString date = Text(view, "2000");
    EXPECT_TRUE(date == QDate::currentDate().toString(Qt::ISODate) ||
                date == QDate::currentDate().addDays(-1).toString(Qt::ISODate))
        << date.toStdString();
    EXPECT_EQ(Text(view, "2007"), QStringLiteral("000"));
    EXPECT_EQ(Text(view, "2002"), QStringLiteral("00:00:00"));
    EXPECT_EQ(Text(view, "2003"), QStringLiteral("00"));

    // Waiting and timed records arrive through the host as the engine sends them.
    ProgramInfo waiting = OnAir(4);
    host.SendMsg(kClockrunSysName, CUEFOLIO_WAITING_INFO, reinterpret_cast<long>(&waiting), 0);
    host.SendMsg(kClockrunSysName, CUEFOLIO_ONAIR_INFO, 0, 0);  // no record: nothing
    host.SendMsg(kClockrunSysName, 1001, reinterpret_cast<long>(&waiting), 0);  // not for this plug-in
    DrainEvents();
    EXPECT_EQ(Text(view, "2006"), QStringLiteral("004"));
    EXPECT_EQ(Text(view, "2004"), QStringLiteral("clip4.mxf"));

    host.UnLoad();
}

// The engine's time-code worker reports every 20 ms from its own thread; here every millisecond for
// two seconds while the GUI thread runs its loop. The strip shows the last record, and nothing is
// touched off the GUI thread (the sanitizers watch the labels).
TEST_F(ClockrunPlugIn, OnAirRecordsFromAnotherThreadEndWithTheLastOneShown)
{
    RecordingHost host(m_dir.path());
    CDCBaseInFrame* plugin = Load(host, 0);
    ASSERT_NE(plugin, nullptr);
    QWidget* view = m_tabs->widget(0);
    ASSERT_NE(view, nullptr);

    constexpr int kRecords = 2000;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int number = 1; number <= kRecords; ++number) {
            ProgramInfo info = OnAir(number);
            host.SendMsg(kClockrunSysName, CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&info), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ProgramInfo waiting = OnAir(777);
        host.SendMsg(kClockrunSysName, CUEFOLIO_WAITING_INFO, reinterpret_cast<long>(&waiting), 0);
        done = true;
    });
    int shownChanges = 0;
    QString last;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QString shown = Text(view, "2007");
        if (shown != last) {
            ++shownChanges;
            last = shown;
        }
    }
    engine.join();
    DrainEvents();
    EXPECT_EQ(Text(view, "2007"), QStringLiteral("%1").arg(kRecords));
    EXPECT_EQ(Text(view, "2002"), QStringLiteral("00:00:%1").arg(kRecords % 60, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(Text(view, "2006"), QStringLiteral("777"));
    EXPECT_GT(shownChanges, 1) << "records were shown while they came, not only at the end";
    EXPECT_TRUE(host.Lines().filter(QStringLiteral("off the window thread")).isEmpty()) << host.Lines().join('\n').toStdString();

    host.UnLoad();
}

TEST_F(ClockrunPlugIn, RecordsAfterUnLoadAreIgnored)
{
    RecordingHost host(m_dir.path());
    CDCBaseInFrame* plugin = Load(host, 1);
    ASSERT_NE(plugin, nullptr);
    QWidget* view = m_tabs->widget(0);
    ASSERT_NE(view, nullptr);

    ProgramInfo first = OnAir(5);
    host.SendMsg(kClockrunSysName, CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&first), 0);
    // Queued before the unload, shown after it: dropped as well.
    ProgramInfo queued = OnAir(6);
    host.SendMsg(kClockrunSysName, CUEFOLIO_WAITING_INFO, reinterpret_cast<long>(&queued), 0);
    EXPECT_EQ(plugin->UnLoad(), 0);
    EXPECT_TRUE(plugin->m_hExitEvent->event.IsSet());
    ProgramInfo late = OnAir(9);
    EXPECT_EQ(plugin->_DocProc(CUEFOLIO_ONAIR_INFO, reinterpret_cast<long>(&late), 0), 0);
    EXPECT_EQ(plugin->_DocProc(CUEFOLIO_TIMED_ITEM_INFO, reinterpret_cast<long>(&late), 0), 0);
    DrainEvents();
    EXPECT_EQ(Text(view, "2007"), QStringLiteral("000"));
    EXPECT_EQ(Text(view, "2006"), QStringLiteral("000"));

    host.UnLoad();
}

}  // namespace
