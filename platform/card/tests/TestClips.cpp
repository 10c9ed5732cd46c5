#include "TestClips.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vexmira_test {

namespace {

void Check(int rc, const char* what)
{
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Output()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void Open(const std::filesystem::path& path, AVCodecID id, const std::function<void(AVCodecContext*)>& setup)
    {
        Check(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), "output format");
        const AVCodec* encoder = avcodec_find_encoder(id);
        if (!encoder)
            throw std::runtime_error("no encoder");
        stream = avformat_new_stream(format, nullptr);
        codec = avcodec_alloc_context3(encoder);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!stream || !codec || !frame || !packet)
            throw std::runtime_error("out of memory");
        setup(codec);
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(codec, encoder, nullptr), "open encoder");
        Check(avcodec_parameters_from_context(stream->codecpar, codec), "stream parameters");
        stream->time_base = codec->time_base;
        Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
        Check(avformat_write_header(format, nullptr), "write header");
    }

    void Send(AVFrame* f)
    {
        Check(avcodec_send_frame(codec, f), "encode");
        while (true) {
            const int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            Check(rc, "receive packet");
            // Every frame lasts one tick of the codec's time base, as real muxers record it; without it
            // duration-based containers count the last frame out.
            if (packet->duration == 0)
                packet->duration = codec->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : codec->frame_size;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            Check(av_interleaved_write_frame(format, packet), "write packet");
        }
    }

    void Finish()
    {
        Send(nullptr);
        Check(av_write_trailer(format), "write trailer");
    }
};

}  // namespace

void WriteVideoClip(const std::filesystem::path& path, int frames, int rateNum, int rateDen)
{
    Output out;
    out.Open(path, AV_CODEC_ID_FFV1, [&](AVCodecContext* c) {
        c->width = 64;
        c->height = 36;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{rateDen, rateNum};
        c->framerate = AVRational{rateNum, rateDen};
        c->gop_size = 1;
    });
    out.frame->format = AV_PIX_FMT_YUV420P;
    out.frame->width = 64;
    out.frame->height = 36;
    Check(av_frame_get_buffer(out.frame, 0), "frame buffer");
    for (int i = 0; i < frames; ++i) {
        Check(av_frame_make_writable(out.frame), "writable frame");
        for (int plane = 0; plane < 3; ++plane) {
            const int h = plane == 0 ? 36 : 18;
            for (int y = 0; y < h; ++y)
                std::memset(out.frame->data[plane] + y * out.frame->linesize[plane], plane == 0 ? (i * 7) & 0xFF : 128,
                            static_cast<std::size_t>(out.frame->linesize[plane]));
        }
        out.frame->pts = i;
        out.Send(out.frame);
    }
    out.Finish();
}

void WriteSilence(const std::filesystem::path& path, int milliseconds)
{
    Output out;
    out.Open(path, AV_CODEC_ID_PCM_S16LE, [&](AVCodecContext* c) {
        c->sample_rate = 48000;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 2);
        c->time_base = AVRational{1, 48000};
    });
    const int total = 48 * milliseconds;
    const int chunk = 1024;
    out.frame->format = AV_SAMPLE_FMT_S16;
    out.frame->sample_rate = 48000;
    av_channel_layout_default(&out.frame->ch_layout, 2);
    for (int done = 0; done < total; done += chunk) {
        out.frame->nb_samples = std::min(chunk, total - done);
        av_frame_unref(out.frame);
        out.frame->format = AV_SAMPLE_FMT_S16;
        out.frame->sample_rate = 48000;
        out.frame->nb_samples = std::min(chunk, total - done);
        av_channel_layout_default(&out.frame->ch_layout, 2);
        Check(av_frame_get_buffer(out.frame, 0), "audio buffer");
        std::memset(out.frame->data[0], 0, static_cast<std::size_t>(out.frame->nb_samples) * 4);
        out.frame->pts = done;
        out.Send(out.frame);
    }
    out.Finish();
}

std::wstring Wide(const std::filesystem::path& path)
{
    return path.wstring();
}

}  // namespace vexmira_test
