// Logo updates in place on a page on air: how long the command thread holds the page lock, which
// the render service's generation thread needs to compose each frame. A 1920 x 1080 page carries a
// full-page filled rectangle, a static text over its box and a clock; each round updates all three in
// place (new colour, text and format) while a watcher thread tries the page lock over and over and
// notes the longest stretch it found it taken (from the last time it found it free). Goal: that
// stretch is at most 0.1 of the round's update time (median over 40 rounds) with the updates
// prepared off the lock (the renderer's way); the same rounds with the updates run on the logos
// under the lock are reported beside them as the baseline, in the same run.
#include "BenchVerdict.h"

#include "Figmora/CCGPageSever.h"

#include <Typeplan/QtTextLayer.h>

#include <log4cplus/initializer.h>

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 40;

class BenchPage final : public CCGPageSever {
public:
    void StartThreads() override {}  // no generation thread: only the updates take the page lock
};

FontAtrribute Attributes(std::uint32_t colour)
{
    FontAtrribute attr;
    attr.SetDefault();
    attr.font.lfHeight = -48;
    attr.bkColor = colour;
    attr.edgeColor = kWidth;  // the filled rectangle's width
    attr.edgeAlpha = kHeight;  // and height
    return attr;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Rounds {
    std::vector<double> ratios;   // that stretch / update time, per round
    std::vector<double> updates;  // update time per round, ms
    std::vector<double> waits;    // longest stretch the page lock was found taken per round, ms
    bool updated = true;
};

// kRounds rounds of three updates in place, the page lock watched meanwhile.
Rounds Run(bool offLock)
{
    BenchPage page;
    page.Init(std::make_shared<typeplan::QtTextLayer>(), kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr,
              1.0f);
    page.SetMaxPageSize(kWidth, kHeight);
    page.SetFrameWriteRetries(0, 0ms);
    page.SetUpdatesOffLock(offLock);
    Logo_Ext_Param ext;
    Rounds out;
    const auto update = [&](unsigned op, int round) {
        const std::uint32_t colour = 0x80000000u | std::uint32_t(round * 0x010203);
        out.updated = out.updated &&
                      page.UpdateCGLogo(1, 10, op, 1, {0, 0}, 0, QString(), Attributes(colour), nullptr) == 0 &&
                      page.UpdateCGLogo(2, 8, op, 1, {100, 900}, 0,
                                        QStringLiteral("Round %1 of the evening news").arg(round),
                                        Attributes(colour | 0xFF000000u), &ext) == 0 &&
                      page.UpdateCGLogo(3, 3, op, 1, {1600, 40}, 0,
                                        round % 2 ? QStringLiteral("hh:MM:ss#1") : QStringLiteral("hh:MM#1"),
                                        Attributes(0), &ext) == 0;
    };
    update(1, 0);

    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> longestHeld{0};  // nanoseconds, since the last reset
    std::thread watcher([&] {
        auto lastFree = Clock::now();
        while (!stop.load()) {
            std::unique_lock lock(page.GetPageLock(), std::try_to_lock);
            const auto now = Clock::now();
            if (lock.owns_lock()) {
                lock.unlock();
                lastFree = now;
            } else {
                const std::int64_t held = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastFree).count();
                std::int64_t seen = longestHeld.load();
                while (held > seen && !longestHeld.compare_exchange_weak(seen, held)) {
                }
            }
            std::this_thread::yield();
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        longestHeld = 0;
        const auto started = Clock::now();
        update(2, round);
        const double updateMs = Ms(Clock::now() - started);
        const double waitMs = double(longestHeld.load()) / 1e6;
        out.updates.push_back(updateMs);
        out.waits.push_back(waitMs);
        out.ratios.push_back(updateMs > 0 ? waitMs / updateMs : 0.0);
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    watcher.join();
    page.Uninit();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    QGuiApplication app(argc, argv);
    bench::Verdicts verdicts("CaptionLogoUpdate_bench");

    const Rounds underLock = Run(false);
    const Rounds offLock = Run(true);
    if (!verdicts.CheckResult(underLock.updated && offLock.updated, "every update in place answered 0"))
        return verdicts.ExitCode();

    verdicts.Report("updates under the lock: update time of a round (ms)", underLock.updates);
    verdicts.Report("updates under the lock: longest page-lock hold in a round (ms)", underLock.waits);
    verdicts.Report("updates under the lock: longest hold / update time", underLock.ratios);
    verdicts.Report("updates off the lock: update time of a round (ms)", offLock.updates);
    verdicts.Report("updates off the lock: longest page-lock hold in a round (ms)", offLock.waits);
    verdicts.Judge("longest page-lock hold / update time, updates off the lock", offLock.ratios,
                   bench::Better::Lower, 0.1);
    return verdicts.ExitCode();
}
