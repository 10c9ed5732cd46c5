// Writes the demo run folder's clips: MPEG-2 program streams with colour bars, the clip's number and
// running frame number drawn large, and a tone whose pitch differs per clip, so that an operator can
// see and hear which clip is on air and that it moves.
//
//   AirvaneDemoClips <folder> [count] [seconds] [seconds of the last clip]
//
// Demo01 .. Demo<count>, each `seconds` long (default 3 clips of 5 s); the last one may be longer,
// so that the demo has an item long enough for an editing station's list to be taken.
//
// Exit code 0 when every clip was written; 1 with a message otherwise.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// FillRect clips to this size, so the frames passed to it must be allocated at least as large.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFps = 25;
// At 25 pictures a second each picture spans 48000 / 25 = 1920 samples.
constexpr int kSampleRate = 48000;

struct FormatDeleter {
    // Closes the file first, because the handle lives in the context being freed. pb is still null
    // when a step before avio_open threw.
    void operator()(AVFormatContext* c) const
    {
        if (c->pb != nullptr)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecDeleter {
    // The free functions take the address of a pointer to null it; here that is the deleter's own
    // copy.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// FFmpeg reports failure as a negative value, so zero and positive results pass. The exception
// unwinds through the deleters to main, which prints it and returns 1.
void Check(int result, const char* what)
{
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// A 3x5 digit font, one row per 3 bits.
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void FillRect(AVFrame* f, int x0, int y0, int w, int h, int y, int u, int v)
{
    // Only the right and bottom edges are clipped, so x0 and y0 must not be negative.
    const int x1 = std::min(x0 + w, kWidth);
    const int y1 = std::min(y0 + h, kHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Rows are filled one by one because linesize may be larger than the visible width.
    for (int yy = y0; yy < y1; ++yy)
        std::memset(f->data[0] + yy * f->linesize[0] + x0, y, static_cast<std::size_t>(x1 - x0));
    // Chroma at half size: every sample a luma row or column of the rectangle falls on.
    const int cx0 = x0 / 2;
    // Rounded up so that an odd edge keeps its sample: a bar from 0 to 103 fills chroma columns 0
    // to 51. The next bar starts at 103 / 2 = 51 and overwrites the shared one.
    const int cx1 = (x1 + 1) / 2;
    for (int cy = y0 / 2; cy < (y1 + 1) / 2; ++cy) {
        std::memset(f->data[1] + cy * f->linesize[1] + cx0, u, static_cast<std::size_t>(cx1 - cx0));
        std::memset(f->data[2] + cy * f->linesize[2] + cx0, v, static_cast<std::size_t>(cx1 - cx0));
    }
}

void DrawNumber(AVFrame* f, const std::string& text, int x, int y, int scale)
{
    for (char c : text) {
        // A character that is not a digit draws nothing but still takes up its place.
        const int d = c - '0';
        if (d >= 0 && d <= 9)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if ((kDigits[d][row] >> (2 - col)) & 1)
                        FillRect(f, x + col * scale, y + row * scale, scale, scale, 235, 128, 128);
        // Three columns and a gap of one. At scale 24 a digit advances 96, so four digits from x
        // 240 end at 240 + 3 * 96 + 72 = 600.
        x += 4 * scale;
    }
}

void Picture(AVFrame* f, int clip, int frame)
{
    // Seven bars in YUV, shifted per clip so each clip looks different.
    static const int bars[7][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                   {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};
    // 720 / 7 is 102, which would leave 6 columns uncovered. With 103 the bars reach 721 and
    // FillRect cuts off the last column.
    const int barWidth = kWidth / 7 + 1;
    for (int b = 0; b < 7; ++b) {
        // The pattern repeats after seven clips: 1 and 8 have the same bars and differ by number
        // and pitch.
        const auto& c = bars[(b + clip) % 7];
        FillRect(f, b * barWidth, 0, barWidth, kHeight, c[0], c[1], c[2]);
    }
    // Drawn after the bars and before the digits, as each covers what lies below: a black panel
    // (luma 16, neutral chroma) for white digits.
    FillRect(f, 40, 160, 640, 240, 16, 128, 128);
    DrawNumber(f, std::to_string(clip), 60, 190, 30);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frame);
    DrawNumber(f, number, 240, 250, 24);
}

// Sends one frame and writes out every packet the encoder has ready, which may be none. A null
// frame starts the flush, and the loop then runs until the encoder reports its end.
void Encode(AVCodecContext* codec, AVFrame* frame, AVStream* stream, AVFormatContext* format, AVPacket* packet)
{
    Check(avcodec_send_frame(codec, frame), "send frame");
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        Check(result, "receive packet");
        // Packets carry the encoder's time base, but the muxer may have chosen another for the
        // stream. With 1/90000, picture 1 at 25 a second becomes 3600.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the loop can use
        // it again.
        Check(av_interleaved_write_frame(format, packet), "write packet");
    }
}

// The order matters: the encoders are opened before their parameters are copied to the streams,
// the header comes before any packet, and both encoders are flushed before the trailer.
void WriteClip(const std::filesystem::path& path, int clip, int seconds)
{
    // In the same folder as the final name, so the rename at the end stays within one file system.
    const std::filesystem::path temporary = path.string() + ".part.mpg";
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, "mpeg", temporary.c_str()), "output");
    std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);

    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (videoCodec == nullptr || audioCodec == nullptr)
        throw std::runtime_error("this FFmpeg has no MPEG-2 or MP2 encoder");
    AVStream* videoStream = avformat_new_stream(format.get(), nullptr);
    AVStream* audioStream = avformat_new_stream(format.get(), nullptr);
    std::unique_ptr<AVCodecContext, CodecDeleter> video(avcodec_alloc_context3(videoCodec));
    std::unique_ptr<AVCodecContext, CodecDeleter> audio(avcodec_alloc_context3(audioCodec));
    video->width = kWidth;
    video->height = kHeight;
    video->time_base = {1, kFps};
    video->framerate = {kFps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = 12;
    video->bit_rate = 4'000'000;
    video->rc_buffer_size = 1835008;  // the DVD player's buffer, so the stream is one they play
    video->rc_max_rate = 9'800'000;
    // Pixels are wider than high: 720 * 16 / 15 = 768, and 768 by 576 is a 4:3 picture.
    video->sample_aspect_ratio = {16, 15};
    audio->sample_rate = kSampleRate;
    audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = 192'000;
    audio->time_base = {1, kSampleRate};
    // Must be set before the encoders are opened, since that is when they decide where their
    // headers go.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Check(avcodec_open2(video.get(), videoCodec, nullptr), "open video encoder");
    Check(avcodec_open2(audio.get(), audioCodec, nullptr), "open audio encoder");
    Check(avcodec_parameters_from_context(videoStream->codecpar, video.get()), "video parameters");
    Check(avcodec_parameters_from_context(audioStream->codecpar, audio.get()), "audio parameters");
    // Only a suggestion to the muxer; writing the header may replace it, hence the rescaling in
    // Encode.
    videoStream->time_base = video->time_base;
    audioStream->time_base = audio->time_base;
    Check(avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE), "open file");
    Check(avformat_write_header(format.get(), nullptr), "header");

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> picture(av_frame_alloc());
    picture->format = video->pix_fmt;
    picture->width = kWidth;
    picture->height = kHeight;
    Check(av_frame_get_buffer(picture.get(), 0), "picture buffer");
    std::unique_ptr<AVFrame, FrameDeleter> sound(av_frame_alloc());
    sound->format = audio->sample_fmt;
    // frame_size is known only once the encoder is open; for MP2 it is 1152 samples per channel.
    sound->nb_samples = audio->frame_size;
    sound->sample_rate = kSampleRate;
    Check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "channel layout");
    Check(av_frame_get_buffer(sound.get(), 0), "sound buffer");

    const int frames = seconds * kFps;
    // One semitone per clip above 440 Hz: clip 1 is about 466 Hz, clip 12 is 880 Hz.
    const double pitch = 440.0 * std::pow(2.0, clip / 12.0);
    std::int64_t samplesWritten = 0;
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the last picture; this gives the frame its own
        // buffer before it is drawn over.
        Check(av_frame_make_writable(picture.get()), "picture writable");
        Picture(picture.get(), clip, i);
        picture->pts = i;
        Encode(video.get(), picture.get(), videoStream, format.get(), packet.get());
        // Audio up to the end of this picture.
        while (samplesWritten < static_cast<std::int64_t>(i + 1) * kSampleRate / kFps) {
            Check(av_frame_make_writable(sound.get()), "sound writable");
            auto* samples = reinterpret_cast<int16_t*>(sound->data[0]);
            for (int s = 0; s < sound->nb_samples; ++s) {
                // Time is counted from the start of the clip, not of the sound frame, so the sine
                // runs on without clicks.
                const double t = static_cast<double>(samplesWritten + s) / kSampleRate;
                const auto value = static_cast<int16_t>(6000.0 * std::sin(2.0 * M_PI * pitch * t));
                // The sample format is interleaved: left and right alternate and carry the same
                // tone.
                samples[2 * s] = value;
                samples[2 * s + 1] = value;
            }
            sound->pts = samplesWritten;
            // With 1152 samples a frame, picture 0 needs 1920 and gets two frames (2304); picture
            // 1 needs 3840 and gets two more (4608). The sound stays less than one frame ahead.
            samplesWritten += sound->nb_samples;
            Encode(audio.get(), sound.get(), audioStream, format.get(), packet.get());
        }
    }
    Encode(video.get(), nullptr, videoStream, format.get(), packet.get());
    Encode(audio.get(), nullptr, audioStream, format.get(), packet.get());
    Check(av_write_trailer(format.get()), "trailer");
    // Closes the file, writing out what is still buffered, before it gets its final name.
    format.reset();
    std::filesystem::rename(temporary, path);  // a clip is either whole or absent
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [count] [seconds] [seconds of the last clip]\n", argv[0]);
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 3;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;
    const int lastSeconds = argc > 4 ? std::atoi(argv[4]) : seconds;
    // atoi gives 0 for text that is not a number, so such arguments are refused here as well.
    if (count < 1 || count > 99 || seconds < 1 || seconds > 600 || lastSeconds < 1 || lastSeconds > 600) {
        std::fprintf(stderr, "count must be 1 to 99 and seconds 1 to 600\n");
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);  // the muxer's advice on players' buffers is noise here
    try {
        std::filesystem::create_directories(folder);
        for (int clip = 1; clip <= count; ++clip) {
            char name[32];
            std::snprintf(name, sizeof name, "Demo%02d.mpg", clip);
            const std::filesystem::path path = folder / name;
            // Goes by the name alone: an existing clip is kept even when other lengths are asked
            // for.
            if (std::filesystem::exists(path))
                continue;  // written by an earlier start
            // With a count of 1 the only clip is also the last and takes lastSeconds.
            WriteClip(path, clip, clip == count ? lastSeconds : seconds);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo clips: %s\n", error.what());
        return 1;
    }
    return 0;
}
