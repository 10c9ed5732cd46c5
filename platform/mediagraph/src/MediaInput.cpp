#include "Showpipe/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <set>
#include <system_error>

namespace showpipe {

void FormatCloser::operator()(AVFormatContext* ctx) const noexcept
{
    avformat_close_input(&ctx);
}

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

struct DictFreer {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

OpenedInput Failed(OpenFailure failure, std::string reason)
{
    OpenedInput result;
    result.failure = failure;
    result.reason = std::move(reason);
    return result;
}

bool HasPicturesOrSound(const AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVMediaType type = ctx->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            return true;
    }
    return false;
}

// Every demuxer of this FFmpeg but those that read other files than the one named: playlists (HLS,
// DASH, concat lists) and image sequences ("%d" patterns). A playlist entry is one file, and a file
// must not lead the prober or the card to others. Built once; FFmpeg's demuxer list is fixed.
const std::string& DemuxerWhitelist()
{
    static const std::string list = [] {
        static const std::set<std::string> denied = {"hls", "dash", "concat", "image2", "image2pipe", "ffmetadata"};
        std::string names;
        void* opaque = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&opaque)) {
            // A demuxer may carry several comma-separated names; all must be allowed.
            const std::string name = format->name;
            if (denied.count(name))
                continue;
            names += names.empty() ? name : "," + name;
        }
        return names;
    }();
    return list;
}

OpenedInput OpenWith(const std::string& url, const AVInputFormat* format, bool findStreamInfo)
{
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    av_dict_set(&rawOptions, "format_whitelist", DemuxerWhitelist().c_str(), 0);
    AVFormatContext* rawCtx = nullptr;
    const int rc = avformat_open_input(&rawCtx, url.c_str(), format, &rawOptions);
    std::unique_ptr<AVDictionary, DictFreer> leftOver(rawOptions);
    if (rc < 0)
        return Failed(OpenFailure::NotMedia, "not a readable media file (" + AvErrorText(rc) + ")");
    FormatPtr ctx(rawCtx);
    if (findStreamInfo) {
        const int info = avformat_find_stream_info(ctx.get(), nullptr);
        if (info < 0)
            return Failed(OpenFailure::NotMedia, "cannot read the streams (" + AvErrorText(info) + ")");
    }
    // Without a stream search, demuxers that find their streams while reading (MPEG program streams)
    // may report none yet; the caller reads on and sees them.
    if (findStreamInfo && !HasPicturesOrSound(ctx.get()))
        return Failed(OpenFailure::NoStreams, "the file holds neither pictures nor sound");
    OpenedInput result;
    result.ctx = std::move(ctx);
    return result;
}

}  // namespace

OpenedInput OpenLocalMedia(const std::filesystem::path& path, Demuxer demuxer, bool findStreamInfo)
{
    std::error_code ec;
    if (path.empty())
        return Failed(OpenFailure::NotAFile, "no path");
    if (!std::filesystem::is_regular_file(path, ec))
        return Failed(OpenFailure::NotAFile, ec ? "cannot reach the file: " + ec.message() : "no such file");
    // The "file:" prefix keeps a name that reads like "proto:..." a plain file name.
    const std::string url = "file:" + path.string();
    if (demuxer != Demuxer::MpegForce)
        return OpenWith(url, nullptr, findStreamInfo);
    // The transport demuxer checks its sync bytes and refuses anything else quickly; the program
    // demuxer accepts nearly any bytes, so it comes second and must find a stream.
    OpenedInput ts = OpenWith(url, av_find_input_format("mpegts"), true);
    if (ts.ctx)
        return ts;
    OpenedInput ps = OpenWith(url, av_find_input_format("mpeg"), true);
    if (ps.ctx)
        return ps;
    return Failed(OpenFailure::NotMedia, "neither MPEG-2 demuxer reads it (" + ps.reason + ")");
}

Rate VideoRate(AVFormatContext* ctx, AVStream* stream)
{
    const AVRational guessed = av_guess_frame_rate(ctx, stream, nullptr);
    if (guessed.num <= 0 || guessed.den <= 0)
        return {};
    const double fps = av_q2d(guessed);
    if (fps < 1.0 || fps > 300.0)
        return {};
    return Rate{guessed.num, guessed.den};
}

std::int64_t StreamFrames(const AVFormatContext* ctx, const AVStream* stream, Rate rate)
{
    if (!rate.IsValid())
        return 0;
    if (stream->nb_frames > 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return stream->nb_frames;
    const AVRational frameTime{rate.den, rate.num};
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(stream->duration, stream->time_base, frameTime, AV_ROUND_NEAR_INF);
    if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(ctx->duration, AVRational{1, AV_TIME_BASE}, frameTime, AV_ROUND_NEAR_INF);
    return 0;
}

}  // namespace showpipe
