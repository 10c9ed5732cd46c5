#pragma once
// Opening media files with FFmpeg the one safe way, for every user of FFmpeg in the suite (the media
// graph, the software card): local files only, and the length and rate rules in one place.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace showpipe {

struct FormatCloser {
    void operator()(AVFormatContext* ctx) const noexcept;
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

enum class Demuxer {
    Invalid = 0,
    Probe,      // FFmpeg picks the demuxer from the file's content
    MpegForce,  // the MPEG-2 transport demuxer, else the MPEG program/DVD demuxer, whatever the probe says
};

enum class OpenFailure {
    Invalid = 0,
    NotAFile,    // missing, a folder, a pipe, a device, or not reachable
    NotMedia,    // no demuxer accepts it, or it is damaged before its first packet
    NoStreams,   // opened, but holds neither pictures nor sound
};

struct OpenedInput {
    FormatPtr ctx;               // null on failure
    OpenFailure failure = OpenFailure::Invalid;
    std::string reason;          // for the log, on failure
};

// Opens a local file. Only the file protocol is allowed: a playlist path must never make us open a
// network address, a pipe or a device, nor run a protocol such as "concat:"; demuxers that read
// other files (HLS and concat lists, image sequences) are refused, so a file cannot lead to others. Only regular files are opened, so a FIFO
// never blocks the caller. `findStreamInfo` also reads ahead to learn every stream's parameters (a
// probe needs it; a pass over every packet does not). Thread-safe; may take a while on slow storage.
// `tail`: whether the stream search of an MPEG program or transport stream also reads the file's last
// part to estimate its length from the time stamps there. A reader that never asks the length (the
// sound decoder of a clip) spares that read; its streams' durations are then at most a guess.
enum class TailEstimate { Invalid = 0, Read, Skip };
OpenedInput OpenLocalMedia(const std::filesystem::path& path, Demuxer demuxer, bool findStreamInfo,
                           TailEstimate tail = TailEstimate::Read);

// The picture rate of a video stream as num/den, or {0, 0} when the container gives none that is
// believable (rates outside 1..300 frames/s are container noise: stills report 25/1 or 0/1).
struct Rate {
    int num = 0;
    int den = 0;
    bool IsValid() const noexcept { return num > 0 && den > 0; }
};
Rate VideoRate(AVFormatContext* ctx, AVStream* stream);

// Frames of a stream at `rate` from the most trustworthy source: the count the container stores, else
// the stream's duration, else the file's. 0 when unknown. Where the duration is only an estimate from
// the last time stamp (MPEG program, transport and elementary streams), the pictures after that stamp
// are counted by reading the file's last second on a second handle (a few seconds' worth, or a short
// file whole, where that second cannot tell); may therefore take a moment on slow storage.
std::int64_t StreamFrames(const AVFormatContext* ctx, const AVStream* stream, Rate rate);

// The same count for a caller done with reading `ctx` from the top (a probe): where the count reads
// packets it reads them through `ctx` itself, with no second handle whose streams would have to be
// probed again. `moved` tells that it did: `ctx` is then left wherever the count stopped, and a
// caller that wants the pictures from the start opens the file again.
std::int64_t StreamFramesReadingIt(AVFormatContext* ctx, const AVStream* stream, Rate rate, bool& moved);

// Whether an MPEG-2 video picture (one packet from FFmpeg's parser) is coded as a single field
// rather than a frame, judged from its picture coding extension. False for MPEG-1 and for bytes
// that are not a picture.
bool MpegFieldPicture(const std::uint8_t* data, std::size_t size);

// The coding type of an MPEG-1/2 video picture (one packet from FFmpeg's parser), from its picture
// header: 1 intra, 2 predicted, 3 bidirectional (a B picture, shown before the reference decoded
// ahead of it), 4 DC-only. 0 for bytes that hold no picture header.
int MpegPictureType(const std::uint8_t* data, std::size_t size);

// Whether an MPEG-1/2 video packet from FFmpeg's parser holds a whole picture: it begins with the
// picture's own headers. After a jump into a file the first packet may be the end of a picture cut
// off before it; such a packet begins with other bytes.
bool MpegPictureStartsWhole(const std::uint8_t* data, std::size_t size);

// What an MPEG-1/2 video picture's header says about its place among the pictures shown.
struct MpegPictureHeader {
    int type = 0;                // as MpegPictureType: 0 when the bytes hold no picture header
    int temporalReference = -1;  // its place in showing order from the start of its group, or -1
    bool groupStart = false;     // a group of pictures header comes before it: the places start again
};
MpegPictureHeader ReadMpegPictureHeader(const std::uint8_t* data, std::size_t size);

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

}  // namespace showpipe
