// The service's own parts without the program: the channel table over real renderers (named objects
// under a prefix of this test), the text-order key and the log page's rules.
#include "Glyphhost/CGlyphhostChannels.h"
#include "Glyphhost/GlyphhostLog.h"

#include "Figmora/FontAtrribute.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/NamedEvent.h"
#include "PlatformOs/SharedMemory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace glyphhost;
using namespace std::chrono_literals;

namespace {

std::string TestPrefix(const char* name)
{
    return "ghtest" + std::to_string(::getpid()) + name + "_";
}

class ChannelTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_channels.InitCgChannels(0)); }

    // A 20 x 10 opaque box at (4, 2), which starts the channel's generation thread.
    int AddBox(int channel)
    {
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = 20;
        attr.edgeAlpha = 10;
        attr.bkColor = 0xFF0000FFu;
        std::lock_guard lock(m_lock);
        return m_channels.Renderer(channel).UpdateCGLogo(1, 10, 1, 1, {4, 2}, 0, QString(), attr, Logo_Ext_Param{});
    }

    std::mutex m_lock;
    std::vector<std::int32_t> m_closed;
    std::string m_prefix = TestPrefix(::testing::UnitTest::GetInstance()->current_test_info()->name());
    CGlyphhostChannels m_channels{m_lock, [this](std::int32_t key) { m_closed.push_back(key); }, m_prefix, nullptr};
};

TEST_F(ChannelTable, BindsTheFirstFreeChannelAndReleasesByNumberKeyOrAll)
{
    EXPECT_EQ(m_channels.AllocCgChannel(0), std::nullopt) << "0 marks a free channel, never a connection";
    for (int i = 0; i < kGlyphhostChannels; ++i)
        EXPECT_EQ(m_channels.AllocCgChannel(100 + i), i);
    EXPECT_EQ(m_channels.AllocCgChannel(200), std::nullopt) << "a ninth client while eight hold channels";
    EXPECT_TRUE(platform::SharedMemory::Exists(wr_share_memory::BlockName(FrameBlockBaseName(m_prefix, 7).toStdString(), 0)));

    EXPECT_TRUE(m_channels.FreeCgChannelByKey(103));
    EXPECT_FALSE(m_channels.FreeCgChannelByKey(103)) << "no channel holds that key any more";
    m_channels.FreeCgChannel(5);
    m_channels.FreeCgChannel(5);  // a free channel is left alone
    EXPECT_EQ(m_closed, (std::vector<std::int32_t>{103, 105}));
    EXPECT_EQ(m_channels.GetChannelKey(3), 0);
    EXPECT_FALSE(platform::SharedMemory::Exists(wr_share_memory::BlockName(FrameBlockBaseName(m_prefix, 3).toStdString(), 0)))
        << "a released channel's blocks are removed";
    EXPECT_EQ(m_channels.AllocCgChannel(300), 3) << "the lowest free channel serves the next client";
    EXPECT_EQ(m_channels.BoundCount(), 7);

    m_closed.clear();
    m_channels.FreeAllCgChannels();
    EXPECT_EQ(m_closed.size(), 7u);
    EXPECT_EQ(m_channels.BoundCount(), 0);
    EXPECT_FALSE(platform::SharedMemory::Exists(ReadEventName(m_prefix, 0)));
    EXPECT_FALSE(platform::SharedMemory::Exists(BackEventName(m_prefix, 7)));
}

TEST_F(ChannelTable, ReleaseDoesNotWaitOutASilentClientAndTheChannelRendersAgain)
{
    m_channels.SetPageWait(20s);
    ASSERT_EQ(m_channels.AllocCgChannel(7), 0);
    std::string error;
    auto read = platform::NamedEvent::Open(ReadEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(AddBox(0), 0);
    ASSERT_TRUE(read->Wait(5s)) << "the generator told the client of a page";
    // The client never answers: the generator now waits in OnNewPage.
    const auto started = std::chrono::steady_clock::now();
    m_channels.FreeCgChannel(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the release waited out the page wait";

    ASSERT_EQ(m_channels.AllocCgChannel(8), 0);
    EXPECT_FALSE(read->IsSet()) << "binding resets the events";
    ASSERT_EQ(AddBox(0), 0);
    ASSERT_TRUE(read->Wait(5s)) << "a rebound channel renders again";
    wr_share_memory frames;
    ASSERT_TRUE(frames.Open(FrameBlockBaseName(m_prefix, 0).toStdString(), 1, CCGPageSever::kFrameBlockBytes));
    void* view = frames.BeginRead();
    ASSERT_NE(view, nullptr);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(view) + 16);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            ((x >= 4 && x < 24 && y >= 2 && y < 12) ? inside : outside) += (pixels[y * 720 + x] >> 24) != 0 ? 1 : 0;
    EXPECT_EQ(inside, 200) << "the box's pixels";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(pixels[0], 0u) << "outside the box";
    frames.EndRead(view);
    m_channels.FreeCgChannel(0);
}

// A client-paced channel makes its next page only when its client answered the last one, with the
// next frame index: whatever the wall clock does meanwhile, the moving text of page n+1 is exactly
// one frame on from page n. The dispatcher's kicks before a command are no answers.
TEST_F(ChannelTable, APacedChannelMakesOnePagePerAnswerOneFrameIndexApart)
{
    m_channels.SetPageWait(20s);
    ASSERT_EQ(m_channels.AllocCgChannel(7), 0);
    {
        std::lock_guard lock(m_lock);
        m_channels.Renderer(0).SetMaxPageSize(720, 576);
    }
    m_channels.SetClientPaced(0, true);
    EXPECT_TRUE(m_channels.IsClientPaced(0));
    std::string error;
    auto read = platform::NamedEvent::Open(ReadEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    auto back = platform::NamedEvent::Open(BackEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    ASSERT_TRUE(read && back) << error;
    wr_share_memory frames;
    ASSERT_TRUE(frames.Open(FrameBlockBaseName(m_prefix, 0).toStdString(), 1, CCGPageSever::kFrameBlockBytes));
    ASSERT_EQ(AddBox(0), 0);

    std::vector<std::int64_t> indexes;
    for (int page = 0; page < 6; ++page) {
        ASSERT_TRUE(read->Wait(10s)) << "page " << page;
        void* view = frames.BeginRead();
        ASSERT_NE(view, nullptr);
        frames.EndRead(view);
        // The page's index: the renderer moved on by one when it composed it.
        indexes.push_back(m_channels.Page(0).GetFrameIndex());
        if (page == 2) {
            m_channels.SetBackEvent(0);  // a command's kick
            EXPECT_FALSE(read->Wait(200ms)) << "a kick made a page";
        }
        back->Set();
    }
    for (std::size_t i = 1; i < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], indexes[i - 1] + 1) << "no frame skipped or repeated between pages";
    EXPECT_EQ(m_channels.Page(0).GetLateFrames(), 0);
    m_channels.FreeCgChannel(0);
    EXPECT_EQ(m_channels.AllocCgChannel(9), 0);
    EXPECT_FALSE(m_channels.IsClientPaced(0)) << "a new client starts on the service's clock";
}

// A client that takes no page for a while (its card's frames stalled) holds its channel's frames
// where they are: nothing is made or dropped meanwhile, and the page after its answer is the next
// frame. The page wait is the service clock's and paces no client: set short here, a wait that
// gave up after it moved the frames on, and with the block still taken their pages were dropped,
// the moving text jumping by them once the client came back.
TEST_F(ChannelTable, APacedChannelsFramesWaitForASilentClient)
{
    m_channels.SetPageWait(5ms);
    ASSERT_EQ(m_channels.AllocCgChannel(7), 0);
    {
        std::lock_guard lock(m_lock);
        m_channels.Renderer(0).SetMaxPageSize(720, 576);
    }
    m_channels.SetClientPaced(0, true);
    m_channels.Page(0).SetFrameWriteRetries(1, 1ms);
    std::string error;
    auto read = platform::NamedEvent::Open(ReadEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    auto back = platform::NamedEvent::Open(BackEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    ASSERT_TRUE(read && back) << error;
    wr_share_memory frames;
    ASSERT_TRUE(frames.Open(FrameBlockBaseName(m_prefix, 0).toStdString(), 1, CCGPageSever::kFrameBlockBytes));
    ASSERT_EQ(AddBox(0), 0);

    std::vector<std::int64_t> indexes;
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(read->Wait(10s)) << "page " << page;
        indexes.push_back(m_channels.Page(0).GetFrameIndex());
        if (page == 1) {
            // Silent for many page waits, the page still in the block.
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(m_channels.Page(0).GetFrameIndex(), indexes.back()) << "the frames ran on without the client";
        }
        void* view = frames.BeginRead();
        ASSERT_NE(view, nullptr);
        frames.EndRead(view);
        back->Set();
    }
    for (std::size_t i = 1; i < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], indexes[i - 1] + 1) << "no frame skipped between the pages the client took";
    EXPECT_EQ(m_channels.Page(0).GetDroppedFrames(), 0);
    m_channels.FreeCgChannel(0);
}

// A generator waits for its client's answer after each page; that wait is its channel's alone. Here
// it lasts an hour: another channel held up by it, even once, would give no page in ten seconds.
TEST_F(ChannelTable, AClientThatStopsAnsweringHoldsUpNoOtherChannel)
{
    m_channels.SetPageWait(std::chrono::hours(1));
    ASSERT_EQ(m_channels.AllocCgChannel(7), 0);
    ASSERT_EQ(m_channels.AllocCgChannel(8), 1);
    std::string error;
    auto silentRead = platform::NamedEvent::Open(ReadEventName(m_prefix, 0), platform::ResetMode::Auto, error);
    auto read = platform::NamedEvent::Open(ReadEventName(m_prefix, 1), platform::ResetMode::Auto, error);
    auto back = platform::NamedEvent::Open(BackEventName(m_prefix, 1), platform::ResetMode::Auto, error);
    ASSERT_TRUE(silentRead && read && back) << error;
    wr_share_memory frames;
    ASSERT_TRUE(frames.Open(FrameBlockBaseName(m_prefix, 1).toStdString(), 1, CCGPageSever::kFrameBlockBytes));
    ASSERT_EQ(AddBox(0), 0);
    ASSERT_TRUE(silentRead->Wait(10s)) << "the silent client's first page waits for its answer";
    ASSERT_EQ(AddBox(1), 0);

    for (int page = 0; page < 20; ++page) {
        ASSERT_TRUE(read->Wait(10s)) << "page " << page << " of the answering client";
        void* view = frames.BeginRead();
        ASSERT_NE(view, nullptr);
        frames.EndRead(view);
        back->Set();
    }
    EXPECT_FALSE(silentRead->Wait(0ms)) << "the silent channel made no page past its first";
    // Releasing the silent channel ends its wait at once: the table's teardown never waits an hour.
    m_channels.FreeCgChannel(0);
    m_channels.FreeCgChannel(1);
}

TEST(TextOrderSetting, ReadsSmalLanIdOrStaysOff)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
        int expected;
    } cases[] = {
        {"missing file", nullptr, 0},
        {"missing element", "<Config><Other value=\"1\"/></Config>", 0},
        {"on", "<Config><SmalLanID value=\"1\"/></Config>", 1},
        {"off", "<Config><SmalLanID value=\"0\"/></Config>", 0},
        {"no value", "<Config><SmalLanID/></Config>", 0},
        {"not XML", "<Config><SmalLanID value=", 0},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".cfg"));
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(ReadTextOrderSetting(path), c.expected) << c.name;
    }
}

TEST(TextOrderSetting, OneTurnsItOnForEveryChannel)
{
    std::mutex lock;
    CGlyphhostChannels channels(lock, nullptr, TestPrefix("order"), nullptr);
    ASSERT_TRUE(channels.InitCgChannels(1));
    EXPECT_EQ(channels.TextOrder(), 1);
}

TEST(LogPage, LinesAndTheLimit)
{
    const QDateTime when(QDate(2024, 5, 1), QTime(12, 3, 4));
    EXPECT_EQ(FormatLogPageLine(QStringLiteral("a\r\nb"), when), QStringLiteral(">>>2024-05-01 12:03:04\r\na\r\nb\r\n"))
        << "a text with line breaks stays as it is, under its own time line";

    const QString line = FormatLogPageLine(QStringLiteral("next"), when);
    const struct {
        qsizetype pageLength;
        bool fits;
    } cases[] = {{0, true}, {kLogPageLimit - line.size(), true}, {kLogPageLimit - line.size() + 1, false}};
    for (const auto& c : cases) {
        const QString page(c.pageLength, u'x');
        const QString after = AppendLogPageLine(page, line);
        if (c.fits)
            EXPECT_EQ(after, page + line) << c.pageLength;
        else
            EXPECT_EQ(after, line) << "a full page is emptied and still shows the line that did not fit";
    }
    EXPECT_EQ(AppendLogPageLine(QString(), QString(kLogPageLimit + 10, u'y')).size(), kLogPageLimit);
}

TEST(ServiceLog, EveryLineAtInfoInTheLogFolder)
{
    QTemporaryDir dir;
    CGlyphhostLogger logger;
    logger.WriteLog(QStringLiteral("before open"));
    ASSERT_TRUE(logger.Open(dir.path()));
    logger.WriteLog(QStringLiteral("Start Server"));
    logger.WriteLog(QString());
    logger.Close();
    QFile file(dir.filePath(QStringLiteral("Log/Glyphhost.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("\tINFO\tStart Server\n")) << content.constData();
    EXPECT_FALSE(content.contains("before open"));
    EXPECT_EQ(content.count('\n'), 1) << "an empty text writes nothing";

    CGlyphhostLogger refused;
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("plainfile"))).open(QIODevice::WriteOnly));
    EXPECT_FALSE(refused.Open(dir.filePath(QStringLiteral("plainfile")))) << "no Log folder under a file";
}

// A day's file stops growing at its bound: a flood once wrote 130 MB in 20 s. The line that says
// so is written once; lines before the bound are all there.
TEST(ServiceLog, ADaysFileStopsAtItsBoundWithOneLineSayingSo)
{
    QTemporaryDir dir;
    CGlyphhostLogger logger;
    const std::uint64_t bound = 4096;
    ASSERT_TRUE(logger.Open(dir.path(), bound));
    for (int i = 0; i < 2000; ++i)
        logger.WriteLog(QStringLiteral("line %1 of a flood").arg(i));
    logger.Close();
    QFile file(dir.filePath(QStringLiteral("Log/Glyphhost.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_LE(std::uint64_t(content.size()), bound + 300) << "one line past the bound and the note at most";
    EXPECT_TRUE(content.contains("\tINFO\tline 0 of a flood\n"));
    EXPECT_FALSE(content.contains("line 1999 of a flood"));
    EXPECT_EQ(content.count("lines are dropped until it rolls over"), 1) << content.right(400).constData();
}

// A run of one line is written once, then counted when the run ends; other lines pass as they are.
TEST(ServiceLog, ARunOfOneLineIsFoldedIntoTheLineAndItsCount)
{
    CRepeatedLineGate gate;
    QStringList written;
    const auto write = [&](const QString& text) { written += gate.Filter(text); };
    write(QStringLiteral("Start Server"));
    for (int i = 0; i < 1000; ++i)
        write(QStringLiteral("Unknown command 9999 on CG channel 0 from connection 7 ignored"));
    write(QStringLiteral("Receive Command: CG_SERVER_STOP"));
    write(QStringLiteral("Receive Command: CG_SERVER_STOP"));
    write(QStringLiteral("Start Server"));
    EXPECT_EQ(written, (QStringList{QStringLiteral("Start Server"),
                                    QStringLiteral("Unknown command 9999 on CG channel 0 from connection 7 ignored"),
                                    QStringLiteral("(the line before repeated 999 more times)"),
                                    QStringLiteral("Receive Command: CG_SERVER_STOP"),
                                    QStringLiteral("(the line before repeated 1 more times)"),
                                    QStringLiteral("Start Server")}));
}

}  // namespace
