#include "Showpipe/MediaInput.h"

#include "FfmpegHandles.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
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

// A stream search ends once the streams found so far have been read for FFmpeg's analysis time (five
// seconds). A demuxer that meets its streams only while reading (MPEG program streams) may not have
// met the pictures by then where the sound is muxed seconds ahead of them: the pictures' size and first
// time stamp stay unknown, and their length and frame numbers would be counted from the sound's start.
// Such a file is searched once more, reading up to this long (still within FFmpeg's byte limit).
constexpr std::int64_t kLongerSearchMicroseconds = 60'000'000;

bool PicturesUnsearched(const AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            (st->codecpar->width <= 0 || st->codecpar->height <= 0))
            return true;
    }
    return false;
}

OpenedInput OpenWith(const std::string& url, const AVInputFormat* format, bool findStreamInfo,
                     TailEstimate tail = TailEstimate::Read, bool longerSearch = false)
{
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    av_dict_set(&rawOptions, "format_whitelist", DemuxerWhitelist().c_str(), 0);
    if (tail == TailEstimate::Skip)
        av_dict_set_int(&rawOptions, "skip_estimate_duration_from_pts", 1, 0);
    if (longerSearch)
        av_dict_set_int(&rawOptions, "analyzeduration", kLongerSearchMicroseconds, 0);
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
        if (!longerSearch && PicturesUnsearched(ctx.get())) {
            OpenedInput again = OpenWith(url, ctx->iformat, true, tail, true);
            if (again.ctx)
                return again;
        }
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

OpenedInput OpenLocalMedia(const std::filesystem::path& path, Demuxer demuxer, bool findStreamInfo, TailEstimate tail)
{
    std::error_code ec;
    if (path.empty())
        return Failed(OpenFailure::NotAFile, "no path");
    if (!std::filesystem::is_regular_file(path, ec))
        return Failed(OpenFailure::NotAFile, ec ? "cannot reach the file: " + ec.message() : "no such file");
    // The "file:" prefix keeps a name that reads like "proto:..." a plain file name.
    const std::string url = "file:" + path.string();
    if (demuxer != Demuxer::MpegForce) {
        OpenedInput probed = OpenWith(url, nullptr, findStreamInfo, tail);
        // FFmpeg's probe takes a transport stream of fewer than ten packets (a still) for bare MPEG
        // video, whose pictures would be read with the packets' headers inside them. The transport
        // demuxer refuses what is not one.
        if (probed.ctx && std::strcmp(probed.ctx->iformat->name, "mpegvideo") == 0) {
            OpenedInput ts = OpenWith(url, av_find_input_format("mpegts"), findStreamInfo, tail);
            if (ts.ctx && HasPicturesOrSound(ts.ctx.get()))
                return ts;
        }
        return probed;
    }
    // The transport demuxer checks its sync bytes and refuses anything else quickly; the program
    // demuxer accepts nearly any bytes, so it comes second and must find a stream.
    OpenedInput ts = OpenWith(url, av_find_input_format("mpegts"), true, tail);
    if (ts.ctx)
        return ts;
    OpenedInput ps = OpenWith(url, av_find_input_format("mpeg"), true, tail);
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

MpegPictureHeader ReadMpegPictureHeader(const std::uint8_t* data, std::size_t size)
{
    // The start codes before the picture's: a group of pictures header is 00 00 01 B8. The picture
    // start code 00 00 01 00, then 10 bits of temporal reference and 3 of coding type. Header fields
    // never hold two zero bytes in a row, so no start code is seen inside them.
    MpegPictureHeader header;
    for (std::size_t i = 0; data && i + 5 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB8) {
            header.groupStart = true;
        } else if (data[i + 3] == 0) {
            header.type = (data[i + 5] >> 3) & 7;
            header.temporalReference = (data[i + 4] << 2) | (data[i + 5] >> 6);
            return header;
        }
    }
    return MpegPictureHeader{};
}

int MpegPictureType(const std::uint8_t* data, std::size_t size)
{
    return ReadMpegPictureHeader(data, size).type;
}

bool MpegPictureStartsWhole(const std::uint8_t* data, std::size_t size)
{
    // A sequence header (B3), a group of pictures header (B8) or the picture's own start code (00):
    // anything else first is the rest of a picture cut off before it.
    return data && size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 &&
           (data[3] == 0xB3 || data[3] == 0xB8 || data[3] == 0x00);
}

namespace {

// The tail count first reads this much before the estimated end (a stamp is due at least every
// 0.7 s in MPEG program and transport streams), then more, while it finds no stamp: exact where no
// picture from the last stamp on may be shown out of order, where the pictures' places in showing
// order tell which is shown last, or where every picture read is stamped and one of them is a
// reference picture (the last one decoded is shown last: B pictures read after it are shown before).
// The window is a share of the file's bytes, and the last group's first picture may hold most of
// them: a short read often starts inside it and counts the pictures after it, which is enough.
constexpr double kExactWindows[] = {0.5, 1.0};
// A transport stream as a rule stamps every picture: a shorter read first, taken only where it tells
// the count exactly.
constexpr double kTransportWindow = 0.25;
// Where that cannot tell exactly, a longer file's count reads this much.
constexpr double kTailWindow = 2.5;
// A file this short is read whole when its tail cannot tell the count exactly.
constexpr double kWholeFileSeconds = 4.0;
// Never more pictures than this many seconds' worth: a wrong estimate must not turn a probe into a
// scan of a long file.
constexpr double kMaxReadSeconds = 8.0;
constexpr int kMaxPackets = 20000;
constexpr int kMpegIPicture = 1;
constexpr int kMpegPPicture = 2;
constexpr int kMpegBPicture = 3;

// What one read of a stream's last pictures found.
struct TailRead {
    std::int64_t lastStamped = -1;  // number of the last stamped picture
    std::int64_t lastShown = -1;    // the highest stamped number: with B pictures not the last read
    std::int64_t halves = 0;        // fields from that picture on, itself included (a frame is two)
    std::int64_t allHalves = 0;     // fields of every picture read
    bool wholeFile = false;         // read from the top to the end: every picture counted
    // A picture from the last stamped one on may be shown before one decoded ahead of it (a B
    // picture, or a picture whose type is not known): only then can pictures read before the last
    // stamp be shown after it, and only then does the count need more than that stamp and the
    // pictures after it.
    bool reorderAfterStamp = true;
    // One past the last picture shown, from the pictures' places in showing order (a group's first
    // place plus each picture's temporal reference) anchored on their stamps: exact with B pictures,
    // where the last stamp read may belong to a picture shown before the one decoded ahead of it.
    // -1 when the read cannot tell (no group header or stamp in it, field pictures, groups whose
    // places do not add up, stamps that disagree).
    std::int64_t shownEnd = -1;
    // Every picture counted carries its own stamp, is a whole frame of a known type, and one of them
    // is a reference (I or P) picture: the last reference decoded is the last picture shown, and it
    // is read, so the highest stamp is the last picture's.
    bool allStamped = true;
    bool referenceRead = false;

    // Whether the count from this read is exact.
    bool Exact() const
    {
        return wholeFile || shownEnd >= 0 || (lastStamped >= 0 && (!reorderAfterStamp || (allStamped && referenceRead)));
    }
};

// Follows the pictures' places in showing order from the first group of pictures header read on.
class ShowingOrder {
public:
    // One picture in reading order; `stamp` is its number from its time stamp, or -1.
    void Add(const MpegPictureHeader& header, bool field, std::int64_t stamp)
    {
        if (header.groupStart) {
            EndGroup();
            inGroup_ = true;
        }
        if (!inGroup_ || broken_)
            return;
        // Both fields of a frame share one place: leave field pictures to the other counts.
        if (field || header.temporalReference < 0) {
            broken_ = true;
            return;
        }
        const std::int64_t place = groupBase_ + header.temporalReference;
        ++groupPictures_;
        groupLast_ = std::max(groupLast_, static_cast<std::int64_t>(header.temporalReference));
        if (stamp >= 0)
            ++votes_[stamp - place];
    }

    // One past the last picture shown, or -1. The last group must be whole too: a file cut inside
    // it leaves places no picture fills.
    std::int64_t End()
    {
        EndGroup();
        if (broken_ || votes_.empty() || groupBase_ == 0)
            return -1;
        // Every stamp should tell the same first place. An encoder may stamp a last group's first
        // picture one off; that stamp is outvoted. In a program stream FFmpeg's parser may also put
        // a stamp on the picture decoded next to its own, a few places away in showing order with B
        // pictures: one such stamp among many that agree is left out. Stamps further apart in
        // numbers mean a splice or a jump: the places cannot be trusted.
        const auto most = std::max_element(votes_.begin(), votes_.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        int others = 0;
        for (const auto& [offset, count] : votes_) {
            if (offset == most->first)
                continue;
            if (offset < most->first - 1 || offset > most->first + 1) {
                if (count * kOutvotedShare <= most->second)
                    continue;
                return -1;
            }
            others += count;
        }
        if (others >= most->second)
            return -1;
        return most->first + groupBase_;
    }

private:
    void EndGroup()
    {
        if (!inGroup_)
            return;
        // A group's places run from 0 up without a gap: one for each of its pictures.
        if (groupLast_ + 1 != groupPictures_)
            broken_ = true;
        groupBase_ += groupPictures_;
        groupPictures_ = 0;
        groupLast_ = -1;
    }

    // A stamp far from the others is left out where they outnumber it this many times.
    static constexpr int kOutvotedShare = 4;

    bool inGroup_ = false;
    bool broken_ = false;
    std::int64_t groupBase_ = 0;
    std::int64_t groupPictures_ = 0;
    std::int64_t groupLast_ = -1;
    std::map<std::int64_t, int> votes_;  // first place the stamps tell -> how many tell it
};

// Reads the video packets of `stream` (the parser gives one packet per picture) from `windowSeconds`
// before the estimated end, or from the top when that is 0 or the file is no longer. On `own`, the
// stream's own context, when given: its streams are known already, so nothing is probed again (a
// second handle must probe the codec of each stream it meets, and an MPEG program stream's pictures
// are probed over many packets); `own` is left wherever the read stopped. Else on a second handle.
// Nothing when the file cannot be read there.
std::optional<TailRead> ReadTail(const AVFormatContext* ctx, AVFormatContext* own, const AVStream* stream, Rate rate,
                                 double estimatedSeconds, double windowSeconds)
{
    OpenedInput opened;
    if (!own) {
        opened = OpenWith(ctx->url, ctx->iformat, false);
        if (!opened.ctx)
            return std::nullopt;
    }
    AVFormatContext* tail = own ? own : opened.ctx.get();
    // Only the stamps the file holds: FFmpeg's own guesses for the others would be counted twice.
    const int flagsBefore = tail->flags;
    tail->flags |= AVFMT_FLAG_NOFILLIN;
    struct FlagsBack {
        AVFormatContext* ctx;
        int flags;
        ~FlagsBack() { ctx->flags = flags; }
    } flagsBack{tail, flagsBefore};
    bool seeked = false;
    if (windowSeconds > 0 && estimatedSeconds > windowSeconds) {
        const std::int64_t size = avio_size(tail->pb);
        if (size <= 0)
            return std::nullopt;
        const double share = windowSeconds / estimatedSeconds;
        const auto from = static_cast<std::int64_t>(static_cast<double>(size) * (1.0 - share));
        if (av_seek_frame(tail, -1, from, AVSEEK_FLAG_BYTE) < 0)
            return std::nullopt;
        seeked = true;
    } else if (own && av_seek_frame(tail, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
        return std::nullopt;  // the top of the file, where a second handle starts
    }
    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational frameTime{rate.den, rate.num};
    const auto maxPictures = static_cast<std::int64_t>(kMaxReadSeconds * rate.num / rate.den) + 1;
    const AVCodecID codec = stream->codecpar->codec_id;
    const bool typesKnown = codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG1VIDEO;
    TailRead r;
    r.wholeFile = !seeked;
    ShowingOrder order;
    std::int64_t pictures = 0;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    bool atEnd = false;
    for (int read = 0; read < kMaxPackets; ++read) {
        const int rc = av_read_frame(tail, packet.get());
        if (rc < 0) {
            atEnd = rc == AVERROR_EOF;
            break;
        }
        if (read + 1 == kMaxPackets)
            r.wholeFile = false;
        const AVStream* st = tail->streams[packet->stream_index];
        const bool ours = own ? packet->stream_index == stream->index
                              : st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->id == stream->id;
        const std::int64_t pts = packet->pts;
        const AVRational tb = st->time_base;
        // Interlaced MPEG-2 may code each field as a picture of its own: two packets to a frame.
        const bool field = ours && st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO &&
                           MpegFieldPicture(packet->data, static_cast<std::size_t>(packet->size));
        // Whether the count from here on may not be exact: a B picture, a picture of unknown type, or
        // a field picture (a stamp on a second field would fall between two frame numbers).
        const MpegPictureHeader header = ours && typesKnown
                                             ? ReadMpegPictureHeader(packet->data, static_cast<std::size_t>(packet->size))
                                             : MpegPictureHeader{};
        const bool mayReorder = ours && (header.type == 0 || header.type == kMpegBPicture || field);
        const bool whole = ours && typesKnown && MpegPictureStartsWhole(packet->data, static_cast<std::size_t>(packet->size));
        av_packet_unref(packet.get());
        if (!ours)
            continue;
        // After a jump into the middle of the file the first picture may be cut: never its stamp,
        // unless it begins with its own headers (a transport stream's packet of pictures starts
        // where a picture does). A jump into the file's last large picture then still counts the
        // ones after it, without reading further back.
        if (++pictures == 1 && seeked && !whole)
            continue;
        if (pictures > maxPictures) {
            r.lastStamped = -1;
            return r;
        }
        r.allHalves += field ? 1 : 2;
        r.allStamped = r.allStamped && pts != AV_NOPTS_VALUE && header.type != 0 && !field;
        r.referenceRead = r.referenceRead || header.type == kMpegIPicture || header.type == kMpegPPicture;
        if (pts == AV_NOPTS_VALUE) {
            r.halves += field ? 1 : 2;
            r.reorderAfterStamp = r.reorderAfterStamp || mayReorder;
            if (typesKnown)
                order.Add(header, field, -1);
            continue;
        }
        r.lastStamped = av_rescale_q_rnd(av_rescale_q(pts, tb, stream->time_base) - start, stream->time_base, frameTime,
                                         AV_ROUND_NEAR_INF);
        r.halves = field ? 1 : 2;
        r.reorderAfterStamp = mayReorder;
        r.lastShown = std::max(r.lastShown, r.lastStamped);
        if (typesKnown)
            order.Add(header, field, r.lastStamped);
    }
    // Only up to the end of the file: a read stopped early leaves its last group open.
    if (atEnd)
        r.shownEnd = order.End();
    return r;
}

// Pictures in a stream that stores no count, where FFmpeg estimated the length from the last time
// stamp it found. An MPEG program stream stamps only some pictures: small or static pictures go
// several to a pack under one stamp, so the estimate stops at the last stamped picture and the
// ones after it are lost. Counted from the video packets near the end: the last stamped packet's
// number, counted from the stream's start as the decoder numbers pictures, plus the packets after
// it. 0 when it cannot tell.
//
// The last second mostly tells: where no picture from the last stamp on may be shown out of order
// (MPEG video without B or field pictures there), the count is exact; so it is where the read holds a
// group of pictures header and a stamp after it, and the temporal references give every picture's
// place in showing order from there. Otherwise a file of a few seconds is read whole, and a longer
// one's last seconds: the last stamp and the pictures after it, at least the highest stamp.
std::int64_t CountTailPictures(const AVFormatContext* ctx, AVFormatContext* own, const AVStream* stream, Rate rate,
                               double estimatedSeconds)
{
    if (!ctx->url || !ctx->iformat)
        return 0;
    const AVCodecID codec = stream->codecpar->codec_id;
    std::optional<TailRead> found;
    if (codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG1VIDEO) {
        if (std::strcmp(ctx->iformat->name, "mpegts") == 0) {
            found = ReadTail(ctx, own, stream, rate, estimatedSeconds, kTransportWindow);
            if (found && !found->Exact())
                found.reset();
        }
        for (const double window : kExactWindows) {
            if (found)
                break;
            found = ReadTail(ctx, own, stream, rate, estimatedSeconds, window);
            if (!found || found->lastStamped >= 0 || found->wholeFile)
                break;
            found.reset();
        }
        if (found && !found->Exact())
            found.reset();
    }
    if (!found)
        found = ReadTail(ctx, own, stream, rate, estimatedSeconds, estimatedSeconds <= kWholeFileSeconds ? 0 : kTailWindow);
    if (!found || found->lastStamped < 0)
        return 0;
    const TailRead& r = *found;
    // Pictures leave in decoding order: with B pictures the last stamped one read is shown before the
    // reference read ahead of it, so the count reaches at least the highest stamp.
    // A whole file read needs no stamps at all: unstamped pictures of a stream with B pictures may
    // come before the last stamp read and still be shown after it.
    // Where the places in showing order add up, they tell the last picture shown itself.
    const std::int64_t counted = r.wholeFile        ? (r.allHalves + 1) / 2
                                 : r.shownEnd >= 0 ? r.shownEnd
                                                   : std::max(r.lastStamped + (r.halves + 1) / 2, r.lastShown + 1);
    // Unstamped pictures never span more than the read, and the estimate stopped at a stamp it saw:
    // a count far from it comes from a stamp that jumped (a wrap, a spliced file), not from the tail.
    const auto maxPictures = static_cast<std::int64_t>(kMaxReadSeconds * rate.num / rate.den) + 1;
    const auto estimated = static_cast<std::int64_t>(estimatedSeconds * rate.num / rate.den + 0.5);
    if (counted < estimated - maxPictures || counted > estimated + maxPictures)
        return 0;
    return counted;
}

}  // namespace

namespace {

std::int64_t CountFrames(const AVFormatContext* ctx, AVFormatContext* own, const AVStream* stream, Rate rate, bool* moved)
{
    if (!rate.IsValid())
        return 0;
    if (stream->nb_frames > 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return stream->nb_frames;
    const AVRational frameTime{rate.den, rate.num};
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const std::int64_t estimated = av_rescale_q_rnd(stream->duration, stream->time_base, frameTime, AV_ROUND_NEAR_INF);
        if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_PTS && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (own && moved)
                *moved = true;
            const std::int64_t counted =
                CountTailPictures(ctx, own, stream, rate, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
            if (counted > 0)
                return counted;
        }
        return estimated;
    }
    if (ctx->duration > 0 && ctx->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(ctx->duration, AVRational{1, AV_TIME_BASE}, frameTime, AV_ROUND_NEAR_INF);
    // No span between two stamps at all: in an MPEG stream a single picture (a still) has one stamp,
    // and FFmpeg's estimate gives nothing. Counted from the top, where the stream search found a
    // picture header to decode it by; a file without any length still reads no more than a few
    // seconds' worth before it gives up.
    if (ctx->duration_estimation_method == AVFMT_DURATION_FROM_PTS && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        stream->codecpar->width > 0 && stream->codecpar->height > 0) {
        if (own && moved)
            *moved = true;
        return CountTailPictures(ctx, own, stream, rate, 0.0);
    }
    return 0;
}

}  // namespace

std::int64_t StreamFrames(const AVFormatContext* ctx, const AVStream* stream, Rate rate)
{
    return CountFrames(ctx, nullptr, stream, rate, nullptr);
}

std::int64_t StreamFramesReadingIt(AVFormatContext* ctx, const AVStream* stream, Rate rate, bool& moved)
{
    moved = false;
    return CountFrames(ctx, ctx, stream, rate, &moved);
}

}  // namespace showpipe
