/*
 * Turns the channel's output frames into an MPEG transport stream. Open builds the whole FFmpeg
 * chain and starts the thread; Push copies a picture with its sound into a bounded queue; Run
 * takes items off it, converts the picture to YUV, regroups the sound into encoder-sized blocks
 * and hands the packets to the muxer. The Muxer belongs to the thread until Close has joined it,
 * and only then does Close flush the encoders and write the trailer. The mutex covers the queue,
 * the spare items and the closing flag, never the encoding itself.
 */
#include "output/ProgramEncoder.h"

#include "playback/FrameSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vexmira {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

// At 25 frames a second, 8 frames let the encoder fall 320 ms behind before Push drops or waits.
constexpr std::size_t kQueueFrames = 8;

std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// Owns every FFmpeg object except the two streams, which belong to the format context and go with
// it. videoPts counts pictures and audioPts counts samples per channel, each in its encoder's time
// base. Once failed is set it stays set, and nothing more is encoded.
struct CProgramEncoder::Muxer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    AVAudioFifo* fifo = nullptr;
    SwsContext* sws = nullptr;
    std::int64_t videoPts = 0;
    std::int64_t audioPts = 0;
    std::string finalPath;  // files: renamed from partPath when finished
    std::string partPath;
    bool headerWritten = false;
    bool failed = false;

    // Also runs on a half-built Muxer when Open gives up early, so any pointer may still be null.
    // The I/O context is closed separately because avformat_free_context does not close it.
    ~Muxer()
    {
        sws_freeContext(sws);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_packet_free(&packet);
        av_frame_free(&sound);
        av_frame_free(&picture);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame and writes out every packet the encoder has ready. EAGAIN means it wants
    // more input and EOF that it is fully flushed; both count as success. A null frame starts the
    // flush, after which that encoder takes no more frames.
    bool Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(codec, frame) < 0)
            return false;
        while (true) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            // The muxer chooses its own stream time base when the header is written; MPEG-TS uses
            // 1/90000, so picture 1 at 25 frames a second becomes 3600.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }

    // Cuts the queued samples into blocks of the encoder's frame size, 1152 for MP2. At 25 frames
    // a second a picture brings 1920 samples: the first call sends one block and keeps 768, the
    // second sends two and keeps 384. With `all`, the last short block goes out too.
    bool DrainSound(bool all)
    {
        while (av_audio_fifo_size(fifo) >= (all ? 1 : audio->frame_size)) {
            const int n = std::min(av_audio_fifo_size(fifo), audio->frame_size);
            // The encoder may still hold the previous block, so each one gets a fresh buffer.
            // Unref also clears the format fields, which is why they are set again every time.
            av_frame_unref(sound);
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            sound->nb_samples = audio->frame_size;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            if (av_frame_get_buffer(sound, 0) < 0)
                return false;
            // Silence goes in before the samples: a final block with 384 real samples keeps 768
            // silent ones behind them.
            av_samples_set_silence(sound->data, 0, sound->nb_samples, 2, audio->sample_fmt);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n) < n)
                return false;
            sound->pts = audioPts;
            audioPts += sound->nb_samples;
            if (!Write(audio, audioStream, sound))
                return false;
        }
        return true;
    }
};

CProgramEncoder::CProgramEncoder(const VideoModeInfo& mode, bool waitWhenFull) : m_mode(mode), m_waitWhenFull(waitWhenFull) {}

CProgramEncoder::~CProgramEncoder()
{
    Close();
}

bool CProgramEncoder::Open(Target target, const std::string& where, std::string& error)
{
    // Everything is built in a local Muxer, so each early return frees what exists so far and
    // leaves m_muxer and the thread untouched.
    auto m = std::make_unique<Muxer>();
    const auto fail = [&](const std::string& what, int rc = 0) {
        error = rc < 0 ? what + ": " + AvText(rc) : what;
        return false;
    };
    std::string url = where;
    if (target == Target::File) {
        m->finalPath = where;
        m->partPath = where + ".part";
        url = m->partPath;
    } else if (target != Target::Stream || !where.starts_with("udp://")) {
        return fail("only files and udp:// addresses");
    }
    int rc = avformat_alloc_output_context2(&m->format, nullptr, "mpegts", nullptr);
    if (rc < 0)
        return fail("muxer", rc);
    const AVCodec* mpeg2 = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    const AVCodec* mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!mpeg2 || !mp2)
        return fail("this FFmpeg has no MPEG-2 or MP2 encoder");
    m->video = avcodec_alloc_context3(mpeg2);
    m->audio = avcodec_alloc_context3(mp2);
    m->picture = av_frame_alloc();
    m->sound = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (!m->video || !m->audio || !m->picture || !m->sound || !m->packet)
        return fail("out of memory");

    const bool hd = m_mode.height >= 720;
    AVCodecContext* v = m->video;
    v->width = m_mode.width;
    v->height = m_mode.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's timestamp is simply its number; at 30000/1001 the tick
    // is 1001/30000 s.
    v->time_base = AVRational{static_cast<int>(m_mode.rate.den), static_cast<int>(m_mode.rate.num)};
    v->framerate = AVRational{static_cast<int>(m_mode.rate.num), static_cast<int>(m_mode.rate.den)};
    // SD pixels are not square. For a 720-wide picture, 16:15 gives 768 x 576 and 8:9 gives 640 x
    // 480, both 4:3.
    v->sample_aspect_ratio = hd ? AVRational{1, 1} : (m_mode.height == 576 ? AVRational{16, 15} : AVRational{8, 9});
    v->bit_rate = hd ? 20'000'000 : 6'000'000;
    v->rc_max_rate = v->bit_rate;
    // Half a second at the peak rate: 10,000,000 bits for HD, 3,000,000 for SD.
    v->rc_buffer_size = static_cast<int>(v->bit_rate / 2);
    v->gop_size = 12;
    v->max_b_frames = 0;  // no reordering: a frame leaves the encoder as soon as it is in
    v->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    v->color_range = AVCOL_RANGE_MPEG;
    if (m_mode.interlaced) {
        v->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        v->field_order = AV_FIELD_TT;
    }
    AVCodecContext* a = m->audio;
    a->sample_rate = kSoundRate;
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&a->ch_layout, 2);
    a->bit_rate = 256'000;
    a->time_base = AVRational{1, kSoundRate};
    if ((rc = avcodec_open2(v, mpeg2, nullptr)) < 0)
        return fail("video encoder", rc);
    if ((rc = avcodec_open2(a, mp2, nullptr)) < 0)
        return fail("sound encoder", rc);
    m->videoStream = avformat_new_stream(m->format, nullptr);
    m->audioStream = avformat_new_stream(m->format, nullptr);
    if (!m->videoStream || !m->audioStream)
        return fail("out of memory");
    avcodec_parameters_from_context(m->videoStream->codecpar, v);
    avcodec_parameters_from_context(m->audioStream->codecpar, a);
    m->videoStream->time_base = v->time_base;
    m->audioStream->time_base = a->time_base;
    m->videoStream->codecpar->field_order = m_mode.interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE;
    // Room for one second of sound; av_audio_fifo_write enlarges the buffer if more is queued.
    m->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 2, kSoundRate);
    m->sws = sws_getContext(m_mode.width, m_mode.height, AV_PIX_FMT_BGRA, m_mode.width, m_mode.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m->fifo || !m->sws)
        return fail("out of memory");
    // Full-range BGRA in, limited-range YUV out. The matrix must match the colorspace set on the
    // encoder above, or players would decode shifted colours. The last two values are 1.0 in 16.16
    // fixed point: contrast and saturation unchanged.
    const int* coefficients = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(m->sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    m->picture->format = AV_PIX_FMT_YUV420P;
    m->picture->width = m_mode.width;
    m->picture->height = m_mode.height;
    if ((rc = av_frame_get_buffer(m->picture, 0)) < 0)
        return fail("picture buffer", rc);

    AVDictionary* options = nullptr;
    // Only the protocol the target names: a file, or UDP.
    av_dict_set(&options, "protocol_whitelist", target == Target::File ? "file" : "udp", 0);
    if (target == Target::Stream)
        av_dict_set(&options, "pkt_size", "1316", 0);  // seven transport packets a datagram
    // The explicit prefix keeps a path with a colon in it from being read as a protocol name.
    const std::string open = target == Target::File ? "file:" + url : url;
    rc = avio_open2(&m->format->pb, open.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    // avio_open2 hands back the options it did not use, so the dictionary is freed before the
    // result is checked.
    av_dict_free(&options);
    if (rc < 0)
        return fail("cannot open " + where, rc);
    if ((rc = avformat_write_header(m->format, nullptr)) < 0)
        return fail("header", rc);
    m->headerWritten = true;
    // Run uses m_muxer from its first line, so the Muxer must be in place before the thread
    // starts.
    m_muxer = std::move(m);
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

bool CProgramEncoder::Push(const BgraImage& picture, const std::int16_t* sound, int soundFrames)
{
    if (!m_thread.joinable() || picture.width != m_mode.width || picture.height != m_mode.height)
        return true;  // no output running: nothing to lose
    Item item;
    {
        std::unique_lock lock(m_mutex);
        if (m_closing)
            return true;
        // Room is checked before the copy, so a dropped frame costs almost nothing. Its sound is
        // lost with it, which shortens both streams alike.
        if (m_queue.size() >= kQueueFrames) {
            if (!m_waitWhenFull) {
                ++m_dropped;  // the clock never waits for a slow encoder
                return false;
            }
            m_cv.wait(lock, [&] { return m_queue.size() < kQueueFrames || m_closing; });
            if (m_closing)
                return true;
        }
        // Reusing a finished item saves allocating a whole picture per frame. The copy itself is
        // made outside the lock, so the encoder thread can go on taking items.
        if (!m_spare.empty()) {
            item = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    item.picture.Resize(picture.width, picture.height);
    std::memcpy(item.picture.pixels.data(), picture.pixels.data(), picture.pixels.size());
    // The vector holds two values per sample frame, left and right; a negative count is taken as
    // no sound.
    item.sound.assign(sound, sound + static_cast<std::size_t>(std::max(soundFrames, 0)) * 2);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(item));
    }
    m_cv.notify_all();
    return true;
}

void CProgramEncoder::Run(std::stop_token stop)
{
    Muxer& m = *m_muxer;
    while (true) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            // A stop request or m_closing ends the wait, but the loop leaves only when the queue
            // is empty, so frames already accepted are still handled.
            m_cv.wait(lock, stop, [&] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                break;  // closing (or stopped) with nothing left
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Wakes a Push that waits for room. Both directions share m_cv, hence notify_all.
        m_cv.notify_all();
        // After a failure items are still taken off and discarded; otherwise a waiting Push would
        // never get room.
        if (!m.failed) {
            try {
                const std::uint8_t* src[1] = {item.picture.pixels.data()};
                const int stride[1] = {item.picture.Stride()};
                // The encoder may still refer to the last picture's buffer; this gives the frame a
                // buffer of its own before sws_scale overwrites it.
                bool ok = av_frame_make_writable(m.picture) >= 0;
                if (ok) {
                    sws_scale(m.sws, src, stride, 0, item.picture.height, m.picture->data, m.picture->linesize);
                    m.picture->pts = m.videoPts++;
                    m.picture->interlaced_frame = m_mode.interlaced ? 1 : 0;
                    m.picture->top_field_first = m_mode.interlaced ? 1 : 0;
                    ok = m.Write(m.video, m.videoStream, m.picture);
                }
                if (ok && !item.sound.empty()) {
                    void* data[1] = {item.sound.data()};
                    ok = av_audio_fifo_write(m.fifo, data, static_cast<int>(item.sound.size() / 2)) >= 0 && m.DrainSound(false);
                }
                if (!ok) {
                    m.failed = true;
                    LOG4CPLUS_ERROR(Logger(), "[program output] encoding or writing failed; the output stops");
                } else {
                    ++m_written;
                }
            } catch (const std::exception& e) {
                m.failed = true;
                LOG4CPLUS_ERROR(Logger(), "[program output] " << e.what());
            }
        }
        std::lock_guard lock(m_mutex);
        if (m_spare.size() < 2)
            m_spare.push_back(std::move(item));
    }
}

// Does nothing unless a thread is running, so the destructor can follow an explicit Close.
void CProgramEncoder::Close()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_cv.notify_all();
    // From here on the Muxer belongs to the caller's thread, and the encoders can be used without
    // a lock.
    m_thread.join();  // drains the queue first
    m_thread = std::jthread();
    Muxer& m = *m_muxer;
    // The order matters: the remaining sound first, padded to a full block, then both encoders are
    // flushed with a null frame. A failure skips the steps after it.
    bool ok = !m.failed && m.DrainSound(true) && m.Write(m.video, m.videoStream, nullptr) &&
              m.Write(m.audio, m.audioStream, nullptr);
    // The trailer call stands left of && so that it runs even after a failure. It needs a written
    // header, which holds because Open sets m_muxer only after writing one.
    ok = av_write_trailer(m.format) >= 0 && ok;
    if (m.format->pb)
        avio_closep(&m.format->pb);
    if (!m.partPath.empty()) {
        // The rename comes after the I/O context is closed, so buffered data is already written
        // out when the final name appears.
        std::error_code ec;
        if (ok)
            std::filesystem::rename(m.partPath, m.finalPath, ec);
        if (!ok || ec)
            LOG4CPLUS_ERROR(Logger(), "[program output] the recording stays as " << m.partPath
                                                                              << (ec ? ": " + ec.message() : std::string()));
    }
    m_muxer.reset();
}

}  // namespace vexmira
