/*
 * Writes small test clips through libavformat and libavcodec and reads their marks back from
 * decoded samples. One struct owns the container and its encoders. Its calls must run in order:
 * create the container, add every track, write the header, send frames, then drain and write the
 * trailer. Each picture is painted in one BGRA buffer, converted to the encoder's format and sent,
 * followed by the audio that belongs to it, so the streams grow side by side. The readers rely on
 * the same cell and band geometry that the painting loops use.
 */
#include "ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace showpipe_test {

namespace {

// FFmpeg reports errors as negative codes, so zero and positive results pass. Codes that are a
// normal outcome, such as AVERROR(EAGAIN), must be handled by the caller first, or they become
// exceptions here.
void Check(int rc, const char* what)
{
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// A null result means that the codec is unknown or this FFmpeg build lacks the encoder. CanEncode
// reports that as false, while Output::Add turns it into an exception.
const AVCodec* Encoder(ClipCodec codec)
{
    switch (codec) {
    case ClipCodec::Mpeg2: return avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    case ClipCodec::Ffv1: return avcodec_find_encoder(AV_CODEC_ID_FFV1);
    case ClipCodec::H264: return avcodec_find_encoder(AV_CODEC_ID_H264);
    // FFmpeg has more than one ProRes encoder under the same codec id, so this one is picked by
    // name.
    case ClipCodec::ProRes: return avcodec_find_encoder_by_name("prores_ks");
    case ClipCodec::DnxHd: return avcodec_find_encoder(AV_CODEC_ID_DNXHD);
    default: return nullptr;
    }
}

// WriteClip uses this one answer for the encoder, the scaler's target and the frame buffer; the
// three must agree.
AVPixelFormat PixelFormat(ClipCodec codec)
{
    switch (codec) {
    case ClipCodec::ProRes: return AV_PIX_FMT_YUV422P10LE;
    case ClipCodec::DnxHd: return AV_PIX_FMT_YUV422P;
    default: return AV_PIX_FMT_YUV420P;
    }
}

// One encoder feeding one stream of the file.
struct Track {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// Owns the container, the encoder contexts and one reusable frame and packet. The streams belong
// to the format context, and `codec` and `stream` are only aliases into the first track.
struct Output {
    AVFormatContext* format = nullptr;
    std::vector<Track> tracks;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The first track's, for writers of one stream.
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;

    // Also runs when a later step throws, so each member may still be null. The file handle hangs
    // off the format context and has to be closed before that context is freed.
    ~Output()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        for (auto& t : tracks)
            avcodec_free_context(&t.codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // The muxer is chosen from the path's extension. Nothing is opened on disk until Begin.
    void Create(const std::filesystem::path& path)
    {
        Check(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), "output format");
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet)
            throw std::runtime_error("out of memory");
    }

    // Must be called before Begin, because the header describes every stream. The returned
    // reference holds only until the next Add, which may move the vector's elements.
    Track& Add(const AVCodec* encoder, const std::function<void(AVCodecContext*)>& setup)
    {
        if (!encoder)
            throw std::runtime_error("no encoder");
        Track t;
        t.stream = avformat_new_stream(format, nullptr);
        t.codec = avcodec_alloc_context3(encoder);
        // The context is not in `tracks` yet, so the destructor would miss it and it is freed by
        // hand. A stream that was created stays with the format context.
        if (!t.stream || !t.codec) {
            avcodec_free_context(&t.codec);
            throw std::runtime_error("out of memory");
        }
        // Stored before setup and opening, so that the destructor frees the encoder if either of
        // them throws.
        tracks.push_back(t);
        Track& track = tracks.back();
        setup(track.codec);
        // Some containers keep codec headers once in the file header instead of in the packets.
        // The encoder has to know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            track.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(track.codec, encoder, nullptr), "open encoder");
        // Copied after opening, since the encoder may produce its extradata only then.
        Check(avcodec_parameters_from_context(track.stream->codecpar, track.codec), "stream parameters");
        // Only a request: writing the header may replace the stream's time base, which is why Send
        // rescales each packet.
        track.stream->time_base = track.codec->time_base;
        track.stream->sample_aspect_ratio = track.codec->sample_aspect_ratio;
        track.stream->avg_frame_rate = track.codec->framerate;
        codec = tracks.front().codec;
        stream = tracks.front().stream;
        return track;
    }

    void Begin(const std::filesystem::path& path)
    {
        Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
        Check(avformat_write_header(format, nullptr), "write header");
    }

    void Open(const std::filesystem::path& path, const AVCodec* encoder, const std::function<void(AVCodecContext*)>& setup)
    {
        Create(path);
        Add(encoder, setup);
        Begin(path);
    }

    // A null frame starts draining the encoder. One frame may yield no packet or several, for
    // instance when B pictures are held back, so the loop reads until the encoder has nothing more
    // to give.
    void Send(AVFrame* f, std::size_t index = 0)
    {
        Track& t = tracks.at(index);
        Check(avcodec_send_frame(t.codec, f), "encode");
        while (true) {
            const int rc = avcodec_receive_packet(t.codec, packet);
            // EAGAIN means the encoder wants another frame; EOF means a drained encoder is empty.
            // Both end the loop normally.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            Check(rc, "receive packet");
            // Every picture lasts one tick of the codec's time base, as real muxers record it.
            if (packet->duration == 0)
                packet->duration = t.codec->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : t.codec->frame_size;
            // Converts the time stamps and the duration together: one tick of 1/25 s becomes 3600
            // in a stream that counts in 1/90000 s.
            av_packet_rescale_ts(packet, t.codec->time_base, t.stream->time_base);
            packet->stream_index = t.stream->index;
            // The muxer takes over the packet's data and leaves it blank, so the same packet
            // serves the next round. It may hold packets back to interleave the streams by
            // decoding time.
            Check(av_interleaved_write_frame(format, packet), "write packet");
        }
    }

    // Drains every encoder before the trailer, or pictures and samples still held inside them
    // would be lost. No frame can be sent afterwards.
    void Finish()
    {
        for (std::size_t i = 0; i < tracks.size(); ++i)
            Send(nullptr, i);
        Check(av_write_trailer(format), "write trailer");
    }
};

// The sound value of picture `frame` on one channel: constant over the picture's time.
std::int16_t SoundValue(int base, int step, int frame, bool left)
{
    const int v = left ? base + frame * step : base - frame * step;
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

// Needs tightly packed rows and at least nine of them. Picture 2 is white up to x = 24, so the
// samples at x = 4, 12 and 20 count and x = 28 stops the loop: three cells, result 2. No white
// cell gives -1, and the width caps the result: 720 pixels hold 90 cells, so 89 is the highest.
int MarkedFrame(const std::uint8_t* bgra, int width)
{
    // Row 8, the middle of each 8-pixel cell: count the white cells from the left.
    const std::uint8_t* row = bgra + static_cast<std::size_t>(8) * width * 4;
    int cells = 0;
    while ((cells + 1) * 8 <= width && row[(cells * 8 + 4) * 4 + 1] > 128)
        ++cells;
    return cells - 1;
}

int MarkedBits(const std::uint8_t* bgra, int width, int height, int stride, int x0, int y0, int w, int h)
{
    if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > width || y0 + h > height)
        return -1;
    // The middle of each block, halfway down the band: clear of any scaler's blur at the edges.
    const int y = y0 + h / 8;
    int value = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        // Samples block centres: for w = 720 these are x = 45, 135, 225 and so on. White blocks 0
        // and 2 then read as 1 + 4 = 5.
        const int x = x0 + static_cast<int>((2LL * bit + 1) * w / (2 * kMarkBits));
        const std::uint8_t* p = bgra + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
        if (p[1] > 128)
            value |= 1 << bit;
    }
    return value;
}

// Only the left sample of each pair is read. The result is one of the candidates, so a loud tone
// that is not listed still returns the nearest match in power.
int DominantTone(const std::int16_t* stereo, int count, const int* candidates, int candidateCount, double floor)
{
    if (count <= 0)
        return 0;
    double energy = 0;
    for (int i = 0; i < count; ++i)
        energy += static_cast<double>(stereo[i * 2]) * stereo[i * 2];
    // This gate looks at the whole signal's RMS, not at one tone. A sine with a peak of 8000 has
    // an RMS of about 5657, far above the default floor of 300.
    if (std::sqrt(energy / count) < floor)
        return 0;
    int best = 0;
    // Starts below any real power, so the first candidate is accepted even at zero. On a tie the
    // earlier one stays.
    double bestPower = -1;
    for (int c = 0; c < candidateCount; ++c) {
        const double w = 2.0 * M_PI * candidates[c] / 48000.0;
        // Goertzel recurrence: two running values per candidate give the power at that frequency
        // without a full transform.
        const double k = 2.0 * std::cos(w);
        double s1 = 0;
        double s2 = 0;
        for (int i = 0; i < count; ++i) {
            const double s0 = stereo[i * 2] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = candidates[c];
        }
    }
    return best;
}

bool CanEncode(ClipCodec codec)
{
    return Encoder(codec) != nullptr;
}

// The picture track is added first and is therefore index 0; marked sound or the tone, if wanted,
// becomes index 1.
void WriteClip(const std::filesystem::path& path, const ClipRecipe& spec)
{
    Output out;
    const AVPixelFormat pixfmt = PixelFormat(spec.codec);
    // Heights up to 576 use the BT.601 matrix and taller ones BT.709. The encoder, the scaler and
    // each frame must use the same choice, or the known colours would shift on decoding.
    const bool hd = spec.height > 576;
    out.Create(path);
    out.Add(Encoder(spec.codec), [&](AVCodecContext* c) {
        c->width = spec.width;
        c->height = spec.height;
        c->pix_fmt = pixfmt;
        // The inverse of the picture rate, so a time stamp simply counts pictures.
        c->time_base = AVRational{spec.rateDen, spec.rateNum};
        c->framerate = AVRational{spec.rateNum, spec.rateDen};
        c->sample_aspect_ratio = AVRational{spec.sarNum, spec.sarDen};
        c->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        c->color_range = AVCOL_RANGE_MPEG;
        c->gop_size = 12;
        c->max_b_frames = spec.bFrames;
        c->thread_count = 1;
        if (spec.codec == ClipCodec::Mpeg2 || spec.codec == ClipCodec::H264) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 2;
            c->bit_rate = hd ? 40'000'000 : 12'000'000;
            c->rc_max_rate = c->bit_rate;
            // Counted in bits, so the buffer equals one second at the peak rate.
            c->rc_buffer_size = static_cast<int>(c->bit_rate);
        }
        if (spec.codec == ClipCodec::Ffv1)
            c->level = 3;  // slices with check sums, as archives write it
        if (spec.codec == ClipCodec::DnxHd)
            c->bit_rate = 120'000'000;  // one of the rates DNxHD defines for 1080 at 25
        if (spec.interlaced) {
            c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
            c->field_order = AV_FIELD_TT;
        }
    });
    // Set after Add, which overwrites the stream parameters from the encoder, and before Begin,
    // which writes them into the header.
    out.stream->codecpar->field_order = spec.interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE;
    if (spec.sound) {
        out.Add(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), [&](AVCodecContext* c) {
            c->sample_rate = 48000;
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c->ch_layout, 2);
            c->time_base = AVRational{1, 48000};
        });
    }
    const std::string ext = path.extension().string();
    const bool pcmTone = ext == ".mkv" || ext == ".mov" || ext == ".wav";
    // Taken before the tone's track is added, so it is the index that track will get.
    const std::size_t toneTrack = out.tracks.size();
    if (spec.toneHz > 0) {
        if (spec.sound)
            throw std::runtime_error("a clip carries either marked sound or a tone");
        out.Add(avcodec_find_encoder(pcmTone ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2), [&](AVCodecContext* c) {
            c->sample_rate = 48000;
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&c->ch_layout, 2);
            c->time_base = AVRational{1, 48000};
            if (!pcmTone)
                c->bit_rate = 192'000;
        });
    }
    out.Begin(path);
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> tone(spec.toneHz > 0 ? av_frame_alloc() : nullptr,
                                                     [](AVFrame* f) { av_frame_free(&f); });
    std::int64_t toneSent = 0;  // samples of the tone handed to its encoder
    // Multiplies before dividing to lose less than one sample: 30 pictures at 30000/1001 give
    // 48048 samples.
    const std::int64_t toneTotal = static_cast<std::int64_t>(spec.frames) * 48000 * spec.rateDen / spec.rateNum;
    // Sends the tone up to sample `until` in the encoder's frame size (the last frame may be short).
    const auto sendTone = [&](std::int64_t until) {
        // PCM encoders report a frame size of 0 because they accept any length; 1024 is used for
        // them.
        const int frameSize = out.tracks[toneTrack].codec->frame_size > 0 ? out.tracks[toneTrack].codec->frame_size : 1024;
        // Only whole frames go out until the clip's end is reached. With 1920 samples per picture
        // and frames of 1024, the first picture sends one frame and leaves 896 samples for the
        // next call; the second condition releases the short rest at the end.
        while (toneSent + frameSize <= until || (until >= toneTotal && toneSent < toneTotal)) {
            const int n = static_cast<int>(std::min<std::int64_t>(frameSize, toneTotal - toneSent));
            av_frame_unref(tone.get());
            tone->format = AV_SAMPLE_FMT_S16;
            tone->sample_rate = 48000;
            tone->nb_samples = pcmTone ? n : frameSize;  // a layer II frame is always whole
            av_channel_layout_default(&tone->ch_layout, 2);
            Check(av_frame_get_buffer(tone.get(), 0), "audio buffer");
            auto* pcm = reinterpret_cast<std::int16_t*>(tone->data[0]);
            for (int k = 0; k < tone->nb_samples; ++k) {
                // The phase comes from the absolute sample number, so the sine runs on without a
                // click between frames.
                const double t = static_cast<double>(toneSent + k) / 48000.0;
                const auto v = k < n ? static_cast<std::int16_t>(spec.toneLevel * std::sin(2.0 * M_PI * spec.toneHz * t)) : 0;
                pcm[k * 2] = v;
                pcm[k * 2 + 1] = v;
            }
            tone->pts = toneSent;
            out.Send(tone.get(), toneTrack);
            // Counts real samples without the padding, so the loop ends exactly at toneTotal.
            toneSent += n;
        }
    };
    AVFrame* sound = nullptr;
    if (spec.sound && !(sound = av_frame_alloc()))
        throw std::runtime_error("out of memory");
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> soundOwner(sound, [](AVFrame* f) { av_frame_free(&f); });

    // One picture in BGRA, converted once with the matrix the stream declares.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(spec.width) * spec.height * 4);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const std::uint32_t c = x < spec.width / 2 ? spec.left : spec.right;
            std::memcpy(&bgra[(static_cast<std::size_t>(y) * spec.width + x) * 4], &c, 4);  // little-endian: B G R A
        }
    out.frame->format = pixfmt;
    out.frame->width = spec.width;
    out.frame->height = spec.height;
    Check(av_frame_get_buffer(out.frame, 0), "frame buffer");
    SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height, pixfmt,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        throw std::runtime_error("scaler");
    const int* m = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Full-range BGRA goes in and limited-range YCbCr comes out, matching the declared
    // AVCOL_RANGE_MPEG. Brightness is 0, and 1 << 16 is 1.0 in fixed point for contrast and
    // saturation.
    sws_setColorspaceDetails(sws, m, 1, m, 0, 0, 1 << 16, 1 << 16);
    const std::uint8_t* src[1] = {bgra.data()};
    const int srcStride[1] = {spec.width * 4};
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold a reference to the previous picture. This gives the frame its
        // own buffer in that case, so the held picture is not painted over.
        Check(av_frame_make_writable(out.frame), "writable frame");
        if (spec.markFrames) {
            for (int y = 0; y < 16 && y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x) {
                    const std::uint32_t c = x < (i + 1) * 8 ? 0xFFFFFFFF : 0xFF000000;
                    std::memcpy(&bgra[(static_cast<std::size_t>(y) * spec.width + x) * 4], &c, 4);
                }
        }
        // Runs after the cell marks, so with both options set this band covers them wherever they
        // overlap.
        if (spec.markBits) {
            const int band = std::max(1, spec.height / 4);
            for (int y = 0; y < band; ++y)
                for (int x = 0; x < spec.width; ++x) {
                    // At a width of 720 each bit gets 90 pixels. Bits above the eighth are not
                    // drawn, so picture 256 looks like picture 0.
                    const int bit = x * kMarkBits / spec.width;
                    const std::uint32_t c = (i >> bit) & 1 ? 0xFFFFFFFF : 0xFF000000;
                    std::memcpy(&bgra[(static_cast<std::size_t>(y) * spec.width + x) * 4], &c, 4);
                }
        }
        sws_scale(sws, src, srcStride, 0, spec.height, out.frame->data, out.frame->linesize);
        out.frame->pts = spec.firstFrame + i;
        out.frame->interlaced_frame = spec.interlaced ? 1 : 0;
        out.frame->top_field_first = spec.interlaced ? 1 : 0;
        out.frame->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        out.Send(out.frame);
        if (sound) {
            // The sound that lasts as long as picture i, at 48 kHz: sample-exact for any rate.
            const auto at = [&](std::int64_t f) {
                return (spec.firstFrame + f) * 48000 * spec.rateDen / spec.rateNum;
            };
            const std::int64_t first = at(i);
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = 48000;
            // The difference of two rounded positions, so rounding never adds up: at 30000/1001
            // the pictures get 1601, 1602, 1601, 1602 and 1602 samples, 8008 for five.
            sound->nb_samples = static_cast<int>(at(i + 1) - first);
            av_channel_layout_default(&sound->ch_layout, 2);
            Check(av_frame_get_buffer(sound, 0), "audio buffer");
            auto* pcm = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int k = 0; k < sound->nb_samples; ++k) {
                pcm[k * 2] = SoundValue(spec.soundLeft, spec.soundStep, i, true);
                pcm[k * 2 + 1] = SoundValue(spec.soundRight, spec.soundStep, i, false);
            }
            sound->pts = first;
            out.Send(sound, 1);
        }
        if (tone)
            sendTone(static_cast<std::int64_t>(i + 1) * 48000 * spec.rateDen / spec.rateNum);
    }
    sws_freeContext(sws);
    out.Finish();
}

void WriteSilence(const std::filesystem::path& path, int milliseconds)
{
    Output out;
    out.Open(path, avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), [&](AVCodecContext* c) {
        c->sample_rate = 48000;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 2);
        c->time_base = AVRational{1, 48000};
    });
    // 48 samples per millisecond: 100 ms is 4800 samples, sent as four chunks of 1024 and one of
    // 704. Zero milliseconds sends no frame, only the header and trailer.
    const int total = 48 * milliseconds;
    const int chunk = 1024;
    for (int done = 0; done < total; done += chunk) {
        av_frame_unref(out.frame);
        out.frame->format = AV_SAMPLE_FMT_S16;
        out.frame->sample_rate = 48000;
        out.frame->nb_samples = std::min(chunk, total - done);
        av_channel_layout_default(&out.frame->ch_layout, 2);
        Check(av_frame_get_buffer(out.frame, 0), "audio buffer");
        // The new buffer's contents are not defined, so the silence is written out: four bytes per
        // stereo pair.
        std::memset(out.frame->data[0], 0, static_cast<std::size_t>(out.frame->nb_samples) * 4);
        out.frame->pts = done;
        out.Send(out.frame);
    }
    out.Finish();
}

}  // namespace showpipe_test
