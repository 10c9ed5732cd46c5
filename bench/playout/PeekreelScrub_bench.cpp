// The media preview's scrubbing on the real decoder graph: 50 drags of the play handle over a 1080i
// H.264 clip of 12-frame GOPs, offscreen. Each drag moves the handle in a few steps (the view asks
// for coalesced seeks while it moves) and is let go at a target; the time from the release until the
// view's picture shows the target frame (read from its mark) is measured. Goal: every release shows
// its picture within 200 ms; median and p95 reported. Result check: every target was reached.
#include "BenchVerdict.h"
#include "ClipWriter.h"
#include "Peekreel/CPeekreelView.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Scrubline/CMyMediaSlider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kFrames = 250;
constexpr int kDrags = 50;

int ShownMark(QWidget* video)
{
    const QImage shown = video->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QSize fit(16, 9);
    fit.scale(shown.size(), Qt::KeepAspectRatio);
    const QRect picture(QPoint((shown.width() - fit.width()) / 2, (shown.height() - fit.height()) / 2), fit);
    return showpipe_test::MarkedBits(shown.constBits(), shown.width(), shown.height(), static_cast<int>(shown.bytesPerLine()),
                                     picture.x(), picture.y(), picture.width(), picture.height());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    av_log_set_level(AV_LOG_ERROR);
    bench::Verdicts verdicts("PeekreelScrub_bench");
    QTemporaryDir dir;
    const std::filesystem::path clip = std::filesystem::path(dir.path().toStdString()) / "scrub.mp4";
    if (!showpipe_test::CanEncode(showpipe_test::ClipCodec::H264)) {
        std::printf("skipped: this FFmpeg cannot encode H.264\n");
        return 0;
    }
    showpipe_test::ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::H264;  // 12-frame GOPs
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.sarNum = recipe.sarDen = 1;
    recipe.interlaced = true;
    recipe.frames = kFrames;
    recipe.markBits = true;
    showpipe_test::WriteClip(clip, recipe);

    auto host = std::make_unique<CDCBaseOutFrame>(dir.path());
    auto view = std::make_unique<CPeekreelView>();
    view->Attach(host.get(), nullptr);
    view->resize(690, 414);  // the picture 640 x 360
    view->OnInitialUpdate();
    view->show();
    QCoreApplication::processEvents();
    PreviewClipInfo info;
    info.mediaPath = QString::fromStdString(clip.string());
    view->OpenClip(info);
    auto* slider = view->findChild<CMyMediaSlider*>();
    QWidget* video = view->findChild<QWidget*>(QStringLiteral("3008"));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    std::vector<double> latencies;
    int reached = 0;
    unsigned from = 0;
    for (int drag = 0; drag < kDrags; ++drag) {
        const auto target = static_cast<unsigned>(pick(random));
        // The handle moves in five steps about 16 ms apart, as a hand drags it.
        for (int step = 1; step <= 5; ++step) {
            slider->SetPlayPos(from + (static_cast<int>(target) - static_cast<int>(from)) * step / 5);
            emit slider->scrubSeek(CMyMediaSlider::kPlayHandle);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        }
        QElapsedTimer since;
        since.start();
        emit slider->scrubDrag();
        bool shown = false;
        while (since.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (ShownMark(video) == static_cast<int>(target % 256)) {
                shown = true;
                break;
            }
            QThread::msleep(2);
        }
        if (!shown && std::getenv("PEEKREEL_BENCH_DEBUG") != nullptr) {
            video->grab().save(QStringLiteral("/tmp/peekreel-scrub-%1.png").arg(drag));
            std::printf("drag %d: target %u, shown %d, position %u\n", drag, target, ShownMark(video),
                        view->PlayPosition());
        }
        latencies.push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        reached += shown ? 1 : 0;
        from = target;
    }
    view->Close();
    view.reset();
    host.reset();
    verdicts.CheckResult(reached == kDrags, "every release showed its target picture (" + std::to_string(reached) + " of " +
                                                std::to_string(kDrags) + ")");
    std::string slow;
    for (std::size_t i = 0; i < latencies.size(); ++i)
        if (latencies[i] > 200.0)
            slow += " #" + std::to_string(i) + " " + std::to_string(static_cast<int>(latencies[i])) + " ms";
    std::printf("report PeekreelScrub_bench release to picture: median %.1f ms, p95 %.1f ms, max %.1f ms over %d drags;"
                " over 200 ms:%s\n",
                bench::Median(latencies), bench::Percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()), kDrags, slow.empty() ? " none" : slow.c_str());
    verdicts.JudgeValue("slowest release to its picture (ms)", *std::max_element(latencies.begin(), latencies.end()),
                        bench::Better::Lower, 200.0);
    return verdicts.ExitCode();
}
