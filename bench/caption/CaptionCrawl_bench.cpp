// The moving-text budget, judged against plain work on the same machine in the same run:
//  - one crawl step per frame: two composition steps, two hand-overs to the ring and two Doit
//    calls for a 1920 x 100 left crawl at 5 pixels a field (font height 60 with a 3-pixel
//    outline), within 3x of copying the same two strips out of a picture of the whole text with
//    memcpy. The strips are compared first, field by field, across a segment hand-over.
//  - the same crawl composed once per frame (run mode 1), where every picture stands half a pixel
//    between columns and is blended: reported beside it, no goal.
//  - the segment thread at 15 pixels a field (750 pixels a second): each segment must be rendered
//    at least 20x faster than the text takes to cross it; milliseconds per segment reported.
// Rounds interleave the two sides; medians of the per-round ratios are judged (BenchVerdict.h).
#include "BenchVerdict.h"

#include "Figmora/CCgTextCrawlObject.h"

#include <Typeplan/QtTextLayer.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "CaptionCrawl_bench";
constexpr int kWindow = 1920;
constexpr int kCross = 100;
constexpr int kSpeed = 5;
constexpr int kRounds = 31;
constexpr int kFramesPerRound = 25;
constexpr std::size_t kStrip = std::size_t(kWindow) * kCross;

LOGFONTW Font(int height)
{
    LOGFONTW f;
    f.lfHeight = -height;
    f.SetFaceName(QStringLiteral("黑体"));
    return f;
}

QString TickerText()
{
    const QString piece = QStringLiteral("新闻快讯 Breaking news: 国际 2026 頭條 Headline, 天气预报 weather 晴转多云 ");
    QString text;
    while (text.size() < 560)
        text += piece;
    return text;
}

// A left crawl as the page renderer sets one up, started without its threads: the bench drives
// the segment and compose steps itself.
std::unique_ptr<CCgTextCrawlObject> MakeCrawl(const CgDrawContext& owner, int speed, bool perFrame)
{
    auto crawl = std::make_unique<CCgTextCrawlObject>(QString(), 1);
    crawl->SetHDC(&owner);
    crawl->m_TimeControl.SetSingleItem(TickerText(), 0);
    crawl->m_TimeControl.GetItem(0)->playCount = -1;
    crawl->m_nDragSize = kWindow;  // the object fits the window; its segments hold the whole text
    crawl->SetMaxPageSize(1920, 1080);
    crawl->m_nEdgeWidth = 3;
    LOGFONTW font = Font(60);
    crawl->SetFont(font);
    crawl->SetFlyRange(kWindow);
    crawl->m_nSpeed = speed;
    crawl->SetPicturePerFrame(perFrame);
    crawl->SetField(0);
    if (!crawl->StartFly(1))
        return nullptr;
    crawl->m_nHeight = kCross;
    return crawl;
}

// Lets the segment step fill every free slot, as the segment thread does between fields.
void FillSegments(CCgTextCrawlObject& crawl)
{
    for (int i = 0; i < 3; ++i)
        crawl.GenerateWord();
}

// The whole text as one picture: the segments the crawl renders, side by side.
struct Picture {
    int width = 0;
    std::vector<std::uint32_t> pixels;  // kCross rows of `width`
};

Picture WholeText(const CgDrawContext& owner)
{
    Picture picture;
    auto crawl = MakeCrawl(owner, kSpeed, false);
    if (!crawl)
        return picture;
    std::vector<figmora::FlySegment*> order;
    std::vector<std::vector<std::uint32_t>> parts;
    std::vector<int> widths;
    for (int k = 0; k < 100; ++k) {
        figmora::FlySegment& s = crawl->m_segs[std::size_t(k % 3)];
        crawl->GenerateWord();
        if (s.nState.load() != figmora::FlySegment::Rendered || s.nHeight != kCross)
            return {};
        parts.push_back(s.pPixels);
        widths.push_back(s.nWidth);
        picture.width += s.nWidth;
        const bool last = s.bLast != 0;
        s.Clear();
        if (last)
            break;
    }
    picture.pixels.assign(std::size_t(picture.width) * kCross, 0u);
    int x = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (int r = 0; r < kCross; ++r)
            std::memcpy(&picture.pixels[std::size_t(r) * picture.width + x], &parts[i][std::size_t(r) * widths[i]],
                        std::size_t(widths[i]) * sizeof(std::uint32_t));
        x += widths[i];
    }
    return picture;
}

// The baseline: the strip `moved` pixels into the text, copied row by row out of the picture (the
// text enters at the right edge).
void CopyStrip(const Picture& picture, int moved, std::uint32_t* out)
{
    const int dst = std::max(kWindow - moved, 0);
    const int src = std::max(moved - kWindow, 0);
    const int count = std::clamp(std::min(kWindow - dst, picture.width - src), 0, kWindow);
    for (int r = 0; r < kCross; ++r) {
        std::uint32_t* row = out + std::size_t(r) * kWindow;
        std::memset(row, 0, std::size_t(dst) * sizeof(std::uint32_t));
        std::memcpy(row + dst, &picture.pixels[std::size_t(r) * picture.width + src],
                    std::size_t(count) * sizeof(std::uint32_t));
        std::memset(row + dst + count, 0, std::size_t(kWindow - dst - count) * sizeof(std::uint32_t));
    }
}

// Half a pixel further on, channel by channel: each pixel blends with the one to its right.
std::vector<std::uint32_t> HalfStep(const std::vector<std::uint32_t>& strip)
{
    std::vector<std::uint32_t> out(strip.size());
    for (int r = 0; r < kCross; ++r)
        for (int a = 0; a < kWindow; ++a) {
            const std::uint32_t here = strip[std::size_t(r) * kWindow + a];
            const std::uint32_t next = strip[std::size_t(r) * kWindow + std::min(a + 1, kWindow - 1)];
            std::uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8)
                v |= ((((here >> shift) & 0xFFu) * 128u + ((next >> shift) & 0xFFu) * 128u + 128u) >> 8) << shift;
            out[std::size_t(r) * kWindow + a] = v;
        }
    return out;
}

bool Shows(CCgTextCrawlObject& crawl, const std::uint32_t* expected)
{
    return crawl.HasWholeDibMap() && std::equal(expected, expected + kStrip, crawl.GetDibMapData());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::Verdicts verdicts(kProgram);
    const auto layer = std::make_shared<typeplan::QtTextLayer>();
    const CgDrawContext owner(layer);

    const Picture picture = WholeText(owner);
    std::uint32_t inked = 0;
    for (std::uint32_t p : picture.pixels)
        inked |= p >> 24;
    if (!verdicts.CheckResult(picture.width > 3 * kWindow + (kRounds + 1) * kFramesPerRound * 2 * kSpeed && inked != 0,
                              "the ticker text renders into segments longer than the run")) {
        return verdicts.ExitCode();
    }

    // ---- the strips, field by field, across the first segment hand-over
    std::vector<std::uint32_t> expected(kStrip), baseline(kStrip);
    {
        auto crawl = MakeCrawl(owner, kSpeed, false);
        bool same = crawl != nullptr;
        const int fields = (kWindow + 2 * kWindow) / kSpeed;  // past the first segment
        for (int field = 0; same && field < fields; ++field) {
            FillSegments(*crawl);
            crawl->SetField(field);
            crawl->ConnectBitmap();
            CopyStrip(picture, (field + 1) * kSpeed, expected.data());
            same = crawl->Doit() == 1 && Shows(*crawl, expected.data());
            if (!same)
                verdicts.CheckResult(false, "field " + std::to_string(field) + " differs from the copied strip");
        }
        if (same) {
            auto frames = MakeCrawl(owner, kSpeed, true);
            for (int frame = 0; same && frame < 400; ++frame) {
                FillSegments(*frames);
                frames->SetField(frame);
                frames->ConnectBitmap();
                // Frame k stands at (2k + 1.5) x speed: whole pixels, then half a pixel blended.
                CopyStrip(picture, (4 * frame + 3) * kSpeed / 2, expected.data());
                same = frames->Doit() == 1 && Shows(*frames, HalfStep(expected).data());
                if (!same)
                    verdicts.CheckResult(false, "picture " + std::to_string(frame) + " differs from the blended strip");
            }
        }
        if (!same)
            return verdicts.ExitCode();
    }

    // ---- one crawl step per frame against a memcpy of the two strips
    auto crawl = MakeCrawl(owner, kSpeed, false);
    auto frames = MakeCrawl(owner, kSpeed, true);
    std::vector<double> stepRatios, fractionRatios;
    int field = 0, frame = 0;
    for (int r = -1; r < kRounds; ++r) {  // round -1 warms up: the ring's buffers grow once
        FillSegments(*crawl);
        FillSegments(*frames);
        const int first = field;
        const double ours = bench::TimeMs([&] {
            for (int i = 0; i < 2 * kFramesPerRound; ++i, ++field) {
                crawl->SetField(field);
                crawl->ConnectBitmap();
                crawl->Doit();
            }
        });
        const double copies = bench::TimeMs([&] {
            for (int f = first; f < field; ++f)
                CopyStrip(picture, (f + 1) * kSpeed, baseline.data());
        });
        const double blended = bench::TimeMs([&] {
            for (int i = 0; i < kFramesPerRound; ++i, ++frame) {
                frames->SetField(frame);
                frames->ConnectBitmap();
                frames->Doit();
            }
        });
        if (r >= 0) {
            stepRatios.push_back(ours / copies);
            fractionRatios.push_back(blended / copies);
        }
        verdicts.CheckResult(Shows(*crawl, baseline.data()), "round " + std::to_string(r) + ": the last strip");
        CopyStrip(picture, (4 * (frame - 1) + 3) * kSpeed / 2, expected.data());
        verdicts.CheckResult(Shows(*frames, HalfStep(expected).data()),
                             "round " + std::to_string(r) + ": the last blended picture");
    }
    verdicts.CheckResult(crawl->GetMissedFields() == 0 && frames->GetMissedFields() == 0, "no field missed");
    verdicts.Judge("crawl step per frame (2 compositions, hand-overs, Doit) vs memcpy of 2 strips", stepRatios,
                   bench::Better::Lower, 3.0);
    const bench::Spread fraction = bench::SpreadOf(fractionRatios);
    std::printf("info %s: a picture per frame at half-pixel positions (1 composition + blend, hand-over, Doit) "
                "vs memcpy of 2 strips: median %.3f (spread %.3f..%.3f)\n",
                kProgram, fraction.median, fraction.low, fraction.high);

    // ---- the segment thread at 15 pixels a field
    auto fast = MakeCrawl(owner, 15, false);
    std::vector<double> ahead, segmentMs;
    for (int k = 0; k < 24; ++k) {
        figmora::FlySegment& s = fast->m_segs[std::size_t(k % 3)];
        const double ms = bench::TimeMs([&] { fast->GenerateWord(); });
        if (!verdicts.CheckResult(s.nState.load() == figmora::FlySegment::Rendered && (s.nWidth >= kWindow || s.bLast),
                                  "segment " + std::to_string(k) + " rendered at least a window wide"))
            break;
        // 15 pixels a field at 50 fields a second: the text needs width / 750 seconds to cross it.
        const double crossMs = double(s.nWidth) / (15.0 * 50.0) * 1000.0;
        ahead.push_back(crossMs / ms);
        segmentMs.push_back(ms);
        s.Clear();
    }
    const bench::Spread perSegment = bench::SpreadOf(segmentMs);
    std::printf("info %s: %.2f ms per segment (spread %.2f..%.2f over %zu segments)\n", kProgram, perSegment.median,
                perSegment.low, perSegment.high, perSegment.count);
    verdicts.Judge("segment thread lead at 15 px a field (time to cross / time to render)", ahead,
                   bench::Better::Higher, 20.0);
    return verdicts.ExitCode();
}
