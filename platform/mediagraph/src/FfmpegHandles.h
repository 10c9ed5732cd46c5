#pragma once
// FFmpeg handles owned by unique_ptrs.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace showpipe {

struct CodecFree {
    void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A decoder for `stream`, opened; null (and logged by the caller) when FFmpeg has none or refuses it.
// `threads` 0 lets FFmpeg choose. A strict decoder reports damage that a lenient one conceals.
CodecPtr OpenDecoder(const AVStream& stream, int threads, bool strict);

// The first video stream that is a moving picture (not cover art), or -1.
int FindVideoStream(const AVFormatContext& ctx);
// The best sound stream, or -1.
int FindAudioStream(AVFormatContext& ctx);

}  // namespace showpipe
