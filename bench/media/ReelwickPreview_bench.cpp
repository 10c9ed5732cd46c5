// The media preview: decode + convert + paint into an offscreen widget, every picture painted before
// the next is taken, for a 1080i 25 fps H.264 clip and an SD MPEG-2 clip, beside the bare libavcodec
// + libswscale decode of the same clip into BGRA.
//
// Reported per clip: frames per second achieved and the multiple of the clip's rate, CPU per frame
// (all threads of the process) for the preview and for the bare decode. Result check: every picture
// was painted, and the last painted picture carries the clip's last frame number. Goals: the 1080i
// clip previews at least 4x faster than real time, so the preview never drops frames while the
// playout runs beside it; and, for each clip, the preview's CPU per frame is at most twice the bare
// decode and convert of the same clip measured in the same round, so the player adds no more than
// the decoder itself costs. The preview's decoder lets FFmpeg choose its thread count, so the bare
// decode does too: threads cost CPU of their own.
#include "BareDecode.h"
#include "BenchVerdict.h"
#include "ClipWriter.h"
#include "Reelwick/CPaintwell.h"
#include "Reelwick/CPreviewRenderer.h"
#include "Showpipe/CMediaDecoder.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double fps = 0;
    double cpuPerFrameMs = 0;
    std::uint64_t painted = 0;
    int lastMark = -1;
};

// Decodes the clip unpaced into the renderer and paints every picture into `widget` before the
// decoder may go on.
Run Preview(const std::filesystem::path& clip, int frames, QWidget& widget, int width, int height)
{
    auto paintwell = std::make_unique<CPaintwell>();
    CPaintwell* drawing = paintwell.get();
    CPreviewRenderer renderer(std::move(paintwell));
    Run run;
    if (!renderer.Open(&widget, nullptr, nullptr, 1, 1, width, height, 0, 0x404040, 16, 9))
        return run;
    std::atomic<bool> ended{false};
    std::atomic<std::uint64_t> delivered{0};
    // The decoder waits for each paint here; the GUI loop, which paints, wakes it. Polling with short
    // sleeps instead would charge the preview with wake-ups of this harness, more of them the longer
    // a busy machine keeps the GUI thread from running.
    std::mutex paintLock;
    std::condition_variable paintDone;
    showpipe::CMediaDecoder decoder;
    showpipe::DecoderSettings settings;
    settings.pictureFormat = PictureFormat::YCbCr422;
    settings.paced = false;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    const bool opened = decoder.Open(
        clip, settings,
        [&](const showpipe::VideoSample& s) {
            MediaSampleInfo info;
            info.data = s.picture.Data();
            info.length = static_cast<std::uint32_t>(s.picture.ByteSize());
            info.kind = kSampleVideo;
            info.width = static_cast<std::uint32_t>(s.picture.Width());
            info.height = static_cast<std::uint32_t>(s.picture.Height());
            info.aspectX = static_cast<std::uint32_t>(s.aspectX);
            info.aspectY = static_cast<std::uint32_t>(s.aspectY);
            renderer.OnSample(info);
            const std::uint64_t n = ++delivered;
            // Shown on time means painted before the next picture: wait for the widget (bounded).
            std::unique_lock lock(paintLock);
            paintDone.wait_for(lock, std::chrono::seconds(5), [&] { return drawing->PaintedFrames() >= n; });
        },
        {},
        [&] {
            ended = true;
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the waiting loop
        });
    if (!opened)
        return run;
    decoder.Play();
    std::uint64_t seen = 0;
    while (!ended) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (const std::uint64_t painted = drawing->PaintedFrames(); painted != seen) {
            seen = painted;
            { std::lock_guard lock(paintLock); }  // the decoder is either before its check or waiting
            paintDone.notify_one();
        }
    }
    const double cpu1 = CpuSeconds();
    const auto t1 = Clock::now();
    decoder.Close();
    QCoreApplication::processEvents();
    run.painted = drawing->PaintedFrames();
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The widget is 16:9 and so are both clips' pictures as shown: the mark fills the top quarter.
    run.lastMark = showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(),
                                             static_cast<int>(shown.bytesPerLine()), 0, 0, shown.width(), shown.height());
    run.fps = static_cast<double>(delivered.load()) / std::chrono::duration<double>(t1 - t0).count();
    run.cpuPerFrameMs = (cpu1 - cpu0) * 1000.0 / std::max(1, frames);
    renderer.Close();
    return run;
}

constexpr int kRounds = 7;

void Judge(bench::Verdicts& verdicts, const char* name, const std::filesystem::path& clip, int frames, int width, int height,
           double goal)
{
    QWidget widget;
    widget.resize(640, 360);
    widget.show();
    std::vector<double> multiples;
    std::vector<double> cpuRatios;
    std::vector<double> previewCpus, bareCpus;
    bool checked = false;
    // A round of the SD clip lasts a fraction of a second: on a busy machine one round's ratio swings
    // with the load of that moment, so the ratio is judged over seven rounds, the two sides back to
    // back and each of them first in every other round.
    const auto bareDecode = [&clip](int& decoded) {
        const double c0 = CpuSeconds();
        decoded = bench::BareDecode(clip, 0);  // FFmpeg's thread choice, as the preview's decoder
        return (CpuSeconds() - c0) * 1000.0 / std::max(1, decoded);
    };
    for (int round = 0; round < kRounds; ++round) {
        int decoded = 0;
        double bareCpu = 0;
        const bool bareFirst = round % 2 == 1;
        if (bareFirst)
            bareCpu = bareDecode(decoded);
        const Run run = Preview(clip, frames, widget, width, height);
        if (!bareFirst)
            bareCpu = bareDecode(decoded);
        if (!checked) {
            const bool same = run.painted == static_cast<std::uint64_t>(frames) && run.lastMark == (frames - 1) % 256;
            if (!verdicts.CheckResult(same, std::string(name) + ": painted " + std::to_string(run.painted) + " of " +
                                                std::to_string(frames) + ", last picture shows " + std::to_string(run.lastMark)))
                return;
            checked = true;
        }
        multiples.push_back(run.fps / 25.0);
        if (!verdicts.CheckResult(decoded == frames, std::string(name) + ": the bare decoder found " + std::to_string(decoded)))
            return;
        previewCpus.push_back(run.cpuPerFrameMs);
        bareCpus.push_back(bareCpu);
        if (bareCpu > 0)
            cpuRatios.push_back(run.cpuPerFrameMs / bareCpu);
    }
    std::printf("%s: median %.1f frames/s (%.2fx its 25 frames/s), CPU %.2f ms a frame; bare decode+convert %.2f ms a frame (medians)\n",
                name, bench::Median(multiples) * 25.0, bench::Median(multiples), bench::Median(previewCpus), bench::Median(bareCpus));
    if (goal > 0)
        verdicts.Judge(std::string(name) + " preview, x real time", multiples, bench::Better::Higher, goal);
    verdicts.Judge(std::string(name) + " preview CPU per frame vs the bare decode and convert", cpuRatios,
                   bench::Better::Lower, 2.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    av_log_set_level(AV_LOG_ERROR);
    bench::Verdicts verdicts("ReelwickPreview_bench");
    const auto dir = std::filesystem::temp_directory_path() / ("reelwick-preview-bench-" + std::to_string(getpid()));
    try {
        std::filesystem::create_directories(dir);
        showpipe_test::ClipRecipe sd;
        sd.codec = showpipe_test::ClipCodec::Mpeg2;
        sd.width = 720;
        sd.height = 576;
        sd.sarNum = 64;  // 16:9 anamorphic
        sd.sarDen = 45;
        sd.interlaced = true;
        sd.frames = 100;
        sd.markBits = true;
        showpipe_test::WriteClip(dir / "sd.mpg", sd);
        Judge(verdicts, "SD MPEG-2", dir / "sd.mpg", sd.frames, sd.width, sd.height, 0);
        if (showpipe_test::CanEncode(showpipe_test::ClipCodec::H264)) {
            showpipe_test::ClipRecipe hd = sd;
            hd.codec = showpipe_test::ClipCodec::H264;
            hd.width = 1920;
            hd.height = 1080;
            hd.sarNum = hd.sarDen = 1;
            showpipe_test::WriteClip(dir / "hd.mp4", hd);
            Judge(verdicts, "1080i H.264", dir / "hd.mp4", hd.frames, hd.width, hd.height, 4.0);
        } else {
            std::printf("skipped 1080i H.264: this FFmpeg cannot encode it\n");
        }
    } catch (const std::exception& e) {
        std::printf("check FAILED ReelwickPreview_bench: %s\n", e.what());
        std::filesystem::remove_all(dir);
        return bench::kCheckFailed;
    }
    std::filesystem::remove_all(dir);
    return verdicts.ExitCode();
}
