// The plug-in on air: the real plugin/Capsway.so loaded by a host frame whose card channel runs on
// the software card's stepped clock, with the demo's caption settings (written by the demo writer),
// free service ports and a name prefix of its own. The plug-in starts the real render service as a
// child; the test steps the card frame by frame, each time waiting for the caption latch, and reads
// the caption buffer: the station logo at its place, the clock's text in its box, and the crawl
// moving by the same distance on every frame, none repeated or skipped.
#include "Corestead/card/CardRecords.h"
#include "Corestead/frame/CDCBaseInFrame.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "GlyphhostTesting/GlyphhostProcess.h"
#include "Vexmira/VexmiraTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr unsigned kPlayoutVideo = 3;
constexpr unsigned kPlayoutAudio = 2;
const QString kRunDir = QStringLiteral(AIRVANE_RUN_DIR);

quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t Alpha(int x, int y) const { return pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3]; }
    // The green channel: the crawl's white text against its blue band.
    std::uint8_t Green(int x, int y) const { return pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 1]; }
    int OpaqueIn(int x0, int y0, int w, int h) const
    {
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += Alpha(x, y) > 128 ? 1 : 0;
        return count;
    }
};

// How far the band [y0, y0 + h) moved left from a to b: the shift that matches best.
int LeftShift(const Frame& a, const Frame& b, int y0, int h, int maxShift)
{
    int best = -1;
    long long bestCost = -1;
    for (int s = 0; s <= maxShift; ++s) {
        long long cost = 0;
        for (int y = y0; y < y0 + h; y += 2)
            for (int x = 0; x + maxShift < a.width; ++x)
                cost += std::abs(int(a.Green(x + s, y)) - int(b.Green(x, y)));
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = s;
        }
    }
    return best;
}

class CapswayOnAir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir dir(m_dir.path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("plugin")));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(CAPSWAY_PLUGIN_FILE), dir.filePath(QStringLiteral("plugin/Capsway.so"))));
        ASSERT_TRUE(glyphhost_testing::InstallServiceProgram(m_dir.path()));
        QFile source(kRunDir + QStringLiteral("/Airvane.cfg"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        m_prefix = QStringLiteral("CapswayOnAir%1_").arg(::getpid());
        const QByteArray cfg = glyphhost_testing::WithServiceSettings(source.readAll(), FreePort(), FreePort(), m_prefix);
        QFile target(dir.filePath(QStringLiteral("Airvane.cfg")));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(cfg);
        target.close();
        // The demo's captions, by the demo writer.
        QProcess writer;
        writer.start(QStringLiteral(CAPSWAY_DEMO_WRITER), {m_dir.path()});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    }

    void TearDown() override
    {
        if (const long long pid = glyphhost_testing::ServicePid(m_dir.path()); pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            EXPECT_TRUE(Eventually([&] { return glyphhost_testing::ProcessGone(pid); }, 20s));
        }
        EXPECT_TRUE(Eventually([&] { return glyphhost_testing::SharedNamesWith(m_prefix.toStdString()).empty(); }, 10s))
            << "a shared-memory name of the service was left";
        VexmiraTest_Reset();
    }

    Frame Caption(void* channel)
    {
        Frame frame;
        NV_CAPTION_STATE state{};
        frame.pixels.assign(std::size_t(1920) * 1080 * 4, 0);
        VexmiraTest_GetCaptionFrame(channel, frame.pixels.data(), std::uint32_t(frame.pixels.size()), &state);
        frame.width = int(state.nWidth);
        frame.height = int(state.nHeight);
        return frame;
    }
    std::uint64_t Latched(void* channel)
    {
        NV_CAPTION_STATE state{};
        VexmiraTest_GetCaptionFrame(channel, nullptr, 0, &state);
        return state.nLatchedFrames;
    }
    // One card frame, then the page the pump hands over for the next.
    bool Step(void* channel)
    {
        const std::uint64_t latched = Latched(channel);
        if (VexmiraTest_AdvanceFrames(channel, 1) != NV_OK)
            return false;
        return Eventually([&] { return Latched(channel) > latched; }, 10s);
    }

    QTemporaryDir m_dir;
    QString m_prefix;
};

TEST_F(CapswayOnAir, TheDemosLogoClockAndCrawlGoOutFrameByFrame)
{
    CDCBaseOutFrame host(m_dir.path());
    ASSERT_TRUE(host.m_cfgDocument.Load(m_dir.filePath(QStringLiteral("Airvane.cfg"))));
    host.m_nRunMode = 3;
    host.m_strCgDir = m_dir.filePath(QStringLiteral("Playout/CG"));
    CNVCard& card = host.m_card;
    ASSERT_EQ(card.GetTotalCardInfo(), 0);
    unsigned mode = 0;
    ASSERT_EQ(card.GetVideoMode(&mode, 0, kPlayoutVideo), 0);
    host.m_nVideoMode = int(mode);
    void* channel = nullptr;
    ASSERT_EQ(card.OpenProgramChannel(playout::MakeProgramInfo(mode, 0, kPlayoutVideo, kPlayoutAudio), channel), 0);
    host.m_hProgramChannel = channel;

    CDCBaseInFrame* plugin = host.LoadPlugIn(QStringLiteral("Capsway.dll"), 500, QStringLiteral("Capsway"));
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("Glyphos/Glyphhost.lock")))) << "the plug-in started the service";

    // Until the three layers are on the page (the renderer starts with the first of them).
    Frame frame;
    bool allThree = false;
    for (int i = 0; i < 200 && !allThree; ++i) {
        ASSERT_TRUE(Step(channel)) << "frame " << i;
        frame = Caption(channel);
        allThree = frame.width == 1920 && frame.OpaqueIn(60, 50, 240, 96) > 10000 && frame.OpaqueIn(1560, 60, 300, 60) > 50 &&
                   frame.OpaqueIn(0, 960, 1920, 60) > 1000;
    }
    ASSERT_TRUE(allThree) << "logo, clock and crawl on the caption buffer";
    EXPECT_EQ(frame.OpaqueIn(0, 400, 1920, 300), 0) << "the other layers are hidden";

    // The crawl comes in from the right edge: once its text is in, it moves by one frame's distance
    // on every frame.
    const auto textLeftEdge = [](const Frame& f) {
        for (int x = 0; x < f.width; ++x)
            for (int y = 960; y < 1020; ++y)
                if (f.Green(x, y) > 200 && f.Alpha(x, y) > 200)
                    return x;
        return f.width;
    };
    for (int i = 0; i < 400 && textLeftEdge(frame) > frame.width - 120; ++i) {
        ASSERT_TRUE(Step(channel));
        frame = Caption(channel);
    }
    ASSERT_LE(textLeftEdge(frame), frame.width - 120) << "the crawl's text came in";
    std::vector<int> shifts;
    Frame previous = frame;
    // Counted across the test's own work between steps, when a pump not paced by the card would
    // go on taking pages.
    const std::uint64_t latchedBefore = Latched(channel);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(Step(channel));
        Frame next = Caption(channel);
        shifts.push_back(LeftShift(previous, next, 965, 40, 40));
        previous = std::move(next);
    }
    std::string seen;
    for (int s : shifts)
        seen += std::to_string(s) + " ";
    EXPECT_EQ(Latched(channel) - latchedBefore, 12u) << "one page per card frame";
    ASSERT_GT(shifts.front(), 0) << "the crawl moves: " << seen;
    for (int s : shifts)
        EXPECT_EQ(s, shifts.front()) << "a frame repeated or skipped: " << seen;

    host.UnLoad();
    card.CloseProgramChannel(channel);
}

}  // namespace
