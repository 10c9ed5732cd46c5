// Probe cost per file, beside bare libavformat on the same files in the same run.
//
// When a folder is dropped into the playlist hundreds of files are probed at once, so the media
// library must add little to what FFmpeg itself needs. For short clips of common broadcast formats
// this measures, per file (median of many rounds, page cache warm, so it is the CPU cost):
//   probe:  CMediaFileProcess::GetMediaFileInformation  vs  avformat_open_input + avformat_find_stream_info
//   verify: CShowpipe::VerifyMediaFile (every packet)    vs  avformat_open_input + av_read_frame until the end
// Before timing, the probe's picture size is compared with what bare libavformat finds. Goal: each
// ratio within 1.2 (median of the per-round ratios, with their spread), judged per format through
// BenchVerdict.h. REELWICK_BENCH_ROUNDS sets the rounds (default 40).
#include "BenchVerdict.h"
#include "ClipWriter.h"
#include "Reelwick/CMediaFileProcess.h"
#include "Showpipe/CShowpipe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using showpipe_test::ClipCodec;
using showpipe_test::ClipRecipe;

constexpr double kGoal = 1.2;

int Rounds()
{
    const char* text = std::getenv("REELWICK_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 40;
    return rounds > 0 ? rounds : 40;
}

using bench::Median;

// Returns the first video stream's picture size, {0, 0} without one.
std::pair<int, int> BareProbe(const std::string& path)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("bare open failed: " + path);
    avformat_find_stream_info(ctx, nullptr);
    std::pair<int, int> size{0, 0};
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            size = {par->width, par->height};
            break;
        }
    }
    avformat_close_input(&ctx);
    return size;
}

void BareDemux(const std::string& path)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("bare open failed: " + path);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0)
        av_packet_unref(packet);
    av_packet_free(&packet);
    avformat_close_input(&ctx);
}

struct Clip {
    const char* name;
    const char* file;
    ClipRecipe recipe;
};

ClipRecipe Recipe(ClipCodec codec, int w, int h, int frames)
{
    ClipRecipe s;
    s.codec = codec;
    s.width = w;
    s.height = h;
    s.frames = frames;
    if (h > 576)
        s.sarNum = s.sarDen = 1;
    return s;
}

// Alternates the two measurements round by round, so drift in the machine's load hits both alike.
struct Comparison {
    double ours = 0;  // medians, microseconds
    double bare = 0;
    std::vector<double> ratios;  // per round
};
Comparison Compare(int rounds, const std::function<void()>& ours, const std::function<void()>& bare)
{
    std::vector<double> a;
    std::vector<double> b;
    ours();  // warm the page cache and FFmpeg's tables
    bare();
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        bare();
        auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    return {Median(a), Median(b), bench::Ratios(a, b)};
}

}  // namespace

int main()
{
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    av_log_set_level(AV_LOG_ERROR);

    const auto dir = std::filesystem::temp_directory_path() / ("reelwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<Clip> clips = {
        {"MPEG-2 program stream, SD", "sd.mpg", Recipe(ClipCodec::Mpeg2, 720, 576, 100)},
        {"MPEG-2 transport stream, 1080i", "hd.ts", Recipe(ClipCodec::Mpeg2, 1920, 1080, 50)},
        {"H.264 in MP4, 1080", "hd.mp4", Recipe(ClipCodec::H264, 1920, 1080, 50)},
        {"ProRes in MOV, 1080", "hd.mov", Recipe(ClipCodec::ProRes, 1920, 1080, 25)},
        {"MPEG-2 in MXF, SD", "sd.mxf", Recipe(ClipCodec::Mpeg2, 720, 576, 100)},
        {"DNxHD in MXF, 1080", "dnx.mxf", Recipe(ClipCodec::DnxHd, 1920, 1080, 25)},
    };
    const int rounds = Rounds();
    bench::Verdicts verdicts("Reelwick_bench");
    int measured = 0;
    std::printf("%-32s %10s %10s %6s   %10s %10s %6s\n", "clip", "probe us", "bare us", "ratio", "verify us", "demux us", "ratio");
    for (const Clip& clip : clips) {
        const auto path = dir / clip.file;
        if (!showpipe_test::CanEncode(clip.recipe.codec)) {
            std::printf("%-32s skipped: this FFmpeg has no encoder for it\n", clip.name);
            continue;
        }
        try {
            showpipe_test::WriteClip(path, clip.recipe);
        } catch (const std::exception& e) {
            std::printf("%-32s skipped: cannot write it here (%s)\n", clip.name, e.what());
            continue;
        }
        const QString qpath = QString::fromStdString(path.string());
        const CMediaFileProcess process;
        tagMEDIAFILEINFO checked{};
        const bool probed = process.GetMediaFileInformation(qpath, checked);
        const std::pair<int, int> bareSize = BareProbe(path.string());
        if (!verdicts.CheckResult(probed && checked.width == bareSize.first && checked.height == bareSize.second,
                                  std::string("the probe found another picture size than libavformat: ") + clip.file))
            continue;
        const auto probe = Compare(
            rounds,
            [&] {
                tagMEDIAFILEINFO info{};
                if (!process.GetMediaFileInformation(qpath, info))
                    throw std::runtime_error(std::string("probe failed: ") + clip.file);
            },
            [&] { BareProbe(path.string()); });
        const auto verify = Compare(
            rounds,
            [&] {
                CShowpipe graph;
                std::int64_t hns = 0;
                graph.Initial();
                if (graph.VerifyMediaFile(qpath, kVerifyDemux, hns) != kVerifyStatusOk)
                    throw std::runtime_error(std::string("verify failed: ") + clip.file);
                graph.Release();
            },
            [&] { BareDemux(path.string()); });
        std::printf("%-32s %10.1f %10.1f %6.2f   %10.1f %10.1f %6.2f\n", clip.name, probe.ours, probe.bare,
                    probe.ours / probe.bare, verify.ours, verify.bare, verify.ours / verify.bare);
        verdicts.Judge(std::string("probe vs bare libavformat, ") + clip.name, probe.ratios, bench::Better::Lower, kGoal);
        verdicts.Judge(std::string("verify vs bare demux, ") + clip.name, verify.ratios, bench::Better::Lower, kGoal);
        ++measured;
    }
    std::filesystem::remove_all(dir);
    // Having measured nothing is a broken run, not a fast one.
    verdicts.CheckResult(measured > 0, "no clip format could be written and probed on this machine");
    return verdicts.ExitCode();
}
