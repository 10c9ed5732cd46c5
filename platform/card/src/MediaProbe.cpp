/*
 * Opens a media file with FFmpeg and works out its frame rate, picture size, sound layout and
 * length in frames. ProbeMediaFile returns either the facts or a text that says why there are
 * none. The picture stream sets rate and length when there is one; otherwise the sound is measured
 * in frames of the fallback rate.
 */
#include "MediaProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <memory>
#include <system_error>

namespace vexmira {

namespace {

// avformat_close_input wants the address of the pointer, so the deleter passes that of its own
// copy; DictFreer does the same.
struct FormatCloser {
    void operator()(AVFormatContext* ctx) const noexcept { avformat_close_input(&ctx); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

struct DictFreer {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Frames of a stream from the most trustworthy source: the count the container stores, else the
// stream's duration, else the file's.
std::int64_t StreamFrames(const AVFormatContext* ctx, const AVStream* st, FrameRate rate)
{
    if (st->nb_frames > 0)
        return st->nb_frames;
    const AVRational frameRate{static_cast<int>(rate.num), static_cast<int>(rate.den)};
    // Converts stream ticks to frames, rounded to nearest: 900000 ticks of 1/90000 s are 10 s,
    // which gives 250 frames at 25/1 and 300 (from 299.7) at 30000/1001.
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(st->duration, st->time_base, av_inv_q(frameRate), AV_ROUND_NEAR_INF);
    if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(ctx->duration, AVRational{1, AV_TIME_BASE}, av_inv_q(frameRate), AV_ROUND_NEAR_INF);
    // Zero stands for an unknown length, which ProbeMediaFile turns into an error text.
    return 0;
}

}  // namespace

ProbeResult ProbeMediaFile(const std::filesystem::path& path, FrameRate fallbackRate)
{
    // With an error_code the check reports failure instead of throwing. A directory fails it too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::string(ec ? "cannot reach the file: " + ec.message() : "no such file");

    AVDictionary* rawOptions = nullptr;
    // Limits FFmpeg to local files, even when the opened file refers to other resources by URL.
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictFreer> options(rawOptions);
    AVFormatContext* rawCtx = nullptr;
    // The "file:" prefix keeps a name that looks like "proto:..." a plain file name.
    const std::string url = "file:" + path.string();
    int rc = avformat_open_input(&rawCtx, url.c_str(), nullptr, &rawOptions);
    // avformat_open_input frees the dictionary it was given and leaves the unused entries in
    // rawOptions. The old pointer is therefore dropped without freeing, and the new one is taken
    // over; a plain reset would free the old one twice.
    options.release();
    options.reset(rawOptions);
    if (rc < 0)
        return "not a readable media file (" + AvError(rc) + ")";
    // Ownership starts only after the check, because a failed open has already freed the context.
    FormatPtr ctx(rawCtx);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0)
        return "cannot read the streams (" + AvError(rc) + ")";

    MediaFacts facts;
    const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters* par = ctx->streams[audio]->codecpar;
        facts.audioChannels = par->ch_layout.nb_channels;
        facts.audioSampleRate = par->sample_rate;
    }
    if (video >= 0) {
        AVStream* st = ctx->streams[video];
        const AVRational guessed = av_guess_frame_rate(ctx.get(), st, nullptr);
        // Rates outside 1..300 frames/s are container noise (a still picture reports 25/1 or 0/1).
        if (guessed.num > 0 && guessed.den > 0 && av_q2d(guessed) >= 1.0 && av_q2d(guessed) <= 300.0)
            facts.rate = FrameRate{guessed.num, guessed.den};
        else
            facts.rate = fallbackRate;
        facts.width = st->codecpar->width;
        facts.height = st->codecpar->height;
        facts.frames = StreamFrames(ctx.get(), st, facts.rate);
    } else if (audio >= 0) {
        // Sound has no frame rate of its own, so 2 s at a fallback of 25/1 count as 50 frames.
        facts.rate = fallbackRate;
        facts.frames = StreamFrames(ctx.get(), ctx->streams[audio], facts.rate);
    } else {
        return std::string("the file holds neither pictures nor sound");
    }
    if (facts.frames <= 0)
        return std::string("the length of the file is unknown or zero");
    return facts;
}

}  // namespace vexmira
