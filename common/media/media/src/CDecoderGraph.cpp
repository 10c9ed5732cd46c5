// The preview's media graph over the media graph layer's decoder, with the sound played through Qt
// Multimedia.
#include "Reelwick/IPreviewGraph.h"

#include "Showpipe/CMediaDecoder.h"
#include "Showpipe/CShowpipe.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("common.media");
}

constexpr int kSoundRate = 48000;
constexpr std::size_t kSoundKeptBytes = kSoundRate * 4;  // a second of stereo 16-bit
constexpr std::chrono::seconds kWarmUpLimit{3};  // per step of the decoder's warm-up at open

// Sound waiting for the audio output: the decoder appends, the output pulls on its own schedule and
// gets silence when the decoder is behind (a pause, a seek), so the output never stalls or starves.
class PcmRing final : public QIODevice {
public:
    void Append(const std::int16_t* samples, std::size_t values)
    {
        std::lock_guard lock(m_mutex);
        const auto* bytes = reinterpret_cast<const char*>(samples);
        m_bytes.insert(m_bytes.end(), bytes, bytes + values * 2);
        // Sound older than a second behind the picture is worth less than keeping in step.
        if (m_bytes.size() > kSoundKeptBytes)
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>((m_bytes.size() - kSoundKeptBytes) & ~std::size_t{3}));
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_bytes.clear();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::lock_guard lock(m_mutex);
        const auto n = static_cast<qint64>(std::min<std::size_t>(m_bytes.size(), static_cast<std::size_t>(maxSize)));
        std::copy(m_bytes.begin(), m_bytes.begin() + n, data);
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + n);
        std::memset(data + n, 0, static_cast<std::size_t>(maxSize - n));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

private:
    std::mutex m_mutex;
    std::deque<char> m_bytes;
};

struct Callback {
    void* user = nullptr;
    MediaSampleCallBack fn = nullptr;
};

class CDecoderGraph final : public IPreviewGraph {
public:
    CDecoderGraph() = default;
    ~CDecoderGraph() override
    {
        m_decoder.Close();
        StopSound();
    }

    bool Initial() override
    {
        m_initialised = true;
        return true;
    }
    bool Uninitial() override
    {
        CloseFile();
        StopSound();
        m_initialised = false;
        return true;
    }
    void SetGraphWorkMode(unsigned mode) override { m_workMode = mode; }
    void SetIfTransformFrameRate(int) override {}

    bool OpenFile(const QString& path) override
    {
        if (!m_initialised)
            return false;
        CloseFile();
        CShowpipe probe;
        if (!probe.Initial() || !probe.OpenFile(path) || !probe.GetFileInformation(&m_info))
            return false;
        m_fps = m_info.rateNum > 0 && m_info.rateDen > 0 ? (m_info.rateNum + m_info.rateDen / 2) / m_info.rateDen : 25;
        if (m_fps <= 0)
            m_fps = 25;
        m_stopRender = 0;
        m_stopFrame = -1;
        showpipe::DecoderSettings settings;
        settings.pictureFormat = PictureFormat::YCbCr422;
        settings.audioSampleRate = kSoundRate;
        settings.audioChannels = 2;
        settings.paced = m_paced;
        if (!m_decoder.Open(
                path.toStdString(), settings, [this](const showpipe::VideoSample& s) { OnPicture(s); },
                [this](const showpipe::AudioSample& s) { OnSound(s); }))
            return false;
        m_decoder.SetVolume(m_volume);
        WarmUp();
        m_open = true;
        m_state = kGraphPaused;
        StartSound();
        return true;
    }

    bool CloseFile() override
    {
        m_decoder.Close();
        m_open = false;
        m_state = kGraphStopped;
        if (m_ring)
            m_ring->Clear();
        return true;
    }

    bool GetFileInformation(tagMEDIAFILEINFO* info) override
    {
        if (!m_open || !info)
            return false;
        *info = m_info;
        return true;
    }

    bool Run() override
    {
        if (!m_open)
            return false;
        m_decoder.Play();
        m_state = kGraphRunning;
        return true;
    }
    bool Pause() override
    {
        if (!m_open)
            return false;
        m_decoder.Pause();
        m_state = kGraphPaused;
        return true;
    }
    bool Stop() override
    {
        if (!m_open)
            return false;
        m_decoder.Pause();
        m_state = kGraphStopped;
        if (m_ring)
            m_ring->Clear();
        return true;
    }

    bool Seek(const MediaTimeCode* start, const MediaTimeCode* stop) override
    {
        if (!m_open || !start)
            return false;
        m_stopFrame = stop && stop->hours != kTimeCodeToEnd ? Frames(*stop) : -1;
        m_stopTc = stop ? *stop : MediaTimeCode{kTimeCodeToEnd, 0, 0, 0};
        if (m_ring)
            m_ring->Clear();
        m_decoder.Seek(Frames(*start));
        return true;
    }
    bool SeekForward(const MediaTimeCode* position) override
    {
        if (!m_open || !position)
            return false;
        m_decoder.Seek(Frames(*position));
        return true;
    }
    bool Peek(MediaTimeCode* start, MediaTimeCode* stop) override
    {
        if (!m_open || !start || !stop)
            return false;
        const std::int64_t f = m_decoder.GetPositionFrame();
        const std::int64_t s = f / m_fps;
        *start = MediaTimeCode{static_cast<std::uint32_t>(s / 3600), static_cast<std::uint32_t>(s / 60 % 60),
                               static_cast<std::uint32_t>(s % 60), static_cast<std::uint32_t>(f % m_fps)};
        *stop = m_stopTc;
        return true;
    }
    bool GetOpenStatus() override { return m_open; }
    bool GetState(unsigned& state) override
    {
        state = m_open && m_decoder.GetState() == showpipe::DecoderState::Ended ? kGraphPaused : m_state.load();
        return true;
    }
    bool SetPlaybackRate(double rate) override
    {
        if (!m_open || !(rate > 0))
            return false;
        m_decoder.SetRate(rate);
        return true;
    }
    bool GetPlayTimePosition(std::int64_t& hns) override
    {
        if (!m_open)
            return false;
        hns = m_decoder.GetPositionHns();
        return true;
    }
    bool SetAudioVolumn(unsigned volume) override
    {
        m_volume = static_cast<int>(std::min(volume, 100u));
        m_decoder.SetVolume(m_volume);
        return true;
    }

    void SetVideoCallBack(void* user, MediaSampleCallBack callback, unsigned) override
    {
        std::lock_guard lock(m_callbackMutex);
        m_video = callback ? Callback{user, callback} : Callback{};
    }
    void SetAudioCallBack(void* user, MediaSampleCallBack callback, unsigned) override
    {
        std::lock_guard lock(m_callbackMutex);
        m_audio = callback ? Callback{user, callback} : Callback{};
    }
    void SetIfStopRenderSample(int stop) override { m_stopRender = stop; }
    void GetIfRenderingVideoSample(int& rendering) override { rendering = m_renderingVideo.load(); }
    void GetIfRenderingAudioSample(int& rendering) override { rendering = m_renderingAudio.load(); }

    void SetPaced(bool paced) { m_paced = paced; }

private:
    // Pays the decoder's start while the clip opens rather than at the operator's first drag: its
    // threads, their first decode, and the buffers a seek of the kind scrubbing makes needs (a
    // frame-threaded 1080 decoder fills a pool of pictures per thread over its first seeks, and every
    // buffer touched for the first time costs the kernel zero-filled pages: on a loaded machine the
    // first drag took several times as long as the later ones). One seek to a picture two seconds in
    // (or the last), then back to the first picture, where an open leaves the file. No callback is set
    // yet, so none of these pictures is drawn. Bounded: a file that decodes slowly opens all the same.
    void WarmUp()
    {
        if (m_info.width == 0 || m_info.height == 0)
            return;
        const std::int64_t frames = m_decoder.GetFrameCount();
        const std::int64_t target = frames > 0 ? std::min<std::int64_t>(2 * m_fps, frames - 1) : 2 * m_fps;
        if (target <= 0)
            return;
        m_decoder.Seek(target);
        m_decoder.WaitIdle(kWarmUpLimit);
        m_decoder.Seek(0);
        m_decoder.WaitIdle(kWarmUpLimit);
    }

    std::int64_t Frames(const MediaTimeCode& tc) const
    {
        return (static_cast<std::int64_t>(tc.hours) * 3600 + tc.minutes * 60 + tc.seconds) * m_fps + tc.frames;
    }

    void OnPicture(const showpipe::VideoSample& s)
    {
        if (const std::int64_t stopAt = m_stopFrame.load(); stopAt >= 0 && s.frame >= stopAt) {
            m_decoder.Pause();  // the stop point: no picture at or after it
            return;
        }
        Deliver(m_renderingVideo, [&](Callback& cb) {
            MediaSampleInfo info;
            info.data = s.picture.Data();
            info.length = static_cast<std::uint32_t>(s.picture.ByteSize());
            info.kind = kSampleVideo;
            info.width = static_cast<std::uint32_t>(s.picture.Width());
            info.height = static_cast<std::uint32_t>(s.picture.Height());
            info.aspectX = static_cast<std::uint32_t>(std::max(s.aspectX, 0));
            info.aspectY = static_cast<std::uint32_t>(std::max(s.aspectY, 0));
            info.positionHns = s.positionHns;
            cb.fn(cb.user, &info, 0);
        }, true);
    }

    void OnSound(const showpipe::AudioSample& s)
    {
        if (m_ring && m_state == kGraphRunning)
            m_ring->Append(s.samples, static_cast<std::size_t>(s.frames) * static_cast<std::size_t>(s.channels));
        Deliver(m_renderingAudio, [&](Callback& cb) {
            MediaSampleInfo info;
            info.data = reinterpret_cast<const std::uint8_t*>(s.samples);
            info.length = static_cast<std::uint32_t>(s.frames * s.channels * 2);
            info.kind = kSampleAudio;
            info.audioFormat1 = static_cast<std::uint32_t>(s.sampleRate);
            info.audioFormat2 = static_cast<std::uint32_t>(s.channels);
            info.positionHns = s.positionHns;
            cb.fn(cb.user, &info, 0);
        }, false);
    }

    template <class Call>
    void Deliver(std::atomic<int>& rendering, Call&& call, bool video)
    {
        Callback cb;
        {
            std::lock_guard lock(m_callbackMutex);
            if (m_stopRender)
                return;
            cb = video ? m_video : m_audio;
            if (!cb.fn)
                return;
            rendering = 1;  // set under the lock: whoever removes the callback sees it
        }
        call(cb);
        rendering = 0;
    }

    void StartSound()
    {
        if (m_sink || m_noSound)
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(kSoundRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isNull() || !device.isFormatSupported(format)) {
            m_noSound = true;
            LOG4CPLUS_INFO(Logger(), "[preview] no audio output on this machine: previews play silently");
            return;
        }
        m_ring = std::make_unique<PcmRing>();
        m_ring->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(m_ring.get());
    }

    void StopSound()
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_ring.reset();
    }

    bool m_initialised = false;
    unsigned m_workMode = 0;
    bool m_paced = true;
    tagMEDIAFILEINFO m_info{};
    int m_fps = 25;
    std::atomic<std::int64_t> m_stopFrame{-1};  // the stop point in frames, -1 for the end
    MediaTimeCode m_stopTc{kTimeCodeToEnd, 0, 0, 0};
    std::atomic<bool> m_open{false};
    std::atomic<unsigned> m_state{kGraphStopped};
    int m_volume = 100;
    bool m_noSound = false;

    std::mutex m_callbackMutex;  // guards the two callbacks and the stop flag's meaning
    Callback m_video;
    Callback m_audio;
    std::atomic<int> m_stopRender{0};
    std::atomic<int> m_renderingVideo{0};
    std::atomic<int> m_renderingAudio{0};

    std::unique_ptr<PcmRing> m_ring;
    std::unique_ptr<QAudioSink> m_sink;
    showpipe::CMediaDecoder m_decoder;  // last: its thread stops before what it calls into goes
};

}  // namespace

std::unique_ptr<IPreviewGraph> MakeDecoderGraph()
{
    return std::make_unique<CDecoderGraph>();
}
