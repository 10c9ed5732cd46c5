#include "playback/DecodedSource.h"

#include "output/NearestScale.h"
#include "Showpipe/CMediaDecoder.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vexmira {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

constexpr std::int64_t kHnsPerSecond = 10'000'000;
static_assert(kSoundRate % 100 == 0);
// Sound kept decoded ahead of the deck. The sound has a decoder of its own (see Open), so this is
// what bounds its memory: 4 s of 48 kHz stereo, 768 KB, plus up to 1.5 s behind.
constexpr std::int64_t kSoundAhead = 4 * kSoundRate;
constexpr std::int64_t kSoundBehind = kSoundRate / 2;
// A deck this far ahead of the decoder is caught up by a seek rather than by decoding every picture
// in between.
constexpr std::int64_t kCatchUpFrames = 25;
// The sound decoder counts its seek positions at this rate (it reads no pictures).
constexpr std::int64_t kSoundSeekRate = 25;
constexpr std::uint32_t kBlack = 0xFF000000u;
// However long a read-ahead is asked for: 2 s at 60 frames/s, about 1 GB at 1080.
constexpr int kMaxPicturesAhead = 120;

struct Picture {
    std::int64_t frame = 0;
    MediaPicture image;  // BGRA, the picture at its place's size in the video mode
};

// Pictures handed out again once nobody holds them: the queue ahead, the picture on show and the
// output's pins all let go of a picture at different times, on different threads, and the last one
// returns it here. A picture taken from the pool goes to the decoder, which converts the next frame
// straight into its buffer: no allocation, no zero-filled page, no copy per frame. One pool serves
// every source of the process, so the clip opened next takes the pictures of the clip that went
// off air. Shared by the pictures themselves, so a picture that outlives everything else (still
// pinned by the output) returns to a pool that is still there.
class PicturePool : public std::enable_shared_from_this<PicturePool> {
public:
    explicit PicturePool(std::size_t keep) : m_keep(keep) {}

    std::shared_ptr<Picture> Take()
    {
        std::unique_ptr<Picture> picture;
        {
            std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                picture = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!picture)
            picture = std::make_unique<Picture>();
        return {picture.release(), [pool = shared_from_this()](Picture* p) { pool->Give(std::unique_ptr<Picture>(p)); }};
    }

private:
    void Give(std::unique_ptr<Picture> picture)
    {
        std::lock_guard lock(m_mutex);
        if (m_spare.size() < m_keep)
            m_spare.push_back(std::move(picture));
        // else freed as `picture` goes out of scope, after the lock
    }

    const std::size_t m_keep;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Picture>> m_spare;
};

// Spare pictures kept: what a deck that leaves air gives back at most (its pictures ahead, up to 15 at
// 59.94 frames/s, and the one on show), for the clip opened next; 130 MB at 1080, where six ahead
// leave most of them unused. More are freed as they come back.
constexpr std::size_t kSparePictures = 16;

std::shared_ptr<PicturePool> SharedPicturePool()
{
    static const std::shared_ptr<PicturePool> pool = std::make_shared<PicturePool>(kSparePictures);
    return pool;
}

class CDecodedSource final : public IFrameSource {
public:
    CDecodedSource(const DeckClip& clip, const DecodedSourceOptions& options)
        : m_options(options),
          m_rate(clip.facts.rate.IsValid() ? clip.facts.rate : FrameRate{25, 1}),
          m_hasPictures(clip.facts.width > 0),
          m_hasSound(clip.facts.audioChannels > 0),
          m_ahead(PicturesAhead(options.readAhead, m_rate)),
          m_pool(SharedPicturePool())
    {
        m_place = FitPicture(clip.facts.aspectX, clip.facts.aspectY, options.width, options.height, options.aspectX,
                             options.aspectY);
    }

    ~CDecodedSource() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        m_soundDecoder.Close();
        m_decoder.Close();
    }

    // Pictures and sound are read by two decoders of the same file. A file's muxer may put the sound
    // of a moment far from its pictures (an MPEG program stream about 0.6 s after them), and one
    // decoder that waits for room in the short picture queue would never reach that sound: the deck
    // would play silence. The sound decoder only demultiplexes the pictures' packets, it does not
    // decode them; the price is the file read twice and one more thread per clip. The length is the
    // probe's: counting it again would read an MPEG file's tail once more for each decoder. So is
    // the open file: the first decoder takes the probe's, whose streams are searched already.
    bool Open(const DeckClip& clip)
    {
        showpipe::FormatPtr probed = clip.probed ? clip.probed->Take() : nullptr;
        m_path = clip.path;
        showpipe::DecoderSettings settings;
        settings.pictureFormat = PictureFormat::Bgra;
        settings.width = m_place.width;
        settings.height = m_place.height;
        settings.audioSampleRate = kSoundRate;
        settings.audioChannels = 2;
        settings.paced = false;
        settings.onAir = true;
        if (m_hasPictures) {
            settings.streams = showpipe::DecoderStreams::PicturesOnly;
            if (clip.facts.frames > 0 && clip.facts.rate.IsValid() && clip.facts.rate.num <= INT_MAX &&
                clip.facts.rate.den <= INT_MAX)
                settings.knownLength = showpipe::DecoderSettings::KnownLength{
                    clip.facts.frames, static_cast<int>(clip.facts.rate.num), static_cast<int>(clip.facts.rate.den)};
            if (!m_decoder.Open(
                    std::move(probed), clip.path, settings, [this](const showpipe::VideoSample& s) { OnPicture(s); }, {},
                    [this] { OnEnd(); }))
                return false;
            m_decoder.Play();
        }
        if (m_hasSound) {
            settings.streams = showpipe::DecoderStreams::SoundOnly;
            settings.knownLength.reset();  // its positions count at 25 frames/s, not the pictures'
            if (m_soundDecoder.Open(std::move(probed), clip.path, settings, {},
                                    [this](const showpipe::AudioSample& s) { OnSound(s); }, [this] { OnSoundEnd(); })) {
                m_soundDecoder.Play();
            } else {
                LOG4CPLUS_WARN(Logger(), "\"" << clip.path.string() << "\": its sound cannot be decoded; it plays silent");
                std::lock_guard lock(m_mutex);
                m_hasSound = false;
            }
        }
        return m_hasPictures || m_hasSound;
    }

    void Cue(std::int64_t frame) override
    {
        bool seek = false;
        std::optional<std::int64_t> soundSeek;
        {
            std::lock_guard lock(m_mutex);
            frame = std::max<std::int64_t>(frame, 0);
            m_want = frame;
            for (auto it = m_pictures.begin(); it != m_pictures.end();)
                it = it->first < frame || it->first >= frame + m_ahead ? Recycle(it) : std::next(it);
            // Decoding goes on by itself when the frame is the next or within reach of it. Only a
            // seek lets a waiting decode callback go: a cue that keeps what is decoded (a clip cued
            // to its in point again as it goes on air) must not throw the next picture away.
            const bool inReach = m_pictures.count(frame) != 0 ||
                                 (!m_ended && frame > m_lastDecoded && frame <= m_lastDecoded + m_ahead);
            seek = m_hasPictures && !inReach;
            if (seek) {
                ++m_generation;
                m_seekTarget = frame;
                m_ended = false;
                m_decodedLength.reset();
                m_lastDecoded = frame - 1;
            }
            soundSeek = SoundSeekLocked(SoundSampleOf(frame));
        }
        m_cv.notify_all();
        if (seek)
            m_decoder.Seek(frame);
        if (soundSeek)
            m_soundDecoder.Seek(*soundSeek);
    }

    void Advance(std::int64_t frame) override
    {
        bool seek = false;
        std::optional<std::int64_t> soundSeek;
        {
            std::lock_guard lock(m_mutex);
            if (frame <= m_want)
                return;
            m_want = frame;
            for (auto it = m_pictures.begin(); it != m_pictures.end() && it->first < frame;)
                it = Recycle(it);
            if (m_hasPictures && !m_ended && frame > m_lastDecoded + kCatchUpFrames) {
                seek = true;
                m_seekTarget = frame;
                ++m_generation;
                m_lastDecoded = frame - 1;
            }
            const std::int64_t sample = SoundSampleOf(frame);
            if (m_hasSound && !m_soundEnded && sample > m_soundBase + Frames() + kCatchUpFrames * kSoundRate / 25)
                soundSeek = SoundSeekLocked(sample);
        }
        m_cv.notify_all();
        if (seek)
            m_decoder.Seek(frame);
        if (soundSeek)
            m_soundDecoder.Seek(*soundSeek);
    }

    std::shared_ptr<const void> Pin(std::int64_t frame) override
    {
        std::lock_guard lock(m_mutex);
        const auto exact = m_pictures.find(frame);
        return exact != m_pictures.end() ? exact->second : nullptr;
    }

    DrawnPicture DrawPinned(const std::shared_ptr<const void>& pinned, std::int64_t frame, BgraImage& out) override
    {
        if (!pinned)
            return DrawFrame(frame, out, true);
        auto picture = std::const_pointer_cast<Picture>(std::static_pointer_cast<const Picture>(pinned));
        {
            std::lock_guard lock(m_mutex);
            if (!m_shown || m_shown->frame <= picture->frame)
                m_shown = picture;
        }
        return Drawn(picture.get(), Blit(picture.get(), out), false);
    }

    DrawnPicture Draw(std::int64_t frame, BgraImage& out) override { return DrawFrame(frame, out, false); }

    // `aired`: a frame a tick put out, due on air even when the deck has moved past it since (the
    // delivery thread draws a queue's frames behind the clock after a stall).
    DrawnPicture DrawFrame(std::int64_t frame, BgraImage& out, bool aired)
    {
        std::shared_ptr<Picture> picture;
        bool late = false;
        {
            std::unique_lock lock(m_mutex);
            if (m_options.waitForPictures && m_hasPictures) {
                m_cv.wait_for(lock, m_options.waitLimit, [&] {
                    return m_stopping || m_pictures.count(frame) != 0 || (m_ended && m_lastDecoded < frame) ||
                           m_decodeFailed || frame < m_want;
                });
            }
            auto exact = m_pictures.find(frame);
            late = NoteLateLocked(frame, exact != m_pictures.end(), aired);
            if (exact != m_pictures.end()) {
                picture = exact->second;
            } else if (m_shown && m_shown->frame <= frame) {
                picture = m_shown;  // not decoded yet: the picture on air stays
            } else if (auto before = m_pictures.upper_bound(frame); before != m_pictures.begin()) {
                picture = std::prev(before)->second;
            } else if (!m_pictures.empty()) {
                picture = m_pictures.begin()->second;
            } else {
                picture = m_shown;
            }
            if (picture)
                m_shown = picture;
        }
        return Drawn(picture.get(), Blit(picture.get(), out), late);
    }

    std::uint64_t LatePictures() const override
    {
        std::lock_guard lock(m_mutex);
        return m_latePictures;
    }

    void ReadSound(std::int64_t first, int count, std::int16_t* out) override
    {
        std::memset(out, 0, static_cast<std::size_t>(count) * 2 * sizeof(std::int16_t));
        std::unique_lock lock(m_mutex);
        if (m_options.waitForPictures && m_hasSound) {
            m_cv.wait_for(lock, m_options.waitLimit, [&] {
                return m_stopping || m_soundEnded || (!m_soundSeeking && m_soundBase + Frames() >= first + count) ||
                       (!m_soundSeeking && m_soundBase > first + count);
            });
        }
        const std::int64_t from = std::max(first, m_soundBase);
        const std::int64_t to = std::min(first + count, m_soundBase + Frames());
        if (to > from) {
            std::memcpy(out + (from - first) * 2, m_sound.data() + (from - m_soundBase) * 2,
                        static_cast<std::size_t>(to - from) * 2 * sizeof(std::int16_t));
        }
        // Sound well behind what was asked for is not asked for again.
        const std::int64_t keepFrom = first - kSoundBehind;
        if (keepFrom > m_soundBase && keepFrom - m_soundBase > kSoundRate) {
            const std::int64_t drop = std::min(keepFrom - m_soundBase, Frames());
            m_sound.erase(m_sound.begin(), m_sound.begin() + drop * 2);
            m_soundBase += drop;
            m_cv.notify_all();
        }
    }

    std::optional<std::int64_t> DecodedLength() const override
    {
        std::lock_guard lock(m_mutex);
        return m_decodedLength;
    }

private:
    using PictureMap = std::map<std::int64_t, std::shared_ptr<Picture>>;

    std::int64_t Frames() const { return static_cast<std::int64_t>(m_sound.size() / 2); }

    // Sample of the clip's sound where picture `frame` starts. Caller holds m_mutex.
    std::int64_t SoundSampleOf(std::int64_t frame) const
    {
        return static_cast<std::int64_t>(static_cast<__int128>(frame) * kSoundRate * m_rate.den / m_rate.num);
    }

    // The sound decoder is sent to `sample` unless the ring holds it or decoding will reach it soon
    // by itself. The seek position (25 frames/s) is rounded down: the ring may start a little early,
    // never late. Caller holds m_mutex.
    std::optional<std::int64_t> SoundSeekLocked(std::int64_t sample)
    {
        if (!m_hasSound)
            return std::nullopt;
        const std::int64_t end = m_soundBase + Frames();
        if (!m_soundSeeking && sample >= m_soundBase && sample <= end + kSoundRate / 2 && !(m_soundEnded && sample > end))
            return std::nullopt;
        ++m_soundGeneration;
        m_soundSeeking = true;
        m_soundSeekSample = sample;
        m_soundEnded = false;
        m_sound.clear();
        m_soundBase = sample;
        return sample * kSoundSeekRate / kSoundRate;
    }

    // The picture returns to the pool once the last of the show and the output's pins lets it go too.
    PictureMap::iterator Recycle(PictureMap::iterator it) { return m_pictures.erase(it); }

    void OnPicture(const showpipe::VideoSample& sample)
    {
        std::shared_ptr<Picture> picture;
        {
            std::unique_lock lock(m_mutex);
            // Until the decoder has taken a seek, what it delivers is from before it: dropped at once,
            // never waited on (the decoder takes the seek only once this call returns).
            if (m_seekTarget) {
                if (sample.frame != *m_seekTarget)
                    return;
                m_seekTarget.reset();
            }
            m_lastDecoded = sample.frame;
            const std::uint64_t generation = m_generation;
            // Full: wait until the deck moves on, or a seek sends the decoder elsewhere.
            m_cv.wait(lock, [&] {
                return m_stopping || generation != m_generation || sample.frame < m_want + m_ahead;
            });
            if (m_stopping || sample.frame < m_want || sample.frame >= m_want + m_ahead)
                return;
        }
        // The decoded picture is taken, not copied: the decoder gets a released picture's buffer
        // back to convert the next frame into.
        picture = m_pool->Take();
        picture->frame = sample.frame;
        std::swap(picture->image, sample.picture);
        {
            std::lock_guard lock(m_mutex);
            if (sample.frame >= m_want && sample.frame < m_want + m_ahead)
                m_pictures[sample.frame] = std::move(picture);
        }
        m_cv.notify_all();
    }

    void OnSound(const showpipe::AudioSample& sample)
    {
        if (sample.channels != 2 || sample.frames <= 0)
            return;
        std::unique_lock lock(m_mutex);
        const std::int64_t first = sample.positionHns * kSoundRate / kHnsPerSecond;
        const std::int64_t last = first + sample.frames;
        if (m_soundSeeking) {
            // Blocks decoded before the decoder took the seek lie elsewhere; the seek lands at or a
            // little before its sample.
            if (first > m_soundSeekSample + 2 || last <= m_soundSeekSample - 2 * kSoundRate)
                return;
            m_soundSeeking = false;
            m_sound.clear();
            m_soundBase = first;
        }
        const std::int64_t end = m_soundBase + Frames();
        // A gap or a step back (damaged time stamps) starts the ring anew at the block, unless the
        // block only overlaps by a sample or two of rounding.
        if (m_sound.empty() || first > end + 2 || first < end - 2) {
            m_sound.clear();
            m_soundBase = first;
        }
        m_sound.insert(m_sound.end(), sample.samples, sample.samples + static_cast<std::size_t>(sample.frames) * 2);
        m_cv.notify_all();
        const std::uint64_t generation = m_soundGeneration;
        m_cv.wait(lock, [&] {
            return m_stopping || generation != m_soundGeneration ||
                   m_soundBase + Frames() < SoundSampleOf(m_want) + kSoundAhead;
        });
    }

    void OnEnd()
    {
        {
            std::lock_guard lock(m_mutex);
            m_seekTarget.reset();
            m_ended = true;
            if (m_lastDecoded >= 0)
                m_decodedLength = m_lastDecoded + 1;
            else
                m_decodeFailed = true;
        }
        m_cv.notify_all();
    }

    void OnSoundEnd()
    {
        {
            std::lock_guard lock(m_mutex);
            m_soundEnded = true;
            m_soundSeeking = false;
        }
        m_cv.notify_all();
    }

    static DrawnPicture Drawn(const Picture* picture, bool blitted, bool late)
    {
        DrawnPicture drawn;
        if (picture && blitted)
            drawn.frame = picture->frame;
        drawn.late = late;
        return drawn;
    }

    // The picture at its place in `out`, the bars around it black. Only the bars are filled: the
    // picture covers the rest. False when it drew black instead (no picture, or none that fits).
    bool Blit(const Picture* picture, BgraImage& out) const
    {
        if (!picture || picture->image.IsEmpty() || picture->image.Format() != PictureFormat::Bgra) {
            FillRect(out, 0, 0, out.width, out.height, kBlack);
            return false;
        }
        const MediaPicture& src = picture->image;
        // The place in `out`: the mode's place, scaled when `out` is a preview.
        PictureRect r = m_place;
        if (out.width != m_options.width || out.height != m_options.height) {
            r.x = static_cast<int>(static_cast<std::int64_t>(m_place.x) * out.width / std::max(1, m_options.width));
            r.y = static_cast<int>(static_cast<std::int64_t>(m_place.y) * out.height / std::max(1, m_options.height));
            r.width = static_cast<int>(static_cast<std::int64_t>(m_place.width) * out.width / std::max(1, m_options.width));
            r.height = static_cast<int>(static_cast<std::int64_t>(m_place.height) * out.height / std::max(1, m_options.height));
        }
        r.x = std::clamp(r.x, 0, out.width);
        r.y = std::clamp(r.y, 0, out.height);
        r.width = std::min(r.width, out.width - r.x);
        r.height = std::min(r.height, out.height - r.y);
        if (r.width <= 0 || r.height <= 0) {
            FillRect(out, 0, 0, out.width, out.height, kBlack);
            return false;
        }
        FillRect(out, 0, 0, out.width, r.y, kBlack);                                 // above
        FillRect(out, 0, r.y + r.height, out.width, out.height, kBlack);             // below
        FillRect(out, 0, r.y, r.x, r.y + r.height, kBlack);                          // left
        FillRect(out, r.x + r.width, r.y, out.width, r.y + r.height, kBlack);        // right
        // Nearest pixel through index maps kept per thread (a preview is scaled every frame).
        ScaleNearest(src.Data(), src.Width(), src.Height(), static_cast<std::size_t>(src.Stride()),
                     out.pixels.data() + static_cast<std::size_t>(r.y) * out.Stride() + static_cast<std::size_t>(r.x) * 4, r.width,
                     r.height, static_cast<std::size_t>(out.Stride()));
        return true;
    }

    const DecodedSourceOptions m_options;
    const FrameRate m_rate;
    const bool m_hasPictures;
    bool m_hasSound;  // cleared (under m_mutex) when the sound decoder cannot open
    const std::int64_t m_ahead;  // pictures kept decoded ahead of the deck
    PictureRect m_place;
    const std::shared_ptr<PicturePool> m_pool;

    // A frame due on air whose picture was not decoded when drawn: counted, and said once per run of
    // them, so a decoder that falls behind shows in the log instead of as a silent repeat. True when
    // this draw was such a frame. A frame the deck has left is due only when a tick put it out.
    bool NoteLateLocked(std::int64_t frame, bool decoded, bool aired)
    {
        if (decoded) {
            if (m_lateRun > 0)
                LOG4CPLUS_INFO_FMT(Logger(), "\"%s\": decoding caught up at frame %lld; %llu pictures before it were "
                                             "not decoded in time",
                                   m_path.string().c_str(), static_cast<long long>(frame),
                                   static_cast<unsigned long long>(m_lateRun));
            m_lateRun = 0;
            return false;
        }
        if (!m_hasPictures || m_ended || m_decodeFailed || m_stopping || (frame < m_want && !aired))
            return false;
        ++m_latePictures;
        if (m_lateRun++ == 0)
            LOG4CPLUS_WARN_FMT(Logger(), "\"%s\": the picture of frame %lld was not decoded in time; the picture on "
                                         "air stays until decoding catches up",
                               m_path.string().c_str(), static_cast<long long>(frame));
        return true;
    }

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;  // guards everything below
    std::uint64_t m_latePictures = 0;
    std::uint64_t m_lateRun = 0;
    std::condition_variable m_cv;
    bool m_stopping = false;
    std::uint64_t m_generation = 0;  // counts picture seeks: a waiting decode callback lets go of its picture
    std::int64_t m_want = 0;         // the first frame still asked for
    std::int64_t m_lastDecoded = -1;
    bool m_ended = false;
    bool m_decodeFailed = false;
    std::optional<std::int64_t> m_decodedLength;
    std::optional<std::int64_t> m_seekTarget;  // a seek the decoder has not delivered yet
    PictureMap m_pictures;
    std::shared_ptr<Picture> m_shown;
    std::vector<std::int16_t> m_sound;  // interleaved stereo from sample m_soundBase on
    std::int64_t m_soundBase = 0;
    std::uint64_t m_soundGeneration = 0;  // counts sound seeks
    bool m_soundSeeking = false;          // a sound seek the decoder has not delivered yet
    std::int64_t m_soundSeekSample = 0;
    bool m_soundEnded = false;

    // Last: their threads stop before the members they call into go.
    showpipe::CMediaDecoder m_decoder;       // pictures only
    showpipe::CMediaDecoder m_soundDecoder;  // sound only
};

}  // namespace

int PicturesAhead(std::chrono::milliseconds readAhead, FrameRate rate)
{
    if (!rate.IsValid())
        rate = FrameRate{25, 1};
    // Rounded up: 240 ms at 29.97 frames/s is 7.2 pictures, kept as 8.
    const __int128 scaled = static_cast<__int128>(std::max<std::int64_t>(readAhead.count(), 0)) * rate.num;
    const __int128 perPicture = static_cast<__int128>(rate.den) * 1000;
    const __int128 pictures = (scaled + perPicture - 1) / perPicture;
    return static_cast<int>(std::clamp<__int128>(pictures, 2, kMaxPicturesAhead));
}

std::shared_ptr<IFrameSource> MakeDecodedSource(const DeckClip& clip, const DecodedSourceOptions& options)
{
    auto source = std::make_shared<CDecodedSource>(clip, options);
    if (!source->Open(clip)) {
        LOG4CPLUS_WARN(Logger(), "cannot decode \"" << clip.path.string() << "\"");
        return nullptr;
    }
    return source;
}

}  // namespace vexmira
