#include "Showpipe/CShowpipe.h"

#include "FfmpegHandles.h"
#include "Log.h"
#include "PictureConvert.h"
#include "Showpipe/MediaInput.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace showpipe;

namespace showpipe {

CodecPtr OpenDecoder(const AVStream& stream, int threads, bool strict)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream.codecpar) < 0)
        return nullptr;
    ctx->thread_count = threads;
    ctx->pkt_timebase = stream.time_base;
    if (strict) {
        // Report damage instead of hiding it: check sums, and fail on bit-stream errors.
        ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

int FindVideoStream(const AVFormatContext& ctx)
{
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        const AVStream* st = ctx.streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

int FindAudioStream(AVFormatContext& ctx)
{
    const int best = av_find_best_stream(&ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return best >= 0 ? best : -1;
}

}  // namespace showpipe

namespace {

constexpr std::int64_t kHnsPerSecond = 10'000'000;
constexpr AVRational kHnsBase{1, 10'000'000};
// Rate assumed for the length of a file without pictures, as the playout's time codes count it.
constexpr Rate kSoundOnlyRate{25, 1};
// A file whose first this-many pictures do not decode has no first picture worth showing.
constexpr int kFirstImagePacketLimit = 600;
constexpr bool kStrictDecoding = true;

std::filesystem::path NativePath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

// 10'000'000 / rate, rounded to the nearest 100 ns (333667 at 30000/1001, as capture drivers state it).
std::int64_t FrameDurationHns(Rate rate)
{
    return (kHnsPerSecond * rate.den * 2 + rate.num) / (2 * static_cast<std::int64_t>(rate.num));
}

// The length fields from a frame count. Hours, minutes and seconds are the whole seconds of the exact
// length; the frames are what remains such that the record's own arithmetic,
// ((h*3600 + m*60 + s) * 10'000'000 + f * duration) / duration, gives the count back exactly even at
// rates whose frame duration is not a whole number of 100-ns units.
void FillLength(tagMEDIAFILEINFO& info, std::int64_t frames, Rate rate, std::int64_t splitDuration)
{
    const __int128 hns = static_cast<__int128>(frames) * kHnsPerSecond * rate.den / rate.num;
    const std::int64_t lengthHns = static_cast<std::int64_t>(hns);
    const std::int64_t secondsTotal = lengthHns / kHnsPerSecond;
    const std::int64_t framesBefore = secondsTotal * kHnsPerSecond / splitDuration;
    info.lengthHns = lengthHns;
    info.totalFrames = frames;
    info.hours = static_cast<std::int32_t>(std::min<std::int64_t>(secondsTotal / 3600, std::numeric_limits<std::int32_t>::max()));
    info.minutes = static_cast<std::int32_t>(secondsTotal / 60 % 60);
    info.seconds = static_cast<std::int32_t>(secondsTotal % 60);
    info.frames = static_cast<std::int32_t>(std::max<std::int64_t>(0, frames - framesBefore));
}

void DisplayAspect(AVFormatContext* ctx, AVStream* st, tagMEDIAFILEINFO& info)
{
    AVRational sar = av_guess_sample_aspect_ratio(ctx, st, nullptr);
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    int x = 0;
    int y = 0;
    av_reduce(&x, &y, static_cast<std::int64_t>(st->codecpar->width) * sar.num,
              static_cast<std::int64_t>(st->codecpar->height) * sar.den, 1 << 20);
    info.aspectX = x;
    info.aspectY = y;
}

int FieldOrderCode(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB:
        return 1;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
        return 2;
    default:
        return 0;
    }
}

void FailRecord(tagMEDIAFILEINFO* info)
{
    *info = tagMEDIAFILEINFO{};
    info->status = kMediaStatusCannotOpen;
}

}  // namespace

struct CShowpipe::Impl {
    enum class State { Created, Ready, Released };
    State state = State::Created;
    Demuxer demuxer = Demuxer::Probe;      // for the next open
    Demuxer openedWith = Demuxer::Probe;   // of the open file
    FormatPtr ctx;
    std::string path;          // of the open file, for the log
    int video = -1;
    int audio = -1;
    bool packetsRead = false;  // the open file is no longer at its start

    void Close()
    {
        ctx.reset();
        path.clear();
        video = -1;
        audio = -1;
        packetsRead = false;
    }
};

CShowpipe::CShowpipe() : m_impl(std::make_unique<Impl>()) {}

CShowpipe::~CShowpipe() = default;

bool CShowpipe::Initial()
{
    if (m_impl->state == Impl::State::Released)
        return false;
    m_impl->state = Impl::State::Ready;
    return true;
}

bool CShowpipe::Uninitial()
{
    if (m_impl->state == Impl::State::Released)
        return false;
    m_impl->Close();
    m_impl->state = Impl::State::Created;
    return true;
}

void CShowpipe::Release()
{
    m_impl->Close();
    m_impl->state = Impl::State::Released;
}

bool CShowpipe::OpenFile(const QString& path)
{
    if (m_impl->state != Impl::State::Ready)
        return false;
    m_impl->Close();
    const auto native = NativePath(path);
    OpenedInput opened = OpenLocalMedia(native, m_impl->demuxer, true);
    if (!opened.ctx) {
        LOG4CPLUS_WARN(GraphLog(), "[media graph] cannot open \"" << native.string() << "\": " << opened.reason);
        return false;
    }
    m_impl->ctx = std::move(opened.ctx);
    m_impl->path = native.string();
    m_impl->openedWith = m_impl->demuxer;
    m_impl->video = FindVideoStream(*m_impl->ctx);
    m_impl->audio = FindAudioStream(*m_impl->ctx);
    return true;
}

bool CShowpipe::CloseFile()
{
    m_impl->Close();
    return true;
}

bool CShowpipe::GetFileInformation(tagMEDIAFILEINFO* info)
{
    if (!info)
        return false;
    AVFormatContext* ctx = m_impl->ctx.get();
    if (m_impl->state != Impl::State::Ready || !ctx) {
        FailRecord(info);
        return false;
    }
    tagMEDIAFILEINFO r{};
    std::int64_t frames = 0;
    if (m_impl->video >= 0) {
        AVStream* st = ctx->streams[m_impl->video];
        const Rate rate = VideoRate(ctx, st);
        r.streamFlags |= kMediaHasVideo;
        r.width = st->codecpar->width;
        r.height = st->codecpar->height;
        DisplayAspect(ctx, st, r);
        r.fieldOrder = FieldOrderCode(st->codecpar->field_order);
        if (rate.IsValid()) {
            r.rateNum = rate.num;
            r.rateDen = rate.den;
            r.frameDuration = FrameDurationHns(rate);
            // The file is closed or opened again after the information: the count may read it.
            bool moved = false;
            frames = StreamFramesReadingIt(ctx, st, rate, moved);
            m_impl->packetsRead = m_impl->packetsRead || moved;
            FillLength(r, frames, rate, r.frameDuration);
        } else {
            // A still or a stream without a believable rate: counted as sound-only files are.
            frames = StreamFrames(ctx, st, kSoundOnlyRate);
            FillLength(r, frames, kSoundOnlyRate, FrameDurationHns(kSoundOnlyRate));
        }
    } else if (m_impl->audio >= 0) {
        frames = StreamFrames(ctx, ctx->streams[m_impl->audio], kSoundOnlyRate);
        FillLength(r, frames, kSoundOnlyRate, FrameDurationHns(kSoundOnlyRate));
    }
    if (m_impl->audio >= 0) {
        const AVCodecParameters* par = ctx->streams[m_impl->audio]->codecpar;
        r.streamFlags |= kMediaHasAudio;
        r.audioChannels = par->ch_layout.nb_channels;
        r.audioSampleRate = par->sample_rate;
    }
    if (frames <= 0) {
        LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << m_impl->path << "\": the length is unknown or zero");
        FailRecord(info);
        return false;
    }
    r.status = kMediaStatusOk;
    *info = r;
    return true;
}

bool CShowpipe::GetFirstImage(MediaPicture& picture, PictureFormat format)
{
    AVFormatContext* ctx = m_impl->ctx.get();
    if (m_impl->state != Impl::State::Ready || !ctx || m_impl->video < 0)
        return false;
    if (m_impl->packetsRead) {
        // Seeking back to the first picture is unreliable in streams without an index (a transport
        // stream may land after it); opening again is exact and cheap beside the decode.
        OpenedInput again = OpenLocalMedia(m_impl->path, m_impl->openedWith, true);
        if (!again.ctx)
            return false;
        m_impl->ctx = std::move(again.ctx);
        ctx = m_impl->ctx.get();
        m_impl->video = FindVideoStream(*ctx);
        if (m_impl->video < 0)
            return false;
    }
    m_impl->packetsRead = true;
    AVStream* st = ctx->streams[m_impl->video];
    CodecPtr decoder = OpenDecoder(*st, 0, false);
    if (!decoder) {
        LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << m_impl->path << "\": no decoder for its pictures");
        return false;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return false;
    auto take = [&]() -> bool {
        if (avcodec_receive_frame(decoder.get(), frame.get()) < 0)
            return false;
        PictureConverter converter;
        MediaPicture out;
        if (!converter.Convert(*frame, format, out)) {
            LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << m_impl->path << "\": the first picture cannot be converted");
            return false;
        }
        picture = std::move(out);
        return true;
    };
    int videoPackets = 0;
    bool gotPicture = false;
    while (!gotPicture && videoPackets < kFirstImagePacketLimit) {
        const int rc = av_read_frame(ctx, packet.get());
        if (rc < 0) {
            avcodec_send_packet(decoder.get(), nullptr);  // the last pictures held in the decoder
            gotPicture = take();
            break;
        }
        if (packet->stream_index == m_impl->video) {
            ++videoPackets;
            // A packet the decoder refuses is skipped: a later one may still give the picture.
            avcodec_send_packet(decoder.get(), packet.get());
            gotPicture = take();
        }
        av_packet_unref(packet.get());
    }
    if (!gotPicture)
        LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << m_impl->path << "\": no picture decodes");
    return gotPicture;
}

namespace {

// How long one stream's packets last together, in the stream's time base. The sum of durations, not
// the span from the first time stamp to the last: joined files (DVD titles, recordings cut together)
// restart or jump their time stamps, and some demuxers repeat a time stamp, but every packet still
// lasts its duration.
struct StreamSpan {
    std::int64_t total = 0;
    std::int64_t previous = AV_NOPTS_VALUE;
    std::int64_t step = 0;  // the latest forward distance between two time stamps
    bool timed = false;

    void Add(const AVPacket& packet, const AVStream* st)
    {
        const std::int64_t ts = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (ts == AV_NOPTS_VALUE && packet.duration <= 0)
            return;
        if (ts != AV_NOPTS_VALUE) {
            if (previous != AV_NOPTS_VALUE && ts > previous)
                step = ts - previous;
            previous = ts;
        }
        // Some containers (MXF, MPEG) leave packet durations out: such a packet lasts as long as the
        // distance between the last two, or one frame period of the stream's rate.
        std::int64_t duration = packet.duration;
        if (duration <= 0)
            duration = step;
        if (duration <= 0 && st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
            duration = av_rescale_q(1, av_inv_q(st->avg_frame_rate), st->time_base);
        total += std::max<std::int64_t>(duration, 0);
        timed = true;
    }
    bool HasTimes() const { return timed; }
};

}  // namespace

int CShowpipe::VerifyMediaFile(const QString& path, unsigned verification, std::int64_t& measuredHns)
{
    if (m_impl->state != Impl::State::Ready)
        return kVerifyStatusNotReady;
    const auto native = NativePath(path);
    OpenedInput opened = OpenLocalMedia(native, Demuxer::Probe, false);
    if (!opened.ctx && opened.failure == OpenFailure::NotMedia)
        opened = OpenLocalMedia(native, Demuxer::MpegForce, false);
    if (!opened.ctx) {
        LOG4CPLUS_WARN(GraphLog(), "[media graph] cannot verify \"" << native.string() << "\": " << opened.reason);
        return opened.failure == OpenFailure::NotAFile ? kVerifyStatusNotAFile : kVerifyStatusNotMedia;
    }
    AVFormatContext* ctx = opened.ctx.get();
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return kVerifyStatusNotReady;
    const bool decode = verification == kVerifyDecodePictures;
    std::vector<StreamSpan> spans;
    CodecPtr decoder;
    int decodedStream = -1;
    int badPictures = 0;
    auto drain = [&] {
        while (true) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0)
                ++badPictures;
            av_frame_unref(frame.get());
        }
    };
    while (true) {
        const int rc = av_read_frame(ctx, packet.get());
        if (rc == AVERROR_EOF || (rc < 0 && ctx->pb && avio_feof(ctx->pb)))
            break;  // the end, or where a file cut short ends
        if (rc < 0) {
            LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << native.string() << "\" is damaged: " << AvErrorText(rc));
            return kVerifyStatusDamaged;
        }
        const int index = packet->stream_index;
        if (static_cast<std::size_t>(index) >= spans.size())
            spans.resize(static_cast<std::size_t>(index) + 1);
        spans[static_cast<std::size_t>(index)].Add(*packet, ctx->streams[index]);
        if (decode && ctx->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (!decoder && decodedStream < 0) {
                decodedStream = index;
                decoder = OpenDecoder(*ctx->streams[index], 0, kStrictDecoding);
                if (!decoder)
                    ++badPictures;
            }
            if (decoder && index == decodedStream) {
                if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
                    ++badPictures;
                drain();
            }
        }
        av_packet_unref(packet.get());
    }
    if (decoder) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    if (badPictures > 0) {
        LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << native.string() << "\": " << badPictures << " pictures do not decode");
        return kVerifyStatusBadPictures;
    }
    // The length is that of the pictures; of the sound when there are none.
    int measured = -1;
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        for (std::size_t i = 0; i < spans.size() && measured < 0; ++i) {
            const AVStream* st = ctx->streams[i];
            if (st->codecpar->codec_type == type && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
                spans[i].HasTimes())
                measured = static_cast<int>(i);
        }
    }
    if (measured < 0) {
        const bool anyMedia = std::any_of(ctx->streams, ctx->streams + ctx->nb_streams, [](const AVStream* st) {
            return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        });
        LOG4CPLUS_WARN(GraphLog(), "[media graph] \"" << native.string() << "\": "
                                                    << (anyMedia ? "no packet carries a time" : "neither pictures nor sound"));
        return anyMedia ? kVerifyStatusNoLength : kVerifyStatusNotMedia;
    }
    measuredHns = av_rescale_q(spans[static_cast<std::size_t>(measured)].total, ctx->streams[measured]->time_base, kHnsBase);
    return kVerifyStatusOk;
}

void CShowpipe::SetIfTransformFrameRate(int /*transform*/) {}

void CShowpipe::SetMpeg2DemultiplexerNumber(unsigned number)
{
    m_impl->demuxer = number == 1 ? Demuxer::MpegForce : Demuxer::Probe;
}
