// The caption text budget, judged against plain work on the same machine in the same run:
//  - an 8-character clock line at 48 px with a 3 px outline, rendered, read back and filtered (what
//    a clock costs each time its string changes) within 0.5x a memcpy of one 1080 BGRA frame;
//  - fitting a 1,000-character mixed text (SetFont) within 2x a bare loop that asks the font for
//    each character's advance.
// Rounds interleave the two sides; medians of the per-round ratios are judged (BenchVerdict.h).
#include "BenchVerdict.h"

#include "Figmora/CCgTextObject.h"
#include "Figmora/CCgTimeObject.h"

#include <PlatformOs/Clock.h>
#include <PlatformOs/FileTime.h>

#include <Typeplan/QtTextLayer.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kProgram = "CaptionText_bench";
constexpr int kRounds = 31;
constexpr std::size_t kFramePixels = 1920u * 1080u;

template <typename F>
double Millis(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

LOGFONTW Font(int height)
{
    LOGFONTW f;
    f.lfHeight = -height;
    f.SetFaceName(QStringLiteral("黑体"));
    return f;
}

// The clock's next field after its wall clock moved on: a new string is drawn, read back and
// filtered, as it happens once a second on air. Returns the pixels.
std::vector<std::uint32_t> ClockField(CCgTimeObject& clock)
{
    if (clock.Doit() != 1 || !clock.HasWholeDibMap())
        return {};
    return {clock.GetDibMapData(), clock.GetDibMapData() + std::size_t(clock.m_nWidth) * std::size_t(clock.m_nHeight)};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::Verdicts verdicts(kProgram);

    const auto layer = std::make_shared<typeplan::QtTextLayer>();
    const CgDrawContext owner(layer);

    // ---- clock line
    platform::LocalCalendarTime noon;
    noon.year = 2026;
    noon.month = 12;
    noon.day = 17;
    noon.hour = 12;
    platform::ManualWallClock wall(*platform::LocalFileTimeFromCalendar(noon));
    CCgTimeObject clock;
    clock.SetHDC(&owner);
    clock.SetClocks(platform::SystemSteadyClock::Instance(), wall);
    clock.m_nEdgeWidth = 3;
    LOGFONTW clockFont = Font(48);
    clock.SetFont(clockFont);
    clock.PreviewDo(0);
    const auto first = ClockField(clock);
    CCgTimeObject again;  // the same second drawn by a fresh clock
    again.SetHDC(&owner);
    again.SetClocks(platform::SystemSteadyClock::Instance(), wall);
    again.m_nEdgeWidth = 3;
    again.SetFont(clockFont);
    again.PreviewDo(0);
    bool inked = false;
    for (std::uint32_t p : first)
        inked = inked || (p >> 24) != 0;
    verdicts.CheckResult(clock.m_strShowText.size() == 8 && inked && first == ClockField(again),
                         "the clock line renders the same ink twice");

    std::vector<std::uint32_t> frame(kFramePixels, 0x80402010u), copy(kFramePixels);
    std::vector<double> clockRatios;
    constexpr int kPerRound = 20;
    for (int r = 0; r < kRounds; ++r) {
        const double render = Millis([&] {
            for (int i = 0; i < kPerRound; ++i) {
                wall.AdvanceTicks(platform::kFileTimeTicksPerSecond);
                ClockField(clock);
            }
        });
        const double memcpyMs = Millis([&] {
            for (int i = 0; i < kPerRound; ++i) {
                frame[std::size_t(i)] ^= 1u;
                std::memcpy(copy.data(), frame.data(), kFramePixels * sizeof(std::uint32_t));
            }
        });
        clockRatios.push_back(render / memcpyMs);
    }
    verdicts.CheckResult(copy == frame, "the frame copy is whole");
    verdicts.Judge("clock line render+read-back+filter vs 1080p memcpy", clockRatios, bench::Better::Lower, 0.5);

    // ---- fitting a long mixed text
    QString mixed;
    const QString pieces = QStringLiteral("新闻 News 国际 2026 頭條 Headline, 天气预报 weather: ");
    while (mixed.size() < 1000)
        mixed += pieces;
    mixed.truncate(1000);
    CCgTextObject fit;
    fit.SetHDC(&owner);
    fit.m_bNoFit = 1;
    fit.m_strText = mixed;
    const QFont qfont = typeplan::MakeQFont(figmora::FontSpecOf(Font(30)));
    const auto bare = [&] {
        const QFontMetricsF metrics(qfont);
        qreal sum = 0;
        for (QChar c : mixed)
            sum += metrics.horizontalAdvance(c);
        return sum;
    };
    LOGFONTW font = Font(30);
    fit.SetFont(font);
    verdicts.CheckResult(fit.m_strShowText == mixed && fit.m_nWidth > 0 && bare() > 0,
                         "the whole text is kept and has a width");
    std::vector<double> fitRatios;
    for (int r = 0; r < kRounds; ++r) {
        qreal sink = 0;
        const double ours = Millis([&] {
            LOGFONTW f = Font(30);
            fit.SetFont(f);
        });
        const double base = Millis([&] { sink += bare(); });
        fitRatios.push_back(ours / base);
        if (sink < 0)
            std::printf(" ");
    }
    verdicts.Judge("SetFont of 1,000 mixed characters vs bare advance loop", fitRatios, bench::Better::Lower, 2.0);
    return verdicts.ExitCode();
}
