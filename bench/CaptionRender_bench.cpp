// One frame of a 1920 x 1080 caption channel: GeneratePage (two fields composed, the frame written
// into a real rendered-page block) beside a memcpy of the 8,294,400 frame bytes in the same run.
// The generation thread has 40 ms per frame and eight channels share the machine, so a frame may
// cost at most three copies (a naive full redraw costs about twelve).
//
// The page is built through UpdateCGLogo as the render service builds it. Until the text and
// picture classes are in the library it holds what the library has: translucent boxes where the
// station logo (400 x 200), the crawl's band (1920 x 100), the roll (400 x 600) and the static
// text's box lie, and an opaque corner square. First 500 frames are checked byte for byte against
// a reference compositor written straight from the rule (every field, every row, every pixel);
// then the rounds are timed, interleaved with the copies.
#include "Typeplan/FakeTextLayer.h"
#include "BenchVerdict.h"
#include <Typeplan/FakeTextLayer.h>

#include "Typeplan/FakeTextLayer.h"
#include "Figmora/CCGPageSever.h"
#include "Figmora/wr_share_memory.h"

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCheckFrames = 500;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 10;

struct Measurer : typeplan::FakeTextLayer {};

// The bench makes the frames itself: no generation thread, no pacing.
class BenchPage final : public CCGPageSever {
protected:
    void StartThreads() override {}
};

struct Box {
    int x, y, width, height;
    std::uint32_t colour;  // 0xAARRGGBB as the frame holds it
};

const Box kBoxes[] = {
    {60, 40, 400, 200, 0xC0203040u},      // the station logo's place
    {0, 930, 1920, 100, 0x80102060u},     // the crawl's band
    {1460, 200, 400, 600, 0x60406080u},   // the roll
    {300, 800, 1000, 80, 0x80000000u},    // the static text's box
    {1800, 40, 80, 80, 0xFFFFFFFFu},      // an opaque corner mark
};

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

std::vector<std::uint32_t> ReferenceFrame()
{
    std::vector<std::uint32_t> frame(std::size_t(kWidth) * kHeight, 0u);
    for (int field = 0; field < 2; ++field)
        for (const Box& b : kBoxes)
            for (int y = b.y; y < b.y + b.height && y < kHeight; ++y) {
                if (y % 2 != field)
                    continue;
                for (int x = b.x; x < b.x + b.width && x < kWidth; ++x)
                    frame[std::size_t(y) * kWidth + std::size_t(x)] =
                        ReferenceBlend(frame[std::size_t(y) * kWidth + std::size_t(x)], b.colour);
            }
    return frame;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main()
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    bench::Verdicts verdicts("CaptionRender_bench");

    BenchPage page;
    page.Init(std::make_shared<Measurer>(), kWidth, kHeight, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr, 1.0f);
    page.SetMaxPageSize(kWidth, kHeight);
    const std::string name = "CaptionRenderBench_" + std::to_string(::getpid());
    page.SetSharebufferName(QString::fromStdString(name));
    wr_share_memory consumer;
    if (!page.CreateSharebuffer() || !consumer.Open(name, 1, CCGPageSever::kFrameBlockBytes)) {
        verdicts.CheckResult(false, "no rendered-page block");
        return verdicts.ExitCode();
    }
    unsigned id = 0;
    for (const Box& b : kBoxes) {
        FontAtrribute attr;
        attr.SetDefault();
        attr.edgeColor = std::uint32_t(b.width);
        attr.edgeAlpha = b.height;
        // COLORREF with the alpha on top: 0xAABBGGRR.
        attr.bkColor = (b.colour & 0xFF000000u) | ((b.colour & 0xFFu) << 16) | (b.colour & 0xFF00u) |
                       ((b.colour >> 16) & 0xFFu);
        if (page.UpdateCGLogo(++id, 10, 1, 1, {b.x, b.y}, 0, QString(), attr, nullptr) != 0) {
            verdicts.CheckResult(false, "a box logo was refused");
            return verdicts.ExitCode();
        }
    }
    const std::vector<std::uint32_t> reference = ReferenceFrame();
    const auto take = [&](std::vector<std::uint32_t>* out) {
        void* view = consumer.BeginRead();
        if (!view)
            return false;
        if (out)
            std::memcpy(out->data(), static_cast<std::uint8_t*>(view) + 16, out->size() * 4);
        consumer.EndRead(view);
        return true;
    };
    std::vector<std::uint32_t> got(reference.size());
    bool same = true;
    for (int i = 0; i < kCheckFrames && same; ++i) {
        page.GeneratePage();
        same = take(&got) && got == reference;
    }
    if (!verdicts.CheckResult(same, "a composed frame differs from the reference"))
        return verdicts.ExitCode();

    std::vector<std::uint8_t> copyFrom(reference.size() * 4, 1), copyTo(reference.size() * 4);
    std::vector<double> ratios;
    double worst = 0;
    for (int round = 0; round < kRounds; ++round) {
        double generate = 0;
        for (int i = 0; i < kFramesPerRound; ++i) {
            const auto start = std::chrono::steady_clock::now();
            page.GeneratePage();
            const double ms = Millis(std::chrono::steady_clock::now() - start);
            generate += ms;
            worst = std::max(worst, ms);
            take(nullptr);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRound; ++i) {
            std::memcpy(copyTo.data(), copyFrom.data(), copyTo.size());
            copyFrom[std::size_t(i)] = copyTo[std::size_t(i) + 1];  // keeps the copy from being elided
        }
        const double copy = Millis(std::chrono::steady_clock::now() - start);
        ratios.push_back(generate / copy);
    }
    verdicts.Judge("GeneratePage vs memcpy of a 1920 x 1080 frame", ratios, bench::Better::Lower, 3.0);
    std::printf("info CaptionRender_bench: worst frame %.2f ms (budget 40 ms)\n", worst);
    return verdicts.ExitCode();
}
