/*
 * Opens a local file through the media graph, picks its best video and audio streams and turns
 * their parameters into rate, size, display aspect, length and sound facts. Pictures decide the
 * rate and length when there are any; otherwise the sound stream is measured at the fallback rate.
 * A refusal comes back as a string in place of the facts, and the open input is handed over only
 * on success.
 */
#include "playback/MediaProbe.h"

#include "Showpipe/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vexmira {

ProbeResult ProbeMediaFile(const std::filesystem::path& path, FrameRate fallbackRate, std::shared_ptr<ProbedInput>* keepOpen)
{
    // The media graph opens local files only and refuses files without pictures or sound.
    showpipe::OpenedInput opened = showpipe::OpenLocalMedia(path, showpipe::Demuxer::Probe, true);
    if (!opened.ctx)
        return opened.reason;
    AVFormatContext* ctx = opened.ctx.get();

    MediaFacts facts;
    const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters* par = ctx->streams[audio]->codecpar;
        facts.audioChannels = par->ch_layout.nb_channels;
        facts.audioSampleRate = par->sample_rate;
    }
    const showpipe::Rate fallback{static_cast<int>(fallbackRate.num), static_cast<int>(fallbackRate.den)};
    if (video >= 0) {
        AVStream* st = ctx->streams[video];
        const showpipe::Rate rate = showpipe::VideoRate(ctx, st);
        facts.rate = rate.IsValid() ? FrameRate{rate.num, rate.den} : fallbackRate;
        facts.width = st->codecpar->width;
        facts.height = st->codecpar->height;
        AVRational sar = av_guess_sample_aspect_ratio(ctx, st, nullptr);
        if (sar.num <= 0 || sar.den <= 0)
            sar = AVRational{1, 1};
        // 720x576 with a sample aspect of 16:15 gives 11520:8640, reduced to 4:3. The products are
        // formed in 64 bits so that a large size cannot overflow int.
        if (facts.width > 0 && facts.height > 0)
            av_reduce(&facts.aspectX, &facts.aspectY, static_cast<std::int64_t>(facts.width) * sar.num,
                      static_cast<std::int64_t>(facts.height) * sar.den, 1 << 20);
        facts.frames = showpipe::StreamFrames(ctx, st, rate.IsValid() ? rate : fallback);
    } else if (audio >= 0) {
        facts.rate = fallbackRate;
        facts.frames = showpipe::StreamFrames(ctx, ctx->streams[audio], fallback);
    } else {
        return std::string("the file holds neither pictures nor sound");
    }
    // Leaves before the hand-over below, so a refused file is closed here and `keepOpen` stays as
    // the caller set it.
    if (facts.frames <= 0)
        return std::string("the length of the file is unknown or zero");
    // Nothing above read the file's packets (the length count reads its own handle), so the file is
    // where a decoder's own open would leave it.
    if (keepOpen)
        *keepOpen = std::make_shared<ProbedInput>(std::move(opened.ctx));
    return facts;
}

}  // namespace vexmira
