// One frame of a 1920 x 1080 caption channel: GeneratePage (two fields composed, the frame written
// into a real rendered-page block, no pacing waits) beside a memcpy of the 8,294,400 frame bytes in
// the same run. The generation thread has 40 ms per frame and eight channels share the machine, so
// a frame may cost at most three copies (a naive full redraw costs about twelve).
//
// The page is built through UpdateCGLogo as the render service builds it, with the service's text
// layer: a 400 x 200 PNG station logo with alpha, a clock, a crawl band at speed 5 over a box across
// the page, a roll 400 x 600 and a static text over a box. The frames are made at 25 a second, as on
// air, so the moving text's workers keep pace. First 500 frames are checked byte for byte: the
// block must hold what a reference compositor written straight from the rule (every field from a
// clear frame, every row of its parity, every pixel) makes of the very layers the renderer had in
// each field. Then the rounds are timed, interleaved with the copies; the worst frame is reported.
// The goal is judged in CPU time of the whole process, so the crawl's and roll's own workers count
// with the page (they take about a third of its work and run beside the calling thread); of the
// calling thread only its time within GeneratePage counts (its two timed pauses a frame, one for
// the page and one for the copy, are the bench's pacing, and waking from them costs CPU of its
// own); the copy is timed on its thread's CPU clock alike. The wall time of the calling thread is reported.
#include "BenchVerdict.h"

#include "Figmora/CCGPageSever.h"
#include "Figmora/CCgFlyTextObject.h"
#include "Figmora/wr_share_memory.h"

#include <Typeplan/QtTextLayer.h>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCheckFrames = 500;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 10;
constexpr auto kFramePeriod = std::chrono::milliseconds(40);

// The rule, literally, for the reference.
std::uint32_t ReferenceBlend(std::uint32_t d, std::uint32_t s)
{
    const unsigned ad = d >> 24, as = s >> 24;
    auto ch = [](std::uint32_t v, int i) { return (v >> (8 * i)) & 0xFFu; };
    if (ad == 0)
        return s == 0 ? d : s;
    if (as >= 253)
        return s;
    std::uint32_t out = 0;
    if (ad >= 253) {
        for (int i = 0; i < 3; ++i)
            out |= (((ch(d, i) * (255 - as) + ch(s, i) * as) >> 8) & 0xFFu) << (8 * i);
        return out | (d & 0xFF000000u);
    }
    const unsigned t = (as * ad) >> 8;
    unsigned a = as + ad - t;
    if (a > 256)
        a = 256;
    if (a == 0)
        return 0;
    const unsigned k = ad - t;
    for (int i = 0; i < 3; ++i)
        out |= (((ch(d, i) * k + ch(s, i) * as) / a) & 0xFFu) << (8 * i);
    return out | (((a - 1) & 0xFFu) << 24);
}

// The bench makes the frames itself: no generation thread, no pacing inside the renderer. While
// checking, it composes every field's layers into a reference frame by the rule.
class BenchPage final : public CCGPageSever {
public:
    bool checking = false;
    std::vector<std::uint32_t> reference = std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight, 0u);

protected:
    void StartThreads() override {}
    void OnFieldLayers(int field, std::span<const figmora::CgLayer> layers) override
    {
        if (!checking)
            return;
        if (field == 0)
            std::fill(reference.begin(), reference.end(), 0u);
        for (const figmora::CgLayer& layer : layers) {
            const figmora::CRect& r = layer.rect;
            const int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
            const int columns = std::min(r.right, kWidth) - x0, rows = std::min(r.bottom, kHeight) - y0;
            if (columns < 0 || rows < 0)
                continue;
            const int sx = r.left < 0 ? -r.left : 0, sy = r.top < 0 ? -r.top : 0;
            const int first = y0 % 2 == field % 2 ? 0 : 1;
            for (int row = first; row < rows; row += 2)
                for (int c = 0; c < columns; ++c) {
                    std::uint32_t& d = reference[std::size_t(y0 + row) * kWidth + std::size_t(x0 + c)];
                    d = ReferenceBlend(d, layer.pixels[std::size_t(sy + row) * std::size_t(r.Width()) +
                                                       std::size_t(sx + c)]);
                }
        }
    }
};

// The station logo: a 400 x 200 picture with a soft edge, translucent and opaque parts.
QString WriteLogo(const QString& folder)
{
    QImage logo(400, 200, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 60, 160, 150));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 392, 192), 40, 40);
    painter.setBrush(QColor(240, 240, 250, 255));
    painter.drawEllipse(QRectF(30, 40, 120, 120));
    painter.setFont(QFont(QStringLiteral("Sans"), 40, QFont::Bold));
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(QRectF(160, 40, 230, 120), Qt::AlignCenter, QStringLiteral("AIR 1"));
    painter.end();
    const QString path = folder + QStringLiteral("/station.png");
    return logo.save(path, "PNG") ? path : QString();
}

FontAtrribute Font(int height, std::uint32_t background, int speed = 1)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -height;
    attr.font.lfWeight = 700;
    attr.font.SetFaceName(QStringLiteral("DejaVu Sans"));
    attr.textColor = 0x00F0F0F0u;
    attr.textAlpha = 255;
    attr.edgeColor = 0x00200000u;
    attr.edgeWidth = 3;
    attr.edgeAlpha = 255;
    attr.bkColor = background;  // 0xAABBGGRR
    attr.bkAlpha = int(background >> 24);
    attr.speed = speed;
    return attr;
}

double CpuMillis(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    bench::Verdicts verdicts("CaptionRender_bench");

    QTemporaryDir folder;
    const QString logoPath = folder.isValid() ? WriteLogo(folder.path()) : QString();
    if (!verdicts.CheckResult(!logoPath.isEmpty(), "the station logo was written"))
        return verdicts.ExitCode();

    BenchPage page;
    // The service's text layer: the real one.
    const auto layer = std::make_shared<typeplan::QtTextLayer>();
    page.Init(layer, kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f);
    page.SetMaxPageSize(kWidth, kHeight);
    const std::string name = "CaptionRenderBench_" + std::to_string(::getpid());
    page.SetSharebufferName(QString::fromStdString(name));
    wr_share_memory consumer;
    if (!page.CreateSharebuffer() || !consumer.Open(name, 1, CCGPageSever::kFrameBlockBytes)) {
        verdicts.CheckResult(false, "no rendered-page block");
        return verdicts.ExitCode();
    }

    // The logos as the service makes them: extras zeroed but for the time window (none here).
    const Logo_Ext_Param ext;
    QString crawlText;
    while (crawlText.size() < 600)
        crawlText += QStringLiteral("Evening news: markets close higher, rain moves east overnight, "
                                    "the harbour bridge reopens on Monday. ");
    // A roll is a column of characters: its glyphs make it 400 wide.
    const QString rollText = QStringLiteral("AIRVANE NEWS");
    const struct {
        unsigned id;
        int type;
        figmora::CPoint at;
        int flyRange;
        QString text;
        FontAtrribute attr;
    } logos[] = {
        {1, 4, {60, 40}, 0, logoPath, Font(30, 0)},
        {2, 3, {1560, 60}, 0, QStringLiteral("hh:MM:ss"), Font(48, 0)},
        {3, 1, {0, 940}, kWidth, crawlText, Font(84, 0x90401008u, 5)},
        {4, 6, {1460, 220}, 600, rollText, Font(340, 0x60201010u, 2)},
        {5, 8, {300, 820}, 0, QStringLiteral("Live from the city hall"), Font(56, 0xA0000000u)},
    };
    for (const auto& logo : logos)
        if (page.UpdateCGLogo(logo.id, logo.type, 1, 1, logo.at, logo.flyRange, logo.text, logo.attr, &ext) != 0) {
            verdicts.CheckResult(false, "logo " + std::to_string(logo.id) + " was refused");
            return verdicts.ExitCode();
        }

    const auto take = [&](std::vector<std::uint32_t>* out) {
        void* view = consumer.BeginRead();
        if (!view)
            return false;
        if (out)
            std::memcpy(out->data(), static_cast<std::uint8_t*>(view) + 16, out->size() * 4);
        consumer.EndRead(view);
        return true;
    };

    // ---- check, at 25 frames a second
    std::vector<std::uint32_t> got(page.reference.size());
    bool same = true;
    int differing = -1;
    page.checking = true;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kCheckFrames && same; ++i) {
        std::this_thread::sleep_until(next);
        next += kFramePeriod;
        page.GeneratePage();
        same = take(&got) && got == page.reference;
        if (!same)
            differing = i;
    }
    page.checking = false;
    if (!verdicts.CheckResult(same, "frame " + std::to_string(differing) + " differs from the reference"))
        return verdicts.ExitCode();
    for (const auto& logo : page.LogoList()) {
        const figmora::CRect r = logo->GetBitmapRect();
        std::printf("info CaptionRender_bench: logo %u %s %d x %d at (%d, %d)", logo->GetLogoID(),
                    logo->GetRuntimeClass()->m_lpszClassName, r.Width(), r.Height(), r.left, r.top);
        if (logo->m_pBkObj) {
            const figmora::CRect b = logo->m_pBkObj->GetBitmapRect();
            std::printf(" over a box of %d x %d at (%d, %d)", b.Width(), b.Height(), b.left, b.top);
        }
        std::printf("\n");
    }

    // ---- timing, at 25 frames a second. Each frame's copy runs half a period after it, after the
    // same pause: both find the caches as the other work on the machine left them.
    std::vector<std::uint8_t> copyFrom(page.reference.size() * 4, 1), copyTo(page.reference.size() * 4);
    // Per round: the page's CPU (the other threads, and the calling thread in GeneratePage) over the copy's CPU,
    // and the calling thread's wall time over the copy's wall time.
    const auto timeRounds = [&](int rounds, std::vector<double>& ratios, std::vector<double>& wallRatios,
                                std::vector<double>& frames) {
        for (int round = 0; round < rounds; ++round) {
            double generate = 0;
            double copy = 0;
            double copyCpu = 0;
            double generateCpu = 0;
            const double processStart = CpuMillis(CLOCK_PROCESS_CPUTIME_ID);
            const double threadStart = CpuMillis(CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < kFramesPerRound; ++i) {
                std::this_thread::sleep_until(next);
                auto start = std::chrono::steady_clock::now();
                const double generateCpuStart = CpuMillis(CLOCK_THREAD_CPUTIME_ID);
                page.GeneratePage();
                generateCpu += CpuMillis(CLOCK_THREAD_CPUTIME_ID) - generateCpuStart;
                const double ms = Millis(std::chrono::steady_clock::now() - start);
                generate += ms;
                frames.push_back(ms);
                take(nullptr);
                std::this_thread::sleep_until(next + kFramePeriod / 2);
                next += kFramePeriod;
                const double copyCpuStart = CpuMillis(CLOCK_THREAD_CPUTIME_ID);
                start = std::chrono::steady_clock::now();
                std::memcpy(copyTo.data(), copyFrom.data(), copyTo.size());
                copy += Millis(std::chrono::steady_clock::now() - start);
                copyCpu += CpuMillis(CLOCK_THREAD_CPUTIME_ID) - copyCpuStart;
                copyFrom[std::size_t(i)] = copyTo[std::size_t(i) + 1];  // keeps the copy from being elided
            }
            // The other threads' CPU (the moving text's workers) and the calling thread's within
            // GeneratePage; the calling thread's pauses, the block read and the copies are the
            // bench's own.
            const double threadCpu = CpuMillis(CLOCK_THREAD_CPUTIME_ID) - threadStart;
            const double pageCpu = CpuMillis(CLOCK_PROCESS_CPUTIME_ID) - processStart - threadCpu + generateCpu;
            if (copyCpu > 0)
                ratios.push_back(pageCpu / copyCpu);
            wallRatios.push_back(generate / copy);
        }
    };
    std::vector<double> ratios;
    std::vector<double> wallRatios;
    std::vector<double> frames;
    // The calling thread stands for the channel's generation thread, which runs SCHED_FIFO 8 where
    // the process may: so does it here (after the moving text's workers were started, which keep
    // normal scheduling as on air), else a frame's wall time counts every preemption by the
    // machine's other work. Refused: normal scheduling, said once.
    {
        sched_param param{};
        param.sched_priority = 8;
        const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        std::printf("info CaptionRender_bench: calling thread %s\n",
                    rc == 0 ? "SCHED_FIFO 8, as the generation thread" : "normal scheduling (SCHED_FIFO refused)");
    }
    timeRounds(kRounds, ratios, wallRatios, frames);
    verdicts.Judge("GeneratePage with its workers vs memcpy of a 1920 x 1080 frame, CPU time", ratios,
                   bench::Better::Lower, 3.0);
    verdicts.Report("GeneratePage on the calling thread vs memcpy, wall time", wallRatios);
    std::sort(frames.begin(), frames.end());
    std::printf("info CaptionRender_bench: frame median %.2f ms, worst %.2f ms (budget 40 ms)\n",
                frames[frames.size() / 2], frames.back());
    // For comparison, the same page redrawn in full every field.
    page.SetChangedRegionComposition(false);
    std::vector<double> fullRatios;
    std::vector<double> fullWallRatios;
    std::vector<double> fullFrames;
    timeRounds(5, fullRatios, fullWallRatios, fullFrames);
    std::sort(fullRatios.begin(), fullRatios.end());
    std::sort(fullFrames.begin(), fullFrames.end());
    std::printf("info CaptionRender_bench: full redraw of every field: CPU ratio median %.3f, frame median %.2f ms\n",
                fullRatios[fullRatios.size() / 2], fullFrames[fullFrames.size() / 2]);
    std::int64_t missed = 0;
    for (const auto& logo : page.LogoList())
        if (const auto* fly = dynamic_cast<const CCgFlyTextObject*>(logo.get()))
            missed += fly->GetMissedFields();
    std::printf("info CaptionRender_bench: moving-text fields served by the last strip: %lld\n", (long long)missed);
    return verdicts.ExitCode();
}
