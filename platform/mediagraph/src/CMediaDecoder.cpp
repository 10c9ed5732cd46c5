#include "Showpipe/CMediaDecoder.h"

#include "FfmpegHandles.h"
#include "Log.h"
#include "PictureConvert.h"
#include "Showpipe/MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace showpipe {

namespace {

constexpr std::int64_t kHnsPerSecond = 10'000'000;
constexpr AVRational kHnsBase{1, 10'000'000};
constexpr Rate kNominalRate{25, 1};  // positions of a file without pictures count at 25 frames/s
constexpr double kMinRate = 1.0 / 16.0;
constexpr double kMaxRate = 16.0;
// A caller's Pause waits at most this long for the decode thread (which may be inside a slow callback).
constexpr std::chrono::seconds kTakeLimit{2};

using Clock = std::chrono::steady_clock;

struct SwrFree {
    void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

std::int64_t FrameToHns(std::int64_t frame, Rate rate)
{
    return static_cast<std::int64_t>(static_cast<__int128>(frame) * kHnsPerSecond * rate.den / rate.num);
}

}  // namespace

struct CMediaDecoder::Media {
    std::filesystem::path path;
    DecoderSettings settings;
    FormatPtr ctx;
    int video = -1;
    int audio = -1;
    CodecPtr vdec;
    CodecPtr adec;
    std::unique_ptr<SwrContext, SwrFree> swr;
    PictureConverter converter;
    MediaPicture picture;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    FramePtr aframe{av_frame_alloc()};
    FramePtr kept{av_frame_alloc()};  // a seek's last picture before the target
    Rate rate = kNominalRate;
    AVRational tb{1, 1};        // of the stream that positions count in
    std::int64_t start = 0;     // its first time stamp
    // FFmpeg found no first stamp for the pictures (a still's single picture is stamped, but the
    // stream search leaves its start unset): the first picture decoded gives it.
    bool startFromFirstPicture = false;
    int aspectX = 0;
    int aspectY = 0;
    int width = 0;
    int height = 0;

    bool readEnd = false;
    bool videoFlushed = false;
    std::int64_t lastIndex = -1;
    bool pending = false;       // `frame` holds a picture not yet delivered, number `pendingIndex`
    std::int64_t pendingIndex = 0;
    int stampsOneAhead = 0;     // stamps in a row one frame ahead of the count (NextPictureIndex)
    std::vector<std::int16_t> pcm;
    int pcmFrames = 0;          // sound waiting in `pcm` (files without pictures)
    std::int64_t pcmHns = 0;
    std::int64_t audioHns = 0;  // end of the sound decoded so far
    int badPackets = 0;
    // Sound decoded while a seek reads up to its picture that lasts past the picture's time: a
    // decoder that holds pictures back (H.264 on several threads) has read it before the picture
    // comes out, and it belongs to the picture and those after it.
    struct HeldSound {
        std::int64_t hns = 0;
        std::vector<std::int16_t> samples;
    };
    std::vector<HeldSound> seekSound;

    std::int64_t IndexOf(std::int64_t ts)
    {
        if (ts == AV_NOPTS_VALUE)
            return lastIndex + 1;
        return av_rescale_q_rnd(ts - start, tb, AVRational{rate.den, rate.num}, AV_ROUND_NEAR_INF);
    }

    // Pictures come out in display order, so each is the one after the last unless its own stamp
    // says otherwise. An MPEG program stream stamps only some pictures and FFmpeg guesses the times of
    // the others from the pack layout; with small pictures, several to a pack, even a stamp can land
    // on the picture before its own. Trusted, that put each picture under the next one's number until
    // the next stamp. So a stamp one frame ahead of the count is taken only when the next stamp
    // agrees (a picture really missing); a larger gap at once.
    std::int64_t NextPictureIndex(const AVFrame& picture)
    {
        const std::int64_t counted = lastIndex + 1;
        if (lastIndex < 0 && startFromFirstPicture && picture.best_effort_timestamp != AV_NOPTS_VALUE) {
            start = picture.best_effort_timestamp;
            startFromFirstPicture = false;
        }
        if (lastIndex < 0)
            return std::max(IndexOf(picture.best_effort_timestamp), counted);
        if (picture.pts == AV_NOPTS_VALUE)
            return counted;
        const std::int64_t stamped = IndexOf(picture.pts);
        if (stamped <= counted) {
            stampsOneAhead = 0;
            return counted;
        }
        if (stamped == counted + 1 && ++stampsOneAhead < 2)
            return counted;
        stampsOneAhead = 0;
        return stamped;
    }

    void Restart()
    {
        stampsOneAhead = 0;
        if (vdec)
            avcodec_flush_buffers(vdec.get());
        if (adec)
            avcodec_flush_buffers(adec.get());
        if (swr)
            swr_init(swr.get());
        readEnd = false;
        videoFlushed = false;
        lastIndex = -1;
        pending = false;
        pcmFrames = 0;
    }
};

namespace {

using AudioSink = std::function<void(const AudioSample&)>;

bool OpenMedia(CMediaDecoder::Media& m);

// Resamples one decoded sound frame into m.pcm (16-bit interleaved) and hands it on when asked.
void TakeSound(CMediaDecoder::Media& m, const AudioSink* sink)
{
    const AVFrame& af = *m.aframe;
    const int channels = m.settings.audioChannels;
    const int capacity = swr_get_out_samples(m.swr.get(), af.nb_samples);
    if (capacity <= 0)
        return;
    m.pcm.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels));
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(m.pcm.data())};
    const int made = swr_convert(m.swr.get(), out, capacity, const_cast<const std::uint8_t**>(af.extended_data), af.nb_samples);
    if (made <= 0)
        return;
    const AVStream* st = m.ctx->streams[m.audio];
    const std::int64_t ts = af.best_effort_timestamp;
    const std::int64_t first = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const std::int64_t hns = ts == AV_NOPTS_VALUE ? m.audioHns : av_rescale_q(ts - first, st->time_base, kHnsBase);
    m.audioHns = hns + static_cast<std::int64_t>(made) * kHnsPerSecond / m.settings.audioSampleRate;
    m.pcmFrames = made;
    m.pcmHns = hns;
    if (sink && *sink)
        (*sink)(AudioSample{m.pcm.data(), made, channels, m.settings.audioSampleRate, hns});
}

void DrainSound(CMediaDecoder::Media& m, const AudioSink* sink)
{
    while (avcodec_receive_frame(m.adec.get(), m.aframe.get()) >= 0) {
        TakeSound(m, sink);
        av_frame_unref(m.aframe.get());
    }
}

// Reads one packet and feeds it to its decoder; sound decoded on the way goes to `sink` (when given).
// False once the file has no more packets (the decoders are then told so).
bool ReadPacket(CMediaDecoder::Media& m, const AudioSink* sink)
{
    if (m.readEnd)
        return false;
    const int rc = av_read_frame(m.ctx.get(), m.packet.get());
    if (rc < 0) {
        // The end, or a read error: a damaged or cut file plays as far as it goes.
        m.readEnd = true;
        if (m.adec) {
            avcodec_send_packet(m.adec.get(), nullptr);
            DrainSound(m, sink);
        }
        return false;
    }
    if (m.packet->stream_index == m.video && m.vdec) {
        if (avcodec_send_packet(m.vdec.get(), m.packet.get()) < 0)
            ++m.badPackets;
    } else if (m.packet->stream_index == m.audio && m.adec) {
        if (avcodec_send_packet(m.adec.get(), m.packet.get()) < 0)
            ++m.badPackets;
        DrainSound(m, sink);
    }
    av_packet_unref(m.packet.get());
    return true;
}

// Decodes the next picture into m.frame (m.pending, m.pendingIndex). False at the end.
bool DecodePicture(CMediaDecoder::Media& m, const AudioSink* sink)
{
    while (true) {
        const int rc = avcodec_receive_frame(m.vdec.get(), m.frame.get());
        if (rc >= 0) {
            m.pendingIndex = m.NextPictureIndex(*m.frame);
            m.lastIndex = m.pendingIndex;
            m.pending = true;
            return true;
        }
        if (rc != AVERROR(EAGAIN))
            return false;  // the decoder has given everything
        if (!ReadPacket(m, sink)) {
            if (m.videoFlushed)
                return false;
            avcodec_send_packet(m.vdec.get(), nullptr);
            m.videoFlushed = true;
        }
    }
}

// Decodes sound until a block waits in m.pcm (files without pictures). False at the end.
bool DecodeSoundBlock(CMediaDecoder::Media& m)
{
    m.pcmFrames = 0;
    while (m.pcmFrames == 0) {
        const int rc = avcodec_receive_frame(m.adec.get(), m.aframe.get());
        if (rc >= 0) {
            TakeSound(m, nullptr);
            av_frame_unref(m.aframe.get());
            continue;
        }
        if (rc != AVERROR(EAGAIN) || !ReadPacket(m, nullptr))
            return m.pcmFrames > 0;
    }
    return true;
}

// A sound decoder is never asked for its length: its open spares FFmpeg's read of the file's tail.
TailEstimate TailOf(const CMediaDecoder::Media& m)
{
    return m.settings.streams == DecoderStreams::SoundOnly ? TailEstimate::Skip : TailEstimate::Read;
}

bool Reopen(CMediaDecoder::Media& m)
{
    OpenedInput again = OpenLocalMedia(m.path, Demuxer::Probe, true, TailOf(m));
    if (!again.ctx)
        return false;
    m.ctx = std::move(again.ctx);
    return true;
}

// Goes to picture `target`: from the key picture before it, decoding up to it. True with the picture
// pending; false when the file ends first. Files without an index (program and transport streams)
// are searched by time stamps and may land after the target: the search then starts further back,
// and at last from the top of the file, so the picture is always the one asked for.
bool SeekTo(CMediaDecoder::Media& m, std::int64_t target)
{
    target = std::max<std::int64_t>(target, 0);
    const int index = m.video >= 0 ? m.video : m.audio;
    const AVRational frameTime{m.rate.den, m.rate.num};
    for (const std::int64_t backSeconds : {0, 1, 4, 16, -1}) {
        const std::int64_t backFrames = backSeconds * m.rate.num / m.rate.den;
        if (backSeconds < 0 || target - backFrames <= 0) {
            if (!Reopen(m))
                return false;
        } else {
            const std::int64_t ts = m.start + av_rescale_q(target - backFrames, frameTime, m.tb);
            if (av_seek_frame(m.ctx.get(), index, ts, AVSEEK_FLAG_BACKWARD) < 0)
                continue;
        }
        m.Restart();
        m.seekSound.clear();
        if (m.video < 0) {
            m.audioHns = FrameToHns(target, m.rate);
            return true;
        }
        const std::int64_t targetHns = FrameToHns(target, m.rate);
        const AudioSink keep = [&m, targetHns](const AudioSample& s) {
            const std::int64_t end = s.positionHns + static_cast<std::int64_t>(s.frames) * kHnsPerSecond / s.sampleRate;
            if (end <= targetHns)
                return;
            // From the target on only: the part before it went with the pictures before it.
            const std::int64_t skip = s.positionHns < targetHns ? (targetHns - s.positionHns) * s.sampleRate / kHnsPerSecond : 0;
            if (skip >= s.frames)
                return;
            CMediaDecoder::Media::HeldSound held;
            held.hns = s.positionHns < targetHns ? targetHns : s.positionHns;
            held.samples.assign(s.samples + skip * s.channels, s.samples + static_cast<std::ptrdiff_t>(s.frames) * s.channels);
            m.seekSound.push_back(std::move(held));
        };
        bool first = true;
        bool tooLate = false;
        av_frame_unref(m.kept.get());
        std::int64_t keptIndex = -1;
        while (DecodePicture(m, &keep)) {
            if (first && m.pendingIndex > target && backSeconds >= 0) {
                tooLate = true;
                break;
            }
            first = false;
            if (m.pendingIndex >= target)
                return true;
            av_frame_unref(m.kept.get());
            av_frame_move_ref(m.kept.get(), m.frame.get());
            keptIndex = m.pendingIndex;
            m.pending = false;
        }
        if (first && backSeconds >= 0)
            tooLate = true;  // landed at the end: no picture after the search point
        if (!tooLate) {
            if (keptIndex < 0)
                return false;
            // The target lies beyond the end: the last picture there is.
            av_frame_unref(m.frame.get());
            av_frame_move_ref(m.frame.get(), m.kept.get());
            m.pending = true;
            m.pendingIndex = keptIndex;
            return true;
        }
    }
    return false;
}

// The scheduling of the threads that decode for air: real time (SCHED_RR) at a low priority where
// the process may, below every thread with a deadline of a frame (the card's clock 10 and delivery 9,
// the caption service's 6 to 8, the engine's time code 5) and above all ordinary work. A nice value
// alone did not hold on a busy machine: with session groups (autogroup, on in most distributions) the
// kernel first shares a processor equally between the sessions that want it, and nice only orders
// threads within their own session; every busy session beside the program took a share as large as
// the decoder's, and a 1080 decoder fell behind its pictures ahead. Real-time threads run before any
// group's. The threads sleep once their pictures are decoded ahead, so they take no more than the
// stream needs; round robin shares a processor between the decoders of several channels.
constexpr int kOnAirPriority = 2;
// Where real time is refused but a nice value is not (an RLIMIT_NICE allowance): ten steps above
// ordinary work, which at least orders the decoder before the program's own other work.
constexpr int kOnAirNice = -10;

// Raises the calling thread for the lifetime of the object, so the threads it starts meanwhile
// (the codec's pool, the decoding thread) inherit the raised scheduling, then puts it back. Raising
// needs root, CAP_SYS_NICE or an RLIMIT_RTPRIO allowance; without it everything decodes at the
// caller's priority. The outcome is logged once per process.
class RaisedWhileStarting {
public:
    explicit RaisedWhileStarting(bool raise)
    {
        if (!raise)
            return;
        int policy = 0;
        sched_param before{};
        if (::pthread_getschedparam(::pthread_self(), &policy, &before) != 0)
            return;
        if (policy == SCHED_FIFO || policy == SCHED_RR)
            return;  // real time already (a decoder opened on a real-time thread): inherited as it is
        sched_param rt{};
        rt.sched_priority = kOnAirPriority;
        const int rtError = ::pthread_setschedparam(::pthread_self(), SCHED_RR, &rt);
        if (rtError == 0) {
            m_policy = policy;
            m_param = before;
            Log([] {
                LOG4CPLUS_INFO_FMT(GraphLog(), "[decoder] decoding for air at real-time SCHED_RR priority %d", kOnAirPriority);
            });
            return;
        }
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, tid);
        if ((nice == -1 && errno != 0) || nice <= kOnAirNice)
            return;
        const bool raised = ::setpriority(PRIO_PROCESS, tid, kOnAirNice) == 0;
        const int niceError = errno;
        Log([&] {
            if (raised)
                LOG4CPLUS_INFO_FMT(GraphLog(), "[decoder] decoding for air at nice %d (real time refused: %s)", kOnAirNice,
                                   std::strerror(rtError));
            else
                LOG4CPLUS_INFO_FMT(GraphLog(), "[decoder] decoding for air at the caller's priority (real time refused: "
                                               "%s, nice %d refused: %s; needs root or CAP_SYS_NICE)",
                                   std::strerror(rtError), kOnAirNice, std::strerror(niceError));
        });
        if (raised) {
            m_tid = tid;
            m_nice = nice;
        }
    }
    ~RaisedWhileStarting()
    {
        // Lowering needs no right.
        if (m_policy)
            ::pthread_setschedparam(::pthread_self(), *m_policy, &m_param);
        if (m_tid)
            ::setpriority(PRIO_PROCESS, *m_tid, m_nice);
    }
    RaisedWhileStarting(const RaisedWhileStarting&) = delete;
    RaisedWhileStarting& operator=(const RaisedWhileStarting&) = delete;

private:
    template <class Say>
    static void Log(Say&& say)
    {
        if (!s_logged.exchange(true))
            say();
    }
    static inline std::atomic<bool> s_logged{false};  // one line per process, whichever way it went

    std::optional<int> m_policy;  // the caller's, when raised to real time
    sched_param m_param{};
    std::optional<id_t> m_tid;    // the caller's, when raised by nice
    int m_nice = 0;
};

bool OpenMedia(CMediaDecoder::Media& m)
{
    if (!m.ctx) {
        OpenedInput opened = OpenLocalMedia(m.path, Demuxer::Probe, true, TailOf(m));
        if (!opened.ctx) {
            LOG4CPLUS_WARN(GraphLog(), "[decoder] cannot open \"" << m.path.string() << "\": " << opened.reason);
            return false;
        }
        m.ctx = std::move(opened.ctx);
    }
    AVFormatContext* ctx = m.ctx.get();
    m.video = m.settings.streams == DecoderStreams::SoundOnly ? -1 : FindVideoStream(*ctx);
    m.audio = m.settings.streams == DecoderStreams::PicturesOnly ? -1 : FindAudioStream(*ctx);
    if (m.video >= 0) {
        AVStream* st = ctx->streams[m.video];
        {
            // The codec's threads start here and keep what they inherit.
            const RaisedWhileStarting raised(m.settings.onAir);
            m.vdec = OpenDecoder(*st, 0, false);
        }
        if (!m.vdec) {
            LOG4CPLUS_WARN(GraphLog(), "[decoder] \"" << m.path.string() << "\": no decoder for its pictures");
            m.video = -1;
        } else {
            const Rate rate = VideoRate(ctx, st);
            m.rate = rate.IsValid() ? rate : kNominalRate;
            m.tb = st->time_base;
            m.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            m.startFromFirstPicture = st->start_time == AV_NOPTS_VALUE;
            AVRational sar = av_guess_sample_aspect_ratio(ctx, st, nullptr);
            if (sar.num <= 0 || sar.den <= 0)
                sar = AVRational{1, 1};
            av_reduce(&m.aspectX, &m.aspectY, static_cast<std::int64_t>(st->codecpar->width) * sar.num,
                      static_cast<std::int64_t>(st->codecpar->height) * sar.den, 1 << 20);
            m.width = m.settings.width > 0 ? m.settings.width : st->codecpar->width;
            m.height = m.settings.height > 0 ? m.settings.height : st->codecpar->height;
            if (m.settings.pictureFormat == PictureFormat::YCbCr422 && m.width % 2 != 0)
                ++m.width;
        }
    }
    if (m.audio >= 0) {
        AVStream* st = ctx->streams[m.audio];
        m.adec = OpenDecoder(*st, 1, false);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, m.settings.audioChannels);
        SwrContext* swr = nullptr;
        if (m.adec && swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m.settings.audioSampleRate, &m.adec->ch_layout,
                                          m.adec->sample_fmt, m.adec->sample_rate, 0, nullptr) >= 0 &&
            swr_init(swr) >= 0) {
            m.swr.reset(swr);
        } else {
            swr_free(&swr);
            m.adec.reset();
            m.audio = -1;
            LOG4CPLUS_WARN(GraphLog(), "[decoder] \"" << m.path.string() << "\": its sound cannot be decoded");
        }
        av_channel_layout_uninit(&outLayout);
        if (m.video < 0 && m.audio >= 0) {
            m.tb = st->time_base;
            m.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        }
    }
    if (m.video < 0 && m.audio < 0)
        return false;
    return m.packet && m.frame && m.aframe && m.kept;
}

}  // namespace

CMediaDecoder::CMediaDecoder() = default;

CMediaDecoder::~CMediaDecoder()
{
    Close();
}

bool CMediaDecoder::Open(const std::filesystem::path& path, const DecoderSettings& settings, VideoCallback video, AudioCallback audio,
                         EndCallback end)
{
    return Open(nullptr, path, settings, std::move(video), std::move(audio), std::move(end));
}

bool CMediaDecoder::Open(FormatPtr opened, const std::filesystem::path& path, const DecoderSettings& settings,
                         VideoCallback video, AudioCallback audio, EndCallback end)
{
    Close();
    if (settings.audioChannels < 1 || settings.audioChannels > 16 || settings.audioSampleRate < 8000 ||
        settings.audioSampleRate > 192000 || settings.streams == DecoderStreams::Invalid || (settings.pictureFormat != PictureFormat::Bgra && settings.pictureFormat != PictureFormat::YCbCr422))
        return false;
    auto media = std::make_unique<Media>();
    media->path = path;
    media->settings = settings;
    media->ctx = std::move(opened);  // null: OpenMedia opens the file
    if (!OpenMedia(*media))
        return false;
    // Outside the lock: a file without a stored count may read its last seconds to count them,
    // unless the caller counted them already at the rate the pictures count at here.
    const std::optional<DecoderSettings::KnownLength>& known = settings.knownLength;
    std::int64_t frameCount = 0;
    if (known && known->frames > 0 && media->video >= 0 && known->rateDen > 0 &&
        std::int64_t{known->rateNum} * media->rate.den == std::int64_t{media->rate.num} * known->rateDen) {
        frameCount = known->frames;
    } else {
        const int counted = media->video >= 0 ? media->video : media->audio;
        frameCount = StreamFrames(media->ctx.get(), media->ctx->streams[counted], media->rate);
    }
    {
        std::lock_guard lock(m_mutex);
        m_command = Command{};
        m_takenSerial = 0;
        m_idle = false;
        m_state = DecoderState::Paused;
        m_positionFrame = 0;
        m_positionHns = 0;
        m_frameDurationHns = media->video >= 0 ? (kHnsPerSecond * media->rate.den * 2 + media->rate.num) / (2 * std::int64_t{media->rate.num}) : 0;
        m_frameCount = frameCount;
    }
    m_media = std::move(media);
    m_video = std::move(video);
    m_audio = std::move(audio);
    m_end = std::move(end);
    const RaisedWhileStarting raised(settings.onAir);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

void CMediaDecoder::Close()
{
    if (!m_thread.joinable())
        return;
    if (std::this_thread::get_id() == m_thread.get_id()) {
        LOG4CPLUS_ERROR(GraphLog(), "[decoder] Close called from inside a callback: refused");
        return;
    }
    m_thread.request_stop();
    m_thread.join();
    m_thread = std::jthread();
    m_media.reset();
    m_video = nullptr;
    m_audio = nullptr;
    m_end = nullptr;
    std::lock_guard lock(m_mutex);
    m_state = DecoderState::Closed;
    m_threadId = {};
}

void CMediaDecoder::Post(const std::function<void(Command&)>& change, bool waitTaken)
{
    std::unique_lock lock(m_mutex);
    if (m_state == DecoderState::Closed)
        return;
    change(m_command);
    const std::uint64_t serial = ++m_command.serial;
    m_idle = false;
    m_changed.notify_all();
    if (waitTaken && std::this_thread::get_id() != m_threadId)
        m_changed.wait_for(lock, kTakeLimit, [&] { return m_takenSerial >= serial || m_state == DecoderState::Closed; });
}

void CMediaDecoder::Play()
{
    Post([](Command& c) { c.play = true; }, false);
}

void CMediaDecoder::Pause()
{
    Post([](Command& c) { c.play = false; }, true);
}

void CMediaDecoder::Seek(std::int64_t frame)
{
    Post(
        [&](Command& c) {
            c.seek = frame;
            c.steps = 0;
        },
        false);
}

void CMediaDecoder::Step(std::int64_t frames)
{
    Post([&](Command& c) { c.steps += frames; }, false);
}

void CMediaDecoder::SetRate(double rate)
{
    Post([&](Command& c) { c.rate = std::clamp(rate, kMinRate, kMaxRate); }, false);
}

void CMediaDecoder::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
}

DecoderState CMediaDecoder::GetState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::int64_t CMediaDecoder::GetPositionFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_positionFrame;
}

std::int64_t CMediaDecoder::GetPositionHns() const
{
    std::lock_guard lock(m_mutex);
    return m_positionHns;
}

std::int64_t CMediaDecoder::GetFrameDurationHns() const
{
    std::lock_guard lock(m_mutex);
    return m_frameDurationHns;
}

std::int64_t CMediaDecoder::GetFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frameCount;
}

bool CMediaDecoder::WaitIdle(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
        return m_state == DecoderState::Closed || (m_idle && m_takenSerial == m_command.serial);
    });
}

void CMediaDecoder::Run(std::stop_token stop)
{
    {
        // Before any callback: a callback that pauses must not wait for its own thread.
        std::lock_guard lock(m_mutex);
        m_threadId = std::this_thread::get_id();
    }
    Media& m = *m_media;
    const AudioSink sound = [this](const AudioSample& sample) {
        if (!m_audio)
            return;
        const int volume = m_volume.load();
        if (volume < 100) {
            auto* samples = const_cast<std::int16_t*>(sample.samples);
            for (int i = 0; i < sample.frames * sample.channels; ++i)
                samples[i] = static_cast<std::int16_t>(samples[i] * volume / 100);
        }
        m_audio(sample);
    };
    auto publish = [&](std::int64_t frame, std::int64_t hns, std::optional<DecoderState> state) {
        std::lock_guard lock(m_mutex);
        m_positionFrame = frame;
        m_positionHns = hns;
        if (state)
            m_state = *state;
    };
    // Hands the pending picture to the callback; the position moves to it.
    auto deliverPicture = [&] {
        m.pending = false;
        const std::int64_t index = m.pendingIndex;
        const std::int64_t hns = FrameToHns(index, m.rate);
        publish(index, hns, std::nullopt);
        if (!m_video)
            return;
        if (!m.converter.Convert(*m.frame, m.settings.pictureFormat, m.picture, m.width, m.height)) {
            ++m.badPackets;
            return;
        }
        m_video(VideoSample{m.picture, index, hns, m.aspectX, m.aspectY});
    };
    // The sound a seek kept, once its picture is out: same volume and order as any other.
    auto deliverSeekSound = [&] {
        for (auto& held : m.seekSound) {
            const int channels = m.settings.audioChannels;
            sound(AudioSample{held.samples.data(), static_cast<int>(held.samples.size()) / channels, channels,
                              m.settings.audioSampleRate, held.hns});
        }
        m.seekSound.clear();
    };
    auto deliverSound = [&] {
        const std::int64_t hns = m.pcmHns;
        publish(hns * m.rate.num / (kHnsPerSecond * m.rate.den), hns, std::nullopt);
        sound(AudioSample{m.pcm.data(), m.pcmFrames, m.settings.audioChannels, m.settings.audioSampleRate, hns});
        m.pcmFrames = 0;
    };
    bool atEnd = false;
    auto reachEnd = [&] {
        if (atEnd)
            return;
        atEnd = true;
        {
            std::lock_guard lock(m_mutex);
            m_state = DecoderState::Ended;
        }
        if (m_end)
            m_end();
    };

    // The first picture is shown at once, as a cued clip shows it.
    if (m.video >= 0 && DecodePicture(m, &sound))
        deliverPicture();
    else if (m.video >= 0)
        reachEnd();

    bool wasPlaying = false;
    Clock::time_point anchorTime{};
    std::int64_t anchorHns = 0;
    double anchorRate = 1.0;
    while (!stop.stop_requested()) {
        Command command;
        {
            std::lock_guard lock(m_mutex);
            command = m_command;
            m_command.seek.reset();
            m_command.steps = 0;
            m_takenSerial = command.serial;
            if (!atEnd)
                m_state = command.play ? DecoderState::Playing : DecoderState::Paused;  // as taken, before Pause returns
            m_changed.notify_all();
        }
        if (command.seek) {
            atEnd = false;
            // Not clamped to the header's count: it is an estimate for some files. A target beyond
            // the end shows the last picture.
            if (SeekTo(m, std::max<std::int64_t>(*command.seek, 0))) {
                if (m.video >= 0) {
                    deliverPicture();
                    deliverSeekSound();
                } else {
                    publish(*command.seek, m.audioHns, std::nullopt);
                }
            } else {
                reachEnd();
            }
            wasPlaying = false;  // the clock starts again from here
        }
        if (command.steps != 0 && !command.play && m.video >= 0) {
            if (command.steps < 0) {
                const std::int64_t position = GetPositionFrame();
                atEnd = false;
                if (SeekTo(m, std::max<std::int64_t>(position + command.steps, 0))) {
                    deliverPicture();
                    m.seekSound.clear();  // stepping back while paused plays no sound
                }
            } else {
                for (std::int64_t i = 0; i < command.steps && !atEnd; ++i) {
                    if (!m.pending && !DecodePicture(m, &sound))
                        reachEnd();
                    else
                        deliverPicture();
                }
            }
        }
        const bool playing = command.play && !atEnd;
        if (!atEnd)
            publish(GetPositionFrame(), GetPositionHns(), playing ? DecoderState::Playing : DecoderState::Paused);
        if (!playing) {
            wasPlaying = false;
            std::unique_lock lock(m_mutex);
            m_idle = true;
            m_changed.notify_all();
            m_changed.wait(lock, stop, [&] { return m_command.serial != command.serial; });
            m_idle = false;
            continue;
        }
        // Playing: the next picture (or block of sound) at its time.
        const AudioSink* soundWhilePlaying = command.rate == 1.0 ? &sound : nullptr;
        bool ready = m.video >= 0 ? (m.pending || DecodePicture(m, soundWhilePlaying)) : (m.pcmFrames > 0 || DecodeSoundBlock(m));
        if (!ready) {
            reachEnd();
            continue;
        }
        const std::int64_t dueHns = m.video >= 0 ? FrameToHns(m.pendingIndex, m.rate) : m.pcmHns;
        if (!wasPlaying || anchorRate != command.rate) {
            anchorTime = Clock::now();
            anchorHns = dueHns;
            anchorRate = command.rate;
            wasPlaying = true;
        }
        if (m.settings.paced) {
            const auto offset = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(dueHns - anchorHns) * 100.0 / command.rate));
            std::unique_lock lock(m_mutex);
            m_idle = true;
            m_changed.notify_all();
            const bool changed =
                m_changed.wait_until(lock, stop, anchorTime + offset, [&] { return m_command.serial != command.serial; });
            m_idle = false;
            if (changed || stop.stop_requested())
                continue;  // the picture stays pending for what was asked
        }
        if (m.video >= 0)
            deliverPicture();
        else if (command.rate == 1.0)
            deliverSound();
        else
            m.pcmFrames = 0;
    }
}

}  // namespace showpipe
