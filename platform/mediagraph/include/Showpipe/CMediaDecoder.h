#pragma once
// CMediaDecoder: plays one media file on a decode thread of its own, delivering pictures (YCbCr 4:2:2
// or BGRA, 16-byte aligned) and sound (16-bit interleaved PCM at a fixed rate) to callbacks, with
// play, pause, seek, rate and frame stepping. The preview player and the software card's decks both
// decode through it.
//
// Threads: every public method may be called from any thread but the decode thread, except that
// the getters, Play, Pause, SetRate and SetVolume may also be called from inside a callback. The
// callbacks run on the decode thread, one at a time, with no lock of this object held.
// Close (and the destructor) stop and join the decode thread: when it returns, no callback runs and
// none will. Pause returns once the decode thread has taken it: no picture is delivered afterwards
// until Play, Seek or Step.
#include "Showpipe/MediaInput.h"
#include "Showpipe/MediaPicture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace showpipe {

// `picture` is the decoder's own: valid during the callback only. A callback that keeps the picture
// may take it instead of copying it, by swapping it with a picture of its own (std::swap); the
// decoder converts the next picture into what it got back, reusing that buffer when it has the
// same format and size.
struct VideoSample {
    MediaPicture& picture;
    std::int64_t frame;        // index from the start of the file, at the file's rate
    std::int64_t positionHns;  // the picture's time from the start of the file, 100-ns units
    int aspectX;               // display aspect ratio of the picture (4:3, 16:9)
    int aspectY;
};

struct AudioSample {
    const std::int16_t* samples;  // interleaved, `frames` x `channels` values
    int frames;
    int channels;
    int sampleRate;
    std::int64_t positionHns;     // time of the first sample from the start of the file
};

// Which of a file's streams a decoder reads. A file whose muxer puts its sound far from its pictures
// (MPEG program streams: about 0.6 s later) is read by two decoders, one for each, so neither waits
// for the other's consumer.
enum class DecoderStreams { Invalid = 0, Both, PicturesOnly, SoundOnly };

struct DecoderSettings {
    PictureFormat pictureFormat = PictureFormat::YCbCr422;
    int width = 0;                 // delivered picture size; 0: the file's own (an odd width is rounded up)
    int height = 0;
    int audioSampleRate = 48000;
    int audioChannels = 2;
    // Paced: pictures go out at the file's rate times the play rate, as a preview shows them.
    // Unpaced: as fast as the callbacks take them (a deck that fills a queue; tests).
    bool paced = true;
    // SoundOnly counts positions (Seek, GetPositionFrame) at 25 frames/s, as a file without pictures.
    DecoderStreams streams = DecoderStreams::Both;
    // The length the caller has already found for this file (a probe that counted an MPEG file's
    // pictures by reading its tail), with the rate it counted at. Counting reads the file again, so a
    // caller that knows the length hands it over and the open reads nothing for it. Taken only when
    // the decoder counts the same stream at the same rate: the pictures at the file's rate (never a
    // SoundOnly decoder, whose positions count at 25 frames/s). Empty: counted at open.
    struct KnownLength {
        std::int64_t frames = 0;
        int rateNum = 0;
        int rateDen = 0;
    };
    std::optional<KnownLength> knownLength;
    // Decoding for the program output: this decoder's threads and the codec's run real-time at a low
    // priority (SCHED_RR 2: below every thread with a frame's deadline, above all ordinary work) where
    // the process may, else at nice -10 where it may, so a busy machine's other work does not starve
    // the picture due on air. The opening thread's own scheduling is left as it was.
    bool onAir = false;
};

enum class DecoderState { Invalid = 0, Closed, Paused, Playing, Ended };

class CMediaDecoder {
public:
    using VideoCallback = std::function<void(const VideoSample&)>;
    using AudioCallback = std::function<void(const AudioSample&)>;
    using EndCallback = std::function<void()>;

    CMediaDecoder();
    ~CMediaDecoder();  // closes
    CMediaDecoder(const CMediaDecoder&) = delete;
    CMediaDecoder& operator=(const CMediaDecoder&) = delete;

    // Opens a local file (only regular files, file protocol only) and starts the decode thread,
    // paused at the first picture, which is delivered at once. False (logged) when the file cannot
    // be opened or holds neither decodable pictures nor sound. An open file is closed first.
    // Callbacks may be empty.
    bool Open(const std::filesystem::path& path, const DecoderSettings& settings, VideoCallback video, AudioCallback audio,
              EndCallback end = {});
    // The same with the file open already: `opened` as OpenLocalMedia(path, Demuxer::Probe, true) gave
    // it, nothing read from it since (a probe's, handed over so that the file is not opened and its
    // streams not searched a second time). `path` is the file's, for opening it again on a seek to
    // the top. False (logged, `opened` closed) as Open.
    bool Open(FormatPtr opened, const std::filesystem::path& path, const DecoderSettings& settings, VideoCallback video,
              AudioCallback audio, EndCallback end = {});
    void Close();

    void Play();
    void Pause();
    // Goes to picture `frame` and delivers it, playing on if playing; before the start means the
    // first picture, beyond the end the last. The decode thread does the work; Seek returns at once.
    void Seek(std::int64_t frame);
    // While paused: delivers the next (+1) or the previous (-1) picture; `frames` may be larger.
    void Step(std::int64_t frames);
    // Play rate for paced playback, 1/16 to 16 (clamped); sound is delivered at rate 1 only.
    void SetRate(double rate);
    // Sound volume 0..100 (percent of full scale, linear).
    void SetVolume(int percent);

    DecoderState GetState() const;
    std::int64_t GetPositionFrame() const;  // the last delivered picture (or sound position in frames)
    std::int64_t GetPositionHns() const;
    std::int64_t GetFrameDurationHns() const;  // 0 without pictures
    std::int64_t GetFrameCount() const;        // from the header; 0 when unknown (a guess for a sound decoder of an MPEG stream)

    // Waits until the decode thread has done everything asked of it so far and is waiting (paused,
    // ended, or playing and waiting for a deadline). For tests and for a preview's frame grab.
    bool WaitIdle(std::chrono::milliseconds limit) const;

    struct Media;  // the decode thread's state (private to the implementation)

private:
    struct Command {
        bool play = false;
        std::optional<std::int64_t> seek;
        std::int64_t steps = 0;
        double rate = 1.0;
        std::uint64_t serial = 0;
    };

    void Run(std::stop_token stop);
    void Post(const std::function<void(Command&)>& change, bool waitTaken);

    std::unique_ptr<Media> m_media;       // the decode thread's alone while it runs
    VideoCallback m_video;                // set before the thread starts, constant while it runs
    AudioCallback m_audio;
    EndCallback m_end;
    std::atomic<int> m_volume{100};

    mutable std::mutex m_mutex;           // guards the members below
    mutable std::condition_variable_any m_changed;
    Command m_command;
    std::uint64_t m_takenSerial = 0;      // the last command serial the thread has taken
    bool m_idle = false;                  // the thread waits, all commands taken
    DecoderState m_state = DecoderState::Closed;
    std::int64_t m_positionFrame = 0;
    std::int64_t m_positionHns = 0;
    std::int64_t m_frameDurationHns = 0;
    std::int64_t m_frameCount = 0;
    std::thread::id m_threadId;

    std::jthread m_thread;                // last: stopped and joined first
};

}  // namespace showpipe
