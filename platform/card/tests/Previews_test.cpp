// Previews and capture inputs as frame sinks, the caption buffer, mosaic areas, audio settings and the
// output picture.
#include "CardFixture.h"

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

struct FrameLog {
    std::mutex mutex;
    std::vector<NV_VIDEO_FRAME> frames;  // pData is not kept: it is valid during the call only
    std::vector<uint32_t> firstPixels;
    std::vector<uint32_t> centrePixels;

    static void Sink(const NV_VIDEO_FRAME* frame, void* user)
    {
        auto* self = static_cast<FrameLog*>(user);
        uint32_t first = 0, centre = 0;
        std::memcpy(&first, frame->pData, 4);
        std::memcpy(&centre, frame->pData + (frame->nHeight / 2) * frame->nStride + (frame->nWidth / 2) * 4, 4);
        std::lock_guard lock(self->mutex);
        NV_VIDEO_FRAME copy = *frame;
        copy.pData = nullptr;
        self->frames.push_back(copy);
        self->firstPixels.push_back(first);
        self->centrePixels.push_back(centre);
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

_PREVIDW_PARAM PreviewRecord(NV_FRAME_SINK* sink)
{
    // As the previews fill it: window, 0, level window, 1, 1, 0, 0, colour, colour, flag.
    _PREVIDW_PARAM p{};
    p.hWnd = sink;
    p.bShowVideo = 1;
    p.bShowAudio = 1;
    p.crFrame = 0x404040;
    p.crBackground = 0x404040;
    return p;
}

using Outputs = SteppedChannel;

TEST_F(Outputs, ProgramPreviewGetsOneScaledFramePerTick)
{
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    const uint32_t id = Open(Clip(50));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(5);
    ASSERT_EQ(log.Count(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(log.frames[i].nWidth, 480u);
        EXPECT_EQ(log.frames[i].nHeight, 270u);
        EXPECT_EQ(log.frames[i].nStride, 480u * 4);
        EXPECT_EQ(log.frames[i].nMediaId, id);
        EXPECT_EQ(log.frames[i].nTimeCode, Tc(0, 0, 0, static_cast<uint32_t>(i)));
        EXPECT_EQ(log.frames[i].nFrameNumber, static_cast<int64_t>(i + 1));
    }
    // Turning it off: once the call returns, the sink is never called again.
    _PREVIDW_PARAM off = PreviewRecord(nullptr);
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, off), NV_OK);
    Advance(5);
    EXPECT_EQ(log.Count(), 5u);
}

TEST_F(Outputs, PreviewByWindowUsesTheChannelOpenedLast)
{
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    // A window handle is no channel handle: the program channel is then the one open.
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(reinterpret_cast<void*>(0x5E0), PreviewRecord(&sink)), NV_OK);
    Advance(2);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.frames[0].nMediaId, 0u);
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(nullptr, PreviewRecord(nullptr)), NV_OK);
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(nullptr, PreviewRecord(&sink)), NV_ERR_INVALID_HANDLE);
}

TEST_F(Outputs, PreviewCopyIsIndependent)
{
    FrameLog main, copy;
    NV_FRAME_SINK mainSink{&FrameLog::Sink, &main};
    NV_FRAME_SINK copySink{&FrameLog::Sink, &copy};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&mainSink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview_Copy(ch, PreviewRecord(&copySink)), NV_OK);
    Advance(2);
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview_Copy(ch, PreviewRecord(nullptr)), NV_OK);
    Advance(3);
    EXPECT_EQ(main.Count(), 5u);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview_Copy(nullptr, PreviewRecord(&copySink)), NV_ERR_INVALID_HANDLE);
    NV_FRAME_SINK noProc{nullptr, nullptr};
    EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&noProc)), NV_ERR_INVALID_PARAM);
}

TEST_F(Outputs, CaptureInputsDeliverGeneratedPictures)
{
    FrameLog first, fourth;
    NV_FRAME_SINK firstSink{&FrameLog::Sink, &first};
    NV_FRAME_SINK fourthSink{&FrameLog::Sink, &fourth};
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 0, PreviewRecord(&firstSink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetCapturePreview(ch, 3, PreviewRecord(&fourthSink)), NV_OK);
    EXPECT_EQ(Norvale_PLAY_SetCapturePreview(ch, 4, PreviewRecord(&fourthSink)), NV_ERR_INVALID_PARAM);
    Advance(3);
    ASSERT_EQ(first.Count(), 3u);
    ASSERT_EQ(fourth.Count(), 3u);
    // Colour bars: the first bar is 75% white.
    EXPECT_EQ(first.firstPixels[0], 0xFFBFBFBFu);
    EXPECT_EQ(first.frames[2].nTimeCode, Tc(0, 0, 0, 3));
    // Without a signal the input shows a dark picture.
    ASSERT_EQ(VexmiraTest_SetInputStatus(0, 4, 0), NV_OK);  // the fourth input is video channel 4
    Advance(1);
    EXPECT_EQ(fourth.firstPixels.back(), 0xFF101010u);
    EXPECT_EQ(first.firstPixels.back(), 0xFFBFBFBFu);
}

// A sink that blocks until released: turning the preview off must wait for the call in progress, so the
// caller may free its sink as soon as the call returns.
TEST_F(Outputs, TurningAPreviewOffWaitsForTheCallInProgress)
{
    struct Blocking {
        platform::Event entered{platform::ResetMode::Manual};
        platform::Event release{platform::ResetMode::Manual};
        std::atomic<bool> returned{false};
        std::atomic<bool> off{false};
        std::atomic<int> callsAfterOff{0};
        static void Sink(const NV_VIDEO_FRAME*, void* user)
        {
            auto* self = static_cast<Blocking*>(user);
            if (self->off)
                ++self->callsAfterOff;
            self->entered.Set();
            self->release.Wait(20s);
            self->returned = true;
        }
    } blocking;
    NV_FRAME_SINK sink{&Blocking::Sink, &blocking};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    std::jthread ticker([&] { EXPECT_EQ(VexmiraTest_AdvanceFrames(ch, 1), NV_OK); });
    ASSERT_TRUE(blocking.entered.Wait(20s));
    std::atomic<bool> offReturned{false};
    std::jthread turnOff([&] {
        EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(nullptr)), NV_OK);
        blocking.off = true;
        offReturned = true;
    });
    // While the sink runs, the turn-off cannot have returned. (Waiting can only miss a fault, never
    // invent one.)
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(offReturned.load());
    blocking.release.Set();
    turnOff.join();
    ticker.join();
    EXPECT_TRUE(blocking.returned.load());
    Advance(5);
    EXPECT_EQ(blocking.callsAfterOff.load(), 0);
}

TEST_F(Outputs, OverlayModePutsACaptureInputOnTheProgramOutput)
{
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.firstPixels.back(), 0xFF000000u);  // nothing on air: black
    ASSERT_EQ(Norvale_PLAY_SetVideoOverlayMode(NV_OVERLAY_CAPTURE0, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.firstPixels.back(), 0xFFBFBFBFu);  // the first input's colour bars
    EXPECT_EQ(OutputLog().back().nOverlayMode, static_cast<uint32_t>(NV_OVERLAY_CAPTURE0));
    ASSERT_EQ(Norvale_PLAY_SetVideoOverlayMode(NV_OVERLAY_MEDIA, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_DisableVideoPlayback(1, ch), NV_OK);
    Open(Clip(10));
    ASSERT_EQ(Norvale_PLAY_MediaSwitch(ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.firstPixels.back(), 0xFF000000u);  // video playback off: black whatever plays
}

TEST_F(Outputs, CaptionFrameIsLatchedOnUpdate)
{
    void* buffer = nullptr;
    ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&buffer, ch), NV_OK);
    ASSERT_NE(buffer, nullptr);
    void* again = nullptr;
    ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&again, ch), NV_OK);
    EXPECT_EQ(again, buffer);

    auto* pixels = static_cast<uint8_t*>(buffer);
    const std::size_t size = 1920u * 1080u * 4u;
    std::memset(pixels, 0, size);
    // An opaque red square in the middle of the frame.
    for (int y = 500; y < 580; ++y)
        for (int x = 920; x < 1000; ++x) {
            uint8_t* p = pixels + (static_cast<std::size_t>(y) * 1920 + x) * 4;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
            p[3] = 255;
        }
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.centrePixels.back(), 0xFF000000u);  // written but not yet updated: not on air
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrame(buffer, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.centrePixels.back(), 0xFFFF0000u);  // red over black

    // The writer may fill the buffer again at once: what goes out is the copy made at the update.
    std::memset(pixels, 0, size);
    Advance(1);
    EXPECT_EQ(log.centrePixels.back(), 0xFFFF0000u);
    std::vector<uint8_t> latched(size);
    NV_CAPTION_STATE state{};
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, latched.data(), static_cast<uint32_t>(latched.size()), &state), NV_OK);
    EXPECT_EQ(state.nWidth, 1920u);
    EXPECT_EQ(state.nHeight, 1080u);
    EXPECT_EQ(state.nLatchedFrames, 1u);
    EXPECT_EQ(latched[(540u * 1920 + 960) * 4 + 2], 255);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrame(buffer, ch), NV_OK);
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, nullptr, 0, &state), NV_OK);
    EXPECT_EQ(state.nLatchedFrames, 2u);

    // Only the card's own buffer is taken: any other address could be shorter than a frame.
    std::vector<uint8_t> mine(64);
    EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrame(mine.data(), ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrame(nullptr, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_CgGetBufferAddress(nullptr, ch), NV_ERR_INVALID_PARAM);
}

// The update straight from the caller's memory: read during the call only, never past the bytes it
// is given (the sanitizer stops any byte read beyond each vector), a short frame changing only its
// own bytes.
TEST_F(Outputs, CaptionFrameFromTheCallersMemory)
{
    const std::size_t size = 1920u * 1080u * 4u;
    std::vector<uint8_t> page(size, 0);
    for (int y = 500; y < 580; ++y)
        for (int x = 920; x < 1000; ++x) {
            uint8_t* p = page.data() + (static_cast<std::size_t>(y) * 1920 + x) * 4;
            p[2] = 255;
            p[3] = 255;
        }
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(page.data(), static_cast<uint32_t>(size), ch), NV_OK);
    std::fill(page.begin(), page.end(), uint8_t(0));  // the caller's memory is free again at once
    Advance(1);
    EXPECT_EQ(log.centrePixels.back(), 0xFFFF0000u);

    // Ten rows only: they change, the rest stays as on air.
    std::vector<uint8_t> rows(1920u * 4u * 10u, 0x40);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(rows.data(), static_cast<uint32_t>(rows.size()), ch), NV_OK);
    std::vector<uint8_t> latched(size);
    NV_CAPTION_STATE state{};
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, latched.data(), static_cast<uint32_t>(latched.size()), &state), NV_OK);
    EXPECT_EQ(state.nLatchedFrames, 2u);
    EXPECT_EQ(latched[0], 0x40);
    EXPECT_EQ(latched[rows.size() - 1], 0x40);
    EXPECT_EQ(latched[rows.size()], 0);
    EXPECT_EQ(latched[(540u * 1920 + 960) * 4 + 2], 255);

    // More bytes than the mode's frame: the frame is taken, the rest not read.
    std::vector<uint8_t> longer(size + 4096, 0x10);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(longer.data(), static_cast<uint32_t>(longer.size()), ch), NV_OK);
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, latched.data(), static_cast<uint32_t>(latched.size()), &state), NV_OK);
    EXPECT_EQ(latched[size - 1], 0x10);

    // No bytes: the frame on air is latched again unchanged; no pixels with bytes: refused.
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(nullptr, 0, ch), NV_OK);
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, latched.data(), static_cast<uint32_t>(latched.size()), &state), NV_OK);
    EXPECT_EQ(state.nLatchedFrames, 4u);
    EXPECT_EQ(latched[size - 1], 0x10);
    EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(nullptr, 16, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(rows.data(), 16, nullptr), NV_ERR_INVALID_HANDLE);
}

class SdOutputs : public SteppedChannel {
protected:
    uint32_t Mode() const override { return NV_MODE_PAL; }
};

TEST_F(SdOutputs, CaptionFrameHasTheModesSize)
{
    void* buffer = nullptr;
    ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&buffer, ch), NV_OK);
    // A PAL frame is 720 x 576 packed rows at the start of the buffer.
    std::memset(buffer, 0x7F, 720u * 576u * 4u);
    ASSERT_EQ(Norvale_PLAY_UpdateOneCgFrame(buffer, ch), NV_OK);
    NV_CAPTION_STATE state{};
    std::vector<uint8_t> small(100);
    EXPECT_EQ(VexmiraTest_GetCaptionFrame(ch, small.data(), 100, &state), NV_ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, nullptr, 0, &state), NV_OK);
    EXPECT_EQ(state.nWidth, 720u);
    EXPECT_EQ(state.nHeight, 576u);

    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    Advance(1);
    EXPECT_EQ(log.frames.back().nWidth, 360u);
    EXPECT_EQ(log.frames.back().nHeight, 288u);
}

TEST_F(Outputs, TakeOutputPictureGivesAModeSizedFrame)
{
    _PICTURE_INFO info{};
    EXPECT_EQ(Norvale_PLAY_TakeOutputPicture(&info, ch), NV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(info.nBufferSize, 1920u * 1080u * 4u);
    std::vector<uint8_t> pixels(info.nBufferSize);
    info.pBuffer = pixels.data();
    ASSERT_EQ(Norvale_PLAY_TakeOutputPicture(&info, ch), NV_OK);
    EXPECT_EQ(info.nWidth, 1920u);
    EXPECT_EQ(info.nHeight, 1080u);
    EXPECT_EQ(info.nStride, 1920u * 4u);
    EXPECT_EQ(Norvale_PLAY_TakeOutputPicture(nullptr, ch), NV_ERR_INVALID_PARAM);
}

TEST_F(Outputs, MosaicAreasAreRecordedAndCleared)
{
    MOSAIC_RECTANGLE rects[3] = {{10, 20, 100, 50, 8}, {300, 40, 60, 60, 16}, {0, 0, 1920, 10, 4}};
    ASSERT_EQ(Norvale_PLAY_SetMosaicRectangles(rects, 3, 0, ch, 1), NV_OK);
    MOSAIC_RECTANGLE back[100]{};
    NV_MOSAIC_STATE state{};
    ASSERT_EQ(VexmiraTest_GetMosaic(ch, back, 100, &state), NV_OK);
    EXPECT_EQ(state.nCount, 3u);
    EXPECT_EQ(state.nC, 1);
    EXPECT_EQ(back[1].x, 300);
    EXPECT_EQ(back[1].particle, 16);
    EXPECT_EQ(VexmiraTest_GetMosaic(ch, back, 2, &state), NV_ERR_BUFFER_TOO_SMALL);
    // The engine clears them with (null, 0, 0, 0).
    ASSERT_EQ(Norvale_PLAY_SetMosaicRectangles(nullptr, 0, 0, ch, 0), NV_OK);
    ASSERT_EQ(VexmiraTest_GetMosaic(ch, nullptr, 0, &state), NV_OK);
    EXPECT_EQ(state.nCount, 0u);
    EXPECT_EQ(state.nCalls, 2u);
    // A count without areas, or more areas than a package can hold, is refused and changes nothing.
    EXPECT_EQ(Norvale_PLAY_SetMosaicRectangles(nullptr, 3, 0, ch, 1), NV_ERR_INVALID_PARAM);
    std::vector<MOSAIC_RECTANGLE> many(101);
    EXPECT_EQ(Norvale_PLAY_SetMosaicRectangles(many.data(), 101, 0, ch, 1), NV_ERR_INVALID_PARAM);
    ASSERT_EQ(VexmiraTest_GetMosaic(ch, nullptr, 0, &state), NV_OK);
    EXPECT_EQ(state.nCalls, 2u);
}

TEST_F(Outputs, AudioSettingsAreRecorded)
{
    ASSERT_EQ(Norvale_PLAY_SetAudioVolumn(180, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetBaseAudioVolumn(90, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetAudioChannel(1, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetAudioPlayBackMode(2, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_EnableAudioVolumnAutoAdjust(ch, 20), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetCaptureAudioVolumn(ch, 0, 150, 200), NV_OK);
    EXPECT_EQ(Norvale_PLAY_SetAudioVolumn(256, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_SetCaptureAudioVolumn(ch, 4, 150, 200), NV_ERR_INVALID_PARAM);
    NV_AUDIO_STATE state{};
    ASSERT_EQ(VexmiraTest_GetAudioState(ch, &state), NV_OK);
    EXPECT_EQ(state.nVolume, 180u);
    EXPECT_EQ(state.nBaseVolume, 90u);
    EXPECT_EQ(state.nAudioChannel, 1u);
    EXPECT_EQ(state.nPlaybackMode, 2u);
    EXPECT_EQ(state.bAutoAdjust, 1);
    EXPECT_EQ(state.nAutoLevel, 20);
    EXPECT_EQ(state.nCaptureLevel[0], 150u);
    EXPECT_EQ(state.nCaptureValue[0], 200u);
    uint32_t volume = 0, base = 0, level = 0, value = 0;
    ASSERT_EQ(Norvale_PLAY_GetAudioVolumn(&volume, &base, ch), NV_OK);
    EXPECT_EQ(volume, 180u);
    EXPECT_EQ(base, 90u);
    ASSERT_EQ(Norvale_PLAY_GetCaptureAudioVolumn(ch, 0, &level, &value), NV_OK);
    EXPECT_EQ(level, 150u);
    ASSERT_EQ(Norvale_PLAY_DisableAudioVolumnAutoAdjust(ch), NV_OK);
    // Playlist items carry audio channel values the card gives no meaning; they must not fail.
    ASSERT_EQ(Norvale_PLAY_SetAudioChannel(0, ch), NV_OK);
    ASSERT_EQ(Norvale_PLAY_SetAudioChannel(7, ch), NV_OK);
    ASSERT_EQ(VexmiraTest_GetAudioState(ch, &state), NV_OK);
    EXPECT_EQ(state.bAutoAdjust, 0);
    EXPECT_EQ(state.nAudioChannel, 7u);
}

struct PictureCase {
    const char* name;
    int (*set)(uint32_t, void*);
    int (*get)(uint32_t*, void*);
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class OutputPicture : public SteppedChannel, public ::testing::WithParamInterface<PictureCase> {};

// The wrapper maps any error of these setters to -1: an out-of-range value must be an error.
TEST_P(OutputPicture, SettingsRangeChecked)
{
    uint32_t value = 0;
    ASSERT_EQ(GetParam().get(&value, ch), NV_OK);
    EXPECT_EQ(value, 128u);
    ASSERT_EQ(GetParam().set(40, ch), NV_OK);
    ASSERT_EQ(GetParam().get(&value, ch), NV_OK);
    EXPECT_EQ(value, 40u);
    EXPECT_EQ(GetParam().set(256, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(GetParam().set(40, nullptr), NV_ERR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Settings, OutputPicture,
                         ::testing::Values(PictureCase{"MediaContrast", Norvale_PLAY_MediaSetContrast, Norvale_PLAY_MediaGetContrast},
                                           PictureCase{"MediaBrightness", Norvale_PLAY_MediaSetBrightness, Norvale_PLAY_MediaGetBrightness},
                                           PictureCase{"MediaSaturation", Norvale_PLAY_MediaSetSaturation, Norvale_PLAY_MediaGetSaturation},
                                           PictureCase{"MediaHue", Norvale_PLAY_MediaSetHue, Norvale_PLAY_MediaGetHue},
                                           PictureCase{"MediaNextContrast", Norvale_PLAY_MediaNextSetContrast, Norvale_PLAY_MediaNextGetContrast},
                                           PictureCase{"MediaNextHue", Norvale_PLAY_MediaNextSetHue, Norvale_PLAY_MediaNextGetHue}));

TEST_F(Outputs, OtherOutputSettingsAreAccepted)
{
    EXPECT_EQ(Norvale_PLAY_EnableVideoPlayback(2, ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_EnableVideoPlayback(0, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_SetDefaultScreenOnMediaEnd(ch, 1, 0), NV_OK);
    EXPECT_EQ(Norvale_PLAY_SetDveDestWindow(0, 0, 1920, 1080, 1, ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_SetDveSourceWindow(0, 0, 1920, 1080, 1, ch), NV_OK);
    for (uint32_t window : {1u, 2u, 3u}) {
        EXPECT_EQ(Norvale_PLAY_EnableWindowRatioAutoAdjust(window, ch), NV_OK);
        EXPECT_EQ(Norvale_PLAY_DisableWindowRatioAutoAdjust(window, ch), NV_OK);
    }
    EXPECT_EQ(Norvale_PLAY_EnableWindowRatioAutoAdjust(4, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_MediaSetRate(1.0, ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_MediaNextSetRate(-1.0, ch), NV_ERR_INVALID_PARAM);
    EXPECT_EQ(Norvale_PLAY_MediaSetDVDSubEnable(1, ch), NV_OK);
    EXPECT_EQ(Norvale_PLAY_MediaNextSetDemultiplexerNumber(2, ch), NV_OK);
    std::vector<uint32_t> picture(1920u * 1080u, 0xFF00FF00u);
    EXPECT_EQ(Norvale_PLAY_SetBackgroundPicture(picture.data(), ch), NV_OK);
    FrameLog log;
    NV_FRAME_SINK sink{&FrameLog::Sink, &log};
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, PreviewRecord(&sink)), NV_OK);
    ASSERT_EQ(Norvale_PLAY_EnableVideoPlayback(1, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.firstPixels.back(), 0xFF00FF00u);  // idle output shows the background picture
    EXPECT_EQ(Norvale_PLAY_SetBackgroundPicture(nullptr, ch), NV_OK);
    Advance(1);
    EXPECT_EQ(log.firstPixels.back(), 0xFF000000u);
}

}  // namespace
