// The real plugin/Peekfeed.so loaded twice (ids 500 and 600) by a host frame on the stepped software
// card, input 0 looping a marked clip: the pictures, the information row, the status log, the card
// calls it makes, the input's own volume and the unload. The plug-in carries its own copy of its
// classes: the test reaches its widgets by name and through Qt's properties.
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/PlayoutMessages.h"
#include "TestClips.h"
#include "Vexmira/VexmiraTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

namespace {

// The host frame that both instances run in: it keeps the log lines in memory for the test to read
// and closes the program channel that SetUp opens.
class Host : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    ~Host() override
    {
        // The plug-ins unload while the program channel is still open; only then is the channel
        // closed.
        CDCBaseOutFrame::UnLoad();
        if (m_hProgramChannel != nullptr)
            m_card.CloseProgramChannel(m_hProgramChannel);
    }
    // The lock lets one thread log while another reads, and Lines returns a copy for the same
    // reason. Each entry becomes tag|text, such as 初始状态|已锁定, the form the filters in the test
    // match.
    int LogWriteInfoW(std::uint32_t, const QString& tag, const QString& text) override
    {
        std::lock_guard lock(m_lock);
        lines << tag + QLatin1Char('|') + text;
        return 0;
    }
    QStringList Lines()
    {
        std::lock_guard lock(m_lock);
        return lines;
    }
    std::mutex m_lock;
    QStringList lines;
};

// Filters the card's call record by function name and turns each hit into its arguments joined by
// commas, in record order. A call with the arguments 0, 1 and 0 becomes "0,1,0"; one without
// arguments becomes an empty string. At most 4096 records are asked for.
std::vector<std::string> Calls(const char* function)
{
    std::vector<NV_RECORDED_CALL> calls(4096);
    uint32_t count = 0;
    VexmiraTest_GetRecordedCalls(calls.data(), static_cast<uint32_t>(calls.size()), &count);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::string(calls[i].pszFunction) != function)
            continue;
        std::string args;
        for (uint32_t a = 0; a < calls[i].nArgCount; ++a)
            args += std::to_string(calls[i].nArgs[a]) + (a + 1 < calls[i].nArgCount ? "," : "");
        out.push_back(args);
    }
    return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The views are plain pointers to widgets that live under the host, so they become invalid when
// the host goes.
class PeekfeedPlugIn : public ::testing::Test {
protected:
    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, so it must cope
    // with a host that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString dir = m_dir.path();
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(PEEKFEED_PLUGIN_FILE), dir + QStringLiteral("/plugin/Peekfeed.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Lexipan.lang"), dir + QStringLiteral("/Lexipan.lang")));
        QFile cfg(dir + QStringLiteral("/Airvane.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        // This 120 is the stored volume that the test later expects as the capture level of input
        // 1.
        cfg.write("<Airvane>\n<CaptureAudioVolumn value=\"120\"/>\n</Airvane>\n");
        cfg.close();
        const std::filesystem::path folder(dir.toStdString());
        vexmira_test::WriteVideoClip(folder / "camera.mkv", 4, 25, 1);
        // Only input 0 gets a file. The output channels, video 3 and audio 2, have to match the
        // numbers in the program info filled in below.
        std::ofstream(folder / "Vexmira.ini") << "[Card1]\nType=0x6000\nVideoMode=30\nChannel1=in video 0 0\n"
                                                 "Channel2=in video 1 1\nChannel3=out video 3 0\nChannel4=out audio 2 0\n"
                                                 "CaptureFile0="
                                              << (folder / "camera.mkv").string() << "\n";
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_LoadInventory((folder / "Vexmira.ini").c_str()), NV_OK);
        // With the stepped clock, pictures move only when the test advances them, which makes the
        // expected picture number exact.
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);

        host = std::make_unique<Host>(dir);
        host->m_captureChannels[0] = CaptureChannel{0, 0, 0, 3, 0};
        host->m_captureChannels[1] = CaptureChannel{0, 1, 1, 16, 0};
        host->m_strRelayProgramName = QStringLiteral("Relay A");
        MEIDA_PROGRAM_INFO info{};
        info.nVideoMode = NV_MODE_1080I50;
        info.nVideoChannel = 3;
        info.nAudioChannel = 2;
        void* handle = nullptr;
        ASSERT_EQ(host->m_card.OpenProgramChannel(info, handle), 0);
        host->m_hProgramChannel = handle;
        ASSERT_NE(host->LoadPlugIn(kPeekfeedSysName, 500, QStringLiteral("In 1")), nullptr);
        // The order matters: the end of the test relies on id 600 being the instance loaded last.
        ASSERT_NE(host->LoadPlugIn(kPeekfeedSysName, 600, QStringLiteral("In 2")), nullptr);
        for (QWidget* view : host->findChildren<QWidget*>(QStringLiteral("PeekfeedView")))
            views[view->property("captureIndex").toInt()] = view;
        ASSERT_NE(views[0], nullptr);
        ASSERT_NE(views[1], nullptr);
        WaitPasses(views[0], 1);
        WaitPasses(views[1], 1);
    }
    void TearDown() override
    {
        // The host goes first because its destructor still unloads plug-ins and closes a channel
        // on the card that is reset next.
        host.reset();
        VexmiraTest_Reset();
    }
    // The poller's texts arrive by queued calls: run the loop until `passes` are in.
    static void WaitPasses(QWidget* view, qint64 passes)
    {
        // The counter is checked every 5 ms and the event loop runs once at the end, which
        // delivers the texts queued by then. After 60 seconds the wait ends without a failure of
        // its own, and the expectations that follow decide.
        QDeadlineTimer deadline(60000);
        while (view->property("passes").toLongLong() < passes && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
    }
    void Poll(QWidget* view)
    {
        // The count is taken before the request, so the wait needs at least one pass that ends
        // after this point.
        const qint64 before = view->property("passes").toLongLong();
        QMetaObject::invokeMethod(view, "PollNow");
        WaitPasses(view, before + 1);
    }
    // The labels' object names are their numbers. The view and the label must exist, as the
    // pointers are used unchecked.
    QString Text(int index, int label) { return views[index]->findChild<QLabel*>(QString::number(label))->text(); }

    QTemporaryDir m_dir;
    std::unique_ptr<Host> host;
    QWidget* views[2] = {};
};

TEST_F(PeekfeedPlugIn, ShowsEachInputWithItsOwnStatus)
{
    ASSERT_EQ(VexmiraTest_AdvanceFrames(host->m_hProgramChannel, 3), NV_OK);  // clip pictures 0 1 2
    QCoreApplication::processEvents();
    const QImage shown = views[0]->findChild<QWidget*>(QStringLiteral("3100"))->property("shownFrame").value<QImage>();
    ASSERT_FALSE(shown.isNull());
    // Three steps show pictures 0, 1 and 2, so the mark read from the last one is 2.
    EXPECT_EQ(showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(),
                                        static_cast<int>(shown.bytesPerLine()), 0, 0, shown.width(), shown.height()),
              2);
    // The information row.
    struct Row {
        int index;
        const char* source;
    };
    for (const Row& row : {Row{0, "SDI"}, Row{1, "CSBS 2"}}) {
        EXPECT_EQ(Text(row.index, 3121), QStringLiteral("Relay A"));
        EXPECT_EQ(Text(row.index, 3123), QStringLiteral("已锁定"));
        EXPECT_EQ(Text(row.index, 3125), QStringLiteral("1920*1080i 50hz"));
        EXPECT_EQ(Text(row.index, 3127), QString::fromUtf8(row.source));
        EXPECT_EQ(Text(row.index, 3120), QStringLiteral("节目名称:"));
    }
    // The standard's width follows its text, and what comes after it moves along.
    QLabel* standard = views[0]->findChild<QLabel*>(QStringLiteral("3125"));
    QLabel* next = views[0]->findChild<QLabel*>(QStringLiteral("3126"));
    EXPECT_EQ(standard->width(), QFontMetrics(standard->font()).horizontalAdvance(standard->text()) + 15);
    EXPECT_EQ(next->x(), standard->x() + standard->width());
    EXPECT_GT(standard->width(), 60);

    // Each asks its own input: (card, status, channel) and (mode, card, channel).
    const auto status = Calls("Norvale_SYS_GetVideoInputStatus");
    EXPECT_TRUE(Contains(status, "0,1,0")) << "input 0";
    EXPECT_TRUE(Contains(status, "0,1,1")) << "input 1";
    const auto modes = Calls("Norvale_SYS_GetVideoMode");
    EXPECT_TRUE(Contains(modes, "1,0,0"));
    EXPECT_TRUE(Contains(modes, "1,0,1"));
    for (const auto& args : status)
        EXPECT_TRUE(args == "0,1,0" || args == "0,1,1") << args;

    // Both inputs lose their signal and get it back.
    for (uint32_t state : {0u, 1u}) {
        ASSERT_EQ(VexmiraTest_SetInputStatus(0, 0, state), NV_OK);
        ASSERT_EQ(VexmiraTest_SetInputStatus(0, 1, state), NV_OK);
        Poll(views[0]);
        Poll(views[1]);
        EXPECT_EQ(Text(0, 3123), state ? QStringLiteral("已锁定") : QStringLiteral("未锁定"));
    }
    // The list is compared whole: both inputs changed twice, yet one first state and one line for
    // each change are expected, three in all and not six.
    EXPECT_EQ(host->Lines().filter(QStringLiteral("状态")),
              (QStringList{QStringLiteral("初始状态|已锁定"), QStringLiteral("状态变化|未锁定"),
                           QStringLiteral("状态变化|已锁定")}));

    // The second instance's volume goes to its own input; the program output is left alone.
    views[1]->findChild<QAction*>(QStringLiteral("32770"))->trigger();
    NV_AUDIO_STATE audio{};
    ASSERT_EQ(VexmiraTest_GetAudioState(host->m_hProgramChannel, &audio), NV_OK);
    EXPECT_EQ(audio.nCaptureLevel[1], 120u);
    EXPECT_EQ(audio.nCaptureValue[1], 200u);
    EXPECT_EQ(audio.nCaptureLevel[0], 0u);
    EXPECT_EQ(audio.nAudioChannel, 3u);
    EXPECT_TRUE(Calls("Norvale_PLAY_SetAudioChannel").empty());

    // The host registers one frame per file name, the instance loaded last: UnLoad reaches it, and the
    // other leaves the card when its frame goes with the host, before its view does.
    host->UnLoad();
    // The first number is the input and the second tells on from off: both previews were started
    // and only input 1 was stopped, which the two previewOn checks below confirm.
    EXPECT_EQ(Calls("Norvale_PLAY_SetCapturePreview"), (std::vector<std::string>{"0,1,1", "1,1,1", "1,0,0"}));
    EXPECT_EQ(host->Lines().filter(QStringLiteral("Peekfeed.dll|退出成功")).size(), 1);
    EXPECT_FALSE(views[1]->property("previewOn").toBool());
    EXPECT_TRUE(views[0]->property("previewOn").toBool());
    host.reset();
    // The record outlives the host because only TearDown resets the card; the views must not be
    // used from here on.
    EXPECT_EQ(Calls("Norvale_PLAY_SetCapturePreview").back(), "0,0,0");
}

}  // namespace
