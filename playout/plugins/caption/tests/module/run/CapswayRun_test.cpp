// The smoke test of the caption plug-in: the whole playout program run in-process (RunAirvane) on a
// copy of the run folder with the caption plug-in, the render service program beside it, free
// GlyphhostPort1/2, a GlyphhostNamePrefix and the demo's caption settings, on the software card's
// stepped clock. The plug-in starts the service as a real child. The test steps frame by frame, each
// time waiting for the caption latch, and reads both what the card blends over the program (the
// caption buffer) and the program output itself through the program sink: the station logo at its
// place (the logo's solid parts exactly the logo's colour), the clock's text in its box, the hidden
// layers' area untouched, and the crawl moving by the same distance on every frame (none repeated
// or skipped). At the end the program closes, the service is stopped by the pid in its lock file,
// and no shared-memory name with the prefix is left.
#include "AirvaneRunFolder.h"

#include "Airvane/AirvaneMain.h"
#include "Airvane/CMainFrame.h"
#include "GlyphhostTesting/GlyphhostProcess.h"
#include "Vexmira/VexmiraTest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <csignal>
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

// What the program output delivers, frame by frame: the latest picture and how many came.
struct ProgramTap {
    std::mutex mutex;
    Frame last;
    std::uint64_t count = 0;
    static void OnFrame(const NV_VIDEO_FRAME* frame, void* user)
    {
        auto* tap = static_cast<ProgramTap*>(user);
        Frame copy;
        copy.width = int(frame->nWidth);
        copy.pixels.resize(std::size_t(frame->nWidth) * frame->nHeight * 4);
        for (std::uint32_t y = 0; y < frame->nHeight; ++y)
            std::memcpy(copy.pixels.data() + std::size_t(y) * frame->nWidth * 4,
                        frame->pData + std::size_t(y) * frame->nStride, std::size_t(frame->nWidth) * 4);
        std::lock_guard lock(tap->mutex);
        tap->last = std::move(copy);
        ++tap->count;
    }
    std::uint64_t Count()
    {
        std::lock_guard lock(mutex);
        return count;
    }
    Frame Last()
    {
        std::lock_guard lock(mutex);
        return last;
    }
};

// The demo's station logo as the writer left it: an uncompressed 32-bit TGA, BGRA.
Frame ReadTga(const QString& path)
{
    Frame logo;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return logo;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 18 || bytes[2] != 2 || std::uint8_t(bytes[16]) != 32)
        return logo;
    const int w = std::uint8_t(bytes[12]) | (std::uint8_t(bytes[13]) << 8);
    const int h = std::uint8_t(bytes[14]) | (std::uint8_t(bytes[15]) << 8);
    const bool topDown = (std::uint8_t(bytes[17]) & 0x20) != 0;
    if (bytes.size() < 18 + w * h * 4)
        return logo;
    logo.width = w;
    logo.pixels.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(logo.pixels.data() + std::size_t(y) * w * 4,
                    bytes.constData() + 18 + std::size_t(topDown ? y : h - 1 - y) * w * 4, std::size_t(w) * 4);
    return logo;
}

// Checks the logo in a program frame against the TGA at (x0, y0): every pixel inside the logo's
// opaque parts (its 3 x 3 neighbourhood opaque and of one colour, so the renderer's smoothing of
// edges does not touch it) must be exactly the logo's colour, whatever the picture under it.
// Returns {pixels checked, pixels that differ}.
std::pair<int, int> LogoMismatches(const Frame& out, const Frame& logo, int x0, int y0)
{
    int checked = 0;
    int bad = 0;
    const int h = int(logo.pixels.size() / 4 / std::size_t(logo.width));
    const auto same = [&](int x, int y, int nx, int ny) {
        for (int c = 0; c < 4; ++c)
            if (logo.At(x, y, c) != logo.At(nx, ny, c))
                return false;
        return true;
    };
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < logo.width; ++x) {
            if (logo.At(x, y, 3) != 255)
                continue;
            bool interior = true;
            for (int dy = -1; dy <= 1 && interior; ++dy)
                for (int dx = -1; dx <= 1 && interior; ++dx)
                    interior = same(x, y, x + dx, y + dy);
            if (!interior)
                continue;
            ++checked;
            for (int c = 0; c < 3; ++c)
                if (out.At(x0 + x, y0 + y, c) != logo.At(x, y, c)) {
                    ++bad;
                    break;
                }
        }
    return {checked, bad};
}

int DifferentIn(const Frame& a, const Frame& b, int x0, int y0, int w, int h)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                if (a.At(x, y, c) != b.At(x, y, c)) {
                    ++count;
                    break;
                }
    return count;
}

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
    ASSERT_TRUE(QFile::copy(kRunDir + QStringLiteral("/plugin/Capsway.so"), folder.Path("plugin/Capsway.so")));
    ASSERT_TRUE(glyphhost_testing::InstallServiceProgram(folder.Path("")));
    const QString prefix = QStringLiteral("CapswayRun%1_").arg(::getpid());
    {
        QFile file(folder.Path("Airvane.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray cfg = file.readAll();
        file.close();
        folder.Write("Airvane.cfg", glyphhost_testing::WithServiceSettings(cfg, FreePort(), FreePort(), prefix));
    }
    QProcess writer;
    writer.start(QStringLiteral(CAPSWAY_DEMO_WRITER), {folder.Path("")});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    const Frame logo = ReadTga(folder.Path("Playout/CG/StationLogo.tga"));
    ASSERT_EQ(logo.width, 240) << "the demo writer painted the station logo";

    AirvaneRunOptions options = folder.Options();
    std::jthread stepper;
    std::atomic<bool> allThree{false};
    std::atomic<bool> hiddenClear{false};
    std::vector<int> shifts;
    // The program output: the frame before any caption, and what each stepped frame showed.
    ProgramTap tap;
    NV_FRAME_SINK sink{&ProgramTap::OnFrame, &tap};
    bool referenceClean = false;
    int outputWidth = 0;
    std::vector<std::pair<int, int>> logoMismatches;
    int clockPixels = -1;
    int hiddenChanged = -1;
    std::vector<int> outputShifts;
    std::uint64_t pagesOverSteps = 0;
    bool loaded = false;
    options.onReady = [&](CMainFrame& frame) {
        loaded = frame.GetPlugFromName(QStringLiteral("Capsway.dll")) != nullptr;
        if (auto* view = frame.findChild<QWidget*>(QStringLiteral("CCapswayView")))
            std::printf("caption plug-in Load: %.0f ms, of which the cold service's start %.0f ms\n",
                        view->property("capswayLoadMs").toDouble(), view->property("capswayServiceStartMs").toDouble());
        void* channel = frame.m_hProgramChannel;
        CMainFrame* target = &frame;
        VexmiraTest_SetProgramSink(channel, &sink, nullptr);
        stepper = std::jthread([&, channel, target] {
            // One tick: the program frame goes out (with the caption latched before it) and the
            // service latches the next caption.
            const auto step = [&] {
                const std::uint64_t latched = Latched(channel);
                const std::uint64_t delivered = tap.Count();
                return VexmiraTest_AdvanceFrames(channel, 1) == NV_OK &&
                       Eventually([&] { return Latched(channel) > latched && tap.Count() > delivered; }, 10s);
            };
            // Nothing is on air here; the output is enabled as the first deck command enables it,
            // so the picture under the captions is the card's plain background.
            Norvale_PLAY_EnableVideoPlayback(1, channel);
            Frame frame1;
            for (int i = 0; i < 300 && !allThree; ++i) {
                if (!step())
                    break;
                frame1 = Caption(channel);
                allThree = frame1.width == 1920 && frame1.OpaqueIn(60, 50, 240, 96) > 10000 &&
                           frame1.OpaqueIn(1560, 60, 300, 60) > 50 && frame1.OpaqueIn(0, 960, 1920, 60) > 1000;
            }
            if (allThree && step()) {
                // This tick's program frame carries the caption just checked.
                const Frame out = tap.Last();
                outputWidth = out.width;
                // The picture without captions: where the caption is clear the output must be the
                // background alone, one colour (taken at the top-left corner, which no layer covers).
                Frame reference = out;
                int underPixels = 0;
                for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
                    for (int c = 0; c < 4; ++c)
                        reference.pixels[i + std::size_t(c)] = out.pixels[std::size_t(c)];
                    if (frame1.pixels[i + 3] == 0 && std::memcmp(&out.pixels[i], &out.pixels[0], 3) != 0)
                        ++underPixels;
                }
                referenceClean = out.width == 1920 && underPixels == 0;
                hiddenClear = frame1.OpaqueIn(0, 400, 1920, 300) == 0;
                logoMismatches.push_back(LogoMismatches(out, logo, 60, 50));
                clockPixels = DifferentIn(out, reference, 1560, 60, 300, 60);
                hiddenChanged = DifferentIn(out, reference, 0, 400, 1920, 300);
                frame1 = Caption(channel);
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
                Frame previousOut;
                // Counted across the test's own work between steps, when a pump not paced by the
                // card would go on taking pages.
                const std::uint64_t latchedBefore = Latched(channel);
                for (int i = 0; i < 11 && step(); ++i) {
                    Frame next = Caption(channel);
                    Frame nextOut = tap.Last();
                    logoMismatches.push_back(LogoMismatches(nextOut, logo, 60, 50));
                    if (i > 0) {
                        shifts.push_back(LeftShift(previous, next, 965, 40, 40));
                        outputShifts.push_back(LeftShift(previousOut, nextOut, 965, 40, 40));
                    }
                    previous = std::move(next);
                    previousOut = std::move(nextOut);
                }
                pagesOverSteps = Latched(channel) - latchedBefore;
            }
            VexmiraTest_SetProgramSink(channel, nullptr, nullptr);
            QMetaObject::invokeMethod(target, [target] { target->CloseOnSignal(); }, Qt::QueuedConnection);
        });
    };
    EXPECT_EQ(RunAirvane(0, nullptr, options), 0);
    stepper = std::jthread();
    // The service outlives the program, as on air; the test stops it before any check can end the
    // test early, so that a failing run leaves no service behind.
    const long long serviceProcess = glyphhost_testing::ServicePid(folder.Path(""));
    if (serviceProcess > 0)
        ::kill(pid_t(serviceProcess), SIGTERM);
    const bool serviceGone =
        serviceProcess > 0 && Eventually([&] { return glyphhost_testing::ProcessGone(serviceProcess); }, 20s);
    const bool sharedMemoryGone =
        Eventually([&] { return glyphhost_testing::SharedNamesWith(prefix.toStdString()).empty(); }, 10s);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(referenceClean) << "where the caption is clear, the program output is the plain background";
    EXPECT_EQ(outputWidth, 1920) << "the program output came through the sink";
    EXPECT_TRUE(allThree) << "logo, clock and crawl on the caption buffer";
    EXPECT_TRUE(hiddenClear) << "the other layers are hidden";
    ASSERT_EQ(shifts.size(), 10u);
    EXPECT_EQ(pagesOverSteps, 11u) << "one page per card frame";
    EXPECT_GT(shifts.front(), 0) << "the crawl moves";
    for (int s : shifts)
        EXPECT_EQ(s, shifts.front()) << "a frame repeated or skipped";

    // The program output itself.
    ASSERT_EQ(logoMismatches.size(), 12u);
    for (const auto& [checked, bad] : logoMismatches) {
        EXPECT_GT(checked, 200) << "the logo's solid parts were checked";
        EXPECT_EQ(bad, 0) << "the station logo's solid pixels in the program output are not the logo's colour";
    }
    EXPECT_GT(clockPixels, 50) << "the clock's text in its box in the program output";
    EXPECT_EQ(hiddenChanged, 0) << "the hidden layers' area of the program output is the picture alone";
    ASSERT_EQ(outputShifts.size(), 10u);
    for (int s : outputShifts)
        EXPECT_EQ(s, shifts.front()) << "the crawl in the program output repeated or skipped a frame";

    EXPECT_GT(serviceProcess, 0) << "the plug-in started the service";
    EXPECT_TRUE(serviceGone) << "the service ended when told to";
    EXPECT_TRUE(sharedMemoryGone) << "no shared-memory name with the test's prefix is left";
    VexmiraTest_Reset();
}

}  // namespace
