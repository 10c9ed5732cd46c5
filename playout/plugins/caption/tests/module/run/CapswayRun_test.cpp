// The smoke test of the caption plug-in: the whole playout program run in-process (RunAirvane) on a
// copy of the run folder with the caption plug-in, the render service program beside it, free
// GlyphhostPort1/2, a GlyphhostNamePrefix and the demo's caption settings, on the software card's
// stepped clock. The plug-in starts the service as a real child. The test steps frame by frame, each
// time waiting for the caption latch, and reads what the card blends over the program: the station
// logo at its place, the clock's text in its box, and the crawl moving by the same distance on every
// frame. At the end the program closes, the service is stopped by the pid in its lock file, and no
// shared-memory name with the prefix is left.
#include "AirvaneRunFolder.h"

#include "Airvane/AirvaneMain.h"
#include "Airvane/CMainFrame.h"
#include "Vexmira/VexmiraTest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace airvane_test;

namespace {

template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool ProcessGone(long long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
}

struct Frame {
    int width = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t At(int x, int y, int channel) const
    {
        return pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(channel)];
    }
    int OpaqueIn(int x0, int y0, int w, int h) const
    {
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += At(x, y, 3) > 128 ? 1 : 0;
        return count;
    }
};

Frame Caption(void* channel)
{
    Frame frame;
    NV_CAPTION_STATE state{};
    frame.pixels.assign(std::size_t(1920) * 1080 * 4, 0);
    VexmiraTest_GetCaptionFrame(channel, frame.pixels.data(), std::uint32_t(frame.pixels.size()), &state);
    frame.width = int(state.nWidth);
    return frame;
}

std::uint64_t Latched(void* channel)
{
    NV_CAPTION_STATE state{};
    VexmiraTest_GetCaptionFrame(channel, nullptr, 0, &state);
    return state.nLatchedFrames;
}

int LeftShift(const Frame& a, const Frame& b, int y0, int h, int maxShift)
{
    int best = -1;
    long long bestCost = -1;
    for (int s = 0; s <= maxShift; ++s) {
        long long cost = 0;
        for (int y = y0; y < y0 + h; y += 2)
            for (int x = 0; x + maxShift < a.width; ++x)
                cost += std::abs(int(a.At(x + s, y, 1)) - int(b.At(x, y, 1)));
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = s;
        }
    }
    return best;
}

TEST(CapswayRun, TheDemosCaptionsGoOnAirOverTheProgramFrameByFrame)
{
    VexmiraTest_Reset();
    ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), 0);
    RunFolder folder(3);
    ASSERT_EQ(VexmiraTest_LoadInventory(folder.Path("Vexmira.ini").toLocal8Bit().constData()), 0);
    ASSERT_TRUE(QDir().mkpath(folder.Path("Glyphos")));
    ASSERT_TRUE(QFile::copy(kRunDir + QStringLiteral("/plugin/Capsway.so"), folder.Path("plugin/Capsway.so")));
    ASSERT_TRUE(QFile::copy(kRunDir + QStringLiteral("/Glyphos/Glyphhost"), folder.Path("Glyphos/Glyphhost")));
    QFile::setPermissions(folder.Path("Glyphos/Glyphhost"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("LD_LIBRARY_PATH", AIRVANE_RUN_DIR, 1);  // the service's libraries stay in the build
    const QString prefix = QStringLiteral("CapswayRun%1_").arg(::getpid());
    {
        QFile file(folder.Path("Airvane.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray cfg = file.readAll();
        file.close();
        cfg.replace("</Airvane>", QStringLiteral("<GlyphhostPort1 value=\"%1\"/><GlyphhostPort2 value=\"%2\"/>"
                                                 "<GlyphhostNamePrefix value=\"%3\"/></Airvane>")
                                      .arg(FreePort())
                                      .arg(FreePort())
                                      .arg(prefix)
                                      .toUtf8());
        folder.Write("Airvane.cfg", cfg);
    }
    QProcess writer;
    writer.start(QStringLiteral(CAPSWAY_DEMO_WRITER), {folder.Path("")});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    AirvaneRunOptions options = folder.Options();
    std::jthread stepper;
    std::atomic<bool> allThree{false};
    std::atomic<bool> hiddenClear{false};
    std::vector<int> shifts;
    bool loaded = false;
    options.onReady = [&](CMainFrame& frame) {
        loaded = frame.GetPlugFromName(QStringLiteral("Capsway.dll")) != nullptr;
        if (auto* view = frame.findChild<QWidget*>(QStringLiteral("CCapswayView")))
            std::printf("caption plug-in Load: %.0f ms, of which the cold service's start %.0f ms\n",
                        view->property("capswayLoadMs").toDouble(), view->property("capswayServiceStartMs").toDouble());
        void* channel = frame.m_hProgramChannel;
        CMainFrame* target = &frame;
        stepper = std::jthread([&, channel, target] {
            const auto step = [&] {
                const std::uint64_t latched = Latched(channel);
                return VexmiraTest_AdvanceFrames(channel, 1) == NV_OK &&
                       Eventually([&] { return Latched(channel) > latched; }, 10s);
            };
            Frame frame1;
            for (int i = 0; i < 300 && !allThree; ++i) {
                if (!step())
                    break;
                frame1 = Caption(channel);
                allThree = frame1.width == 1920 && frame1.OpaqueIn(60, 50, 240, 96) > 10000 &&
                           frame1.OpaqueIn(1560, 60, 300, 60) > 50 && frame1.OpaqueIn(0, 960, 1920, 60) > 1000;
            }
            if (allThree) {
                hiddenClear = frame1.OpaqueIn(0, 400, 1920, 300) == 0;
                const auto textLeftEdge = [](const Frame& f) {
                    for (int x = 0; x < f.width; ++x)
                        for (int y = 960; y < 1020; ++y)
                            if (f.At(x, y, 1) > 200 && f.At(x, y, 3) > 200)
                                return x;
                    return f.width;
                };
                for (int i = 0; i < 400 && textLeftEdge(frame1) > 1800; ++i)
                    if (step())
                        frame1 = Caption(channel);
                Frame previous = frame1;
                for (int i = 0; i < 10 && step(); ++i) {
                    Frame next = Caption(channel);
                    shifts.push_back(LeftShift(previous, next, 965, 40, 40));
                    previous = std::move(next);
                }
            }
            QMetaObject::invokeMethod(target, [target] { target->CloseOnSignal(); }, Qt::QueuedConnection);
        });
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    stepper = std::jthread();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(allThree) << "logo, clock and crawl on the caption buffer";
    EXPECT_TRUE(hiddenClear) << "the other layers are hidden";
    ASSERT_EQ(shifts.size(), 10u);
    EXPECT_GT(shifts.front(), 0) << "the crawl moves";
    for (int s : shifts)
        EXPECT_EQ(s, shifts.front()) << "a frame repeated or skipped";

    // The service outlives the program, as on air; the test stops it.
    QFile lock(folder.Path("Glyphos/Glyphhost.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << "the plug-in started the service";
    const long long pid = lock.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); }, 20s));
    EXPECT_TRUE(Eventually(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
                if (entry.path().filename().string().find(prefix.toStdString()) != std::string::npos)
                    return false;
            return true;
        },
        10s));
    VexmiraTest_Reset();
}

}  // namespace
