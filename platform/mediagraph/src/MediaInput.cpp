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

bool MpegFieldPicture(const std::uint8_t* data, std::size_t size)
{
    // The picture coding extension: start code 00 00 01 B5, extension id 8 in the high nibble of the
    // next byte, picture_structure in the low two bits two bytes later (3 = a frame, 1 or 2 = a field).
    for (std::size_t i = 0; data && i + 6 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB5 && (data[i + 4] >> 4) == 8) {
            const int structure = data[i + 6] & 3;
            return structure == 1 || structure == 2;
        }
        // A slice starts the picture's data: no extension follows.
        if (data[i + 3] >= 0x01 && data[i + 3] <= 0xAF)
            return false;
    }
    return false;
}

namespace {

// The tail count reads about this much before the estimated end, and a file this short whole.
constexpr double kTailSeconds = 2.0;
constexpr double kWholeFileSeconds = 4.0;
// Never more pictures than this many seconds' worth: a wrong estimate must not turn a probe into a
// scan of a long file.
constexpr double kMaxReadSeconds = 8.0;
constexpr int kMaxPackets = 20000;

// Pictures in a stream that stores no count, where FFmpeg estimated the length from the last time
// stamp it found. An MPEG program stream stamps only some pictures: small or static pictures go
// several to a pack under one stamp, so the estimate stops at the last stamped picture and the
// ones after it are lost. Reads the video packets near the end on a second handle (the parser gives
// one packet per picture): the last stamped packet's number, counted from the stream's start as the
// decoder numbers pictures, plus the packets after it. 0 when it cannot tell.
std::int64_t CountTailPictures(const AVFormatContext* ctx, const AVStream* stream, Rate rate, double estimatedSeconds)
{
    if (!ctx->url || !ctx->iformat)
        return 0;
    OpenedInput opened = OpenWith(ctx->url, ctx->iformat, false);
    if (!opened.ctx)
        return 0;
    AVFormatContext* tail = opened.ctx.get();
    // Only the stamps the file holds: FFmpeg's own guesses for the others would be counted twice.
    tail->flags |= AVFMT_FLAG_NOFILLIN;
    bool seeked = false;
    if (estimatedSeconds > kWholeFileSeconds) {
        const std::int64_t size = avio_size(tail->pb);
        if (size <= 0)
            return 0;
        const double share = (kTailSeconds + 0.5) / estimatedSeconds;
        const auto from = static_cast<std::int64_t>(static_cast<double>(size) * (1.0 - share));
        if (av_seek_frame(tail, -1, from, AVSEEK_FLAG_BYTE) < 0)
            return 0;
        seeked = true;
    }
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational frameTime{rate.den, rate.num};
    const auto maxPictures = static_cast<std::int64_t>(kMaxReadSeconds * rate.num / rate.den) + 1;
    std::int64_t pictures = 0;
    std::int64_t lastStamped = -1;  // number of the last stamped picture
    std::int64_t lastShown = -1;    // the highest stamped number: with B pictures not the last read
    std::int64_t halves = 0;        // fields from that picture on, itself included (a frame is two)
    std::int64_t allHalves = 0;     // fields of every picture read
    bool wholeFile = !seeked;       // read from the top to the end: every picture counted
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return 0;
    for (int read = 0; read < kMaxPackets; ++read) {
        if (av_read_frame(tail, packet) < 0)
            break;
        if (read + 1 == kMaxPackets)
            wholeFile = false;
        const AVStream* st = tail->streams[packet->stream_index];
        const bool ours = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->id == stream->id;
        const std::int64_t pts = packet->pts;
        const AVRational tb = st->time_base;
        // Interlaced MPEG-2 may code each field as a picture of its own: two packets to a frame.
        const bool field = ours && st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO &&
                           MpegFieldPicture(packet->data, static_cast<std::size_t>(packet->size));
        av_packet_unref(packet);
        if (!ours)
            continue;
        // After a jump into the middle of the file the first picture may be cut: never its stamp.
        if (++pictures == 1 && seeked)
            continue;
        if (pictures > maxPictures) {
            lastStamped = -1;
            break;
        }
        allHalves += field ? 1 : 2;
        if (pts == AV_NOPTS_VALUE) {
            halves += field ? 1 : 2;
            continue;
        }
        lastStamped = av_rescale_q_rnd(av_rescale_q(pts, tb, stream->time_base) - start, stream->time_base, frameTime,
                                       AV_ROUND_NEAR_INF);
        halves = field ? 1 : 2;
        lastShown = std::max(lastShown, lastStamped);
    }
    av_packet_free(&packet);
    if (lastStamped < 0)
        return 0;
    // Pictures leave in decoding order: with B pictures the last stamped one read is shown before the
    // reference read ahead of it, so the count reaches at least the highest stamp.
    // A whole file read needs no stamps at all: unstamped pictures of a stream with B pictures may
    // come before the last stamp read and still be shown after it.
    const std::int64_t counted =
        wholeFile ? (allHalves + 1) / 2 : std::max(lastStamped + (halves + 1) / 2, lastShown + 1);
    // Unstamped pictures never span more than the read, and the estimate stopped at a stamp it saw:
    // a count far from it comes from a stamp that jumped (a wrap, a spliced file), not from the tail.
    const auto estimated = static_cast<std::int64_t>(estimatedSeconds * rate.num / rate.den + 0.5);
    if (counted < estimated - maxPictures || counted > estimated + maxPictures)
        return 0;
    return counted;
}

}  // namespace

std::int64_t StreamFrames(const AVFormatContext* ctx, const AVStream* stream, Rate rate)
{
    if (!rate.IsValid())
        return 0;
    if (stream->nb_frames > 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return stream->nb_frames;
    const AVRational frameTime{rate.den, rate.num};
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const std::int64_t estimated = av_rescale_q_rnd(stream->duration, stream->time_base, frameTime, AV_ROUND_NEAR_INF);
        if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_PTS && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const std::int64_t counted = CountTailPictures(ctx, stream, rate, stream->duration * av_q2d(stream->time_base));
            if (counted > 0)
                return counted;
        }
        return estimated;
    }
    if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(ctx->duration, AVRational{1, AV_TIME_BASE}, frameTime, AV_ROUND_NEAR_INF);
    return 0;
}

}  // namespace showpipe
