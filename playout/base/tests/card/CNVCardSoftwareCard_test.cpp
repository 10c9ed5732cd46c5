// Card wrapper over the software card: the default card library, end to end, on a stepped clock.
#include "Corestead/card/CNVCard.h"

#include "AirvaneTest/TempDir.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPlayoutVideo = 3;  // the default card's video output
constexpr unsigned kPlayoutAudio = 2;  // and its audio output

// Packs one byte per field with hours on top, the layout Frames25 takes apart. Tc(0, 0, 1, 10) is
// 1 << 8 | 10 = 0x10A. The fields are not masked, so keep them below 256 or they spill into the
// next one.
std::uint32_t Tc(std::uint32_t hh, std::uint32_t mm, std::uint32_t ss, std::uint32_t ff)
{
    return hh << 24 | mm << 16 | ss << 8 | ff;
}

// Frames since the clip's start of a packed time code at 25 frames/s.
int Frames25(std::uint32_t tc)
{
    // Undoes Tc byte by byte: 0x10A gives ss 1 and ff 10, hence 1 * 25 + 10 = 35.
    const int hh = static_cast<int>(tc >> 24), mm = static_cast<int>((tc >> 16) & 0xFF);
    const int ss = static_cast<int>((tc >> 8) & 0xFF), ff = static_cast<int>(tc & 0xFF);
    return ((hh * 60 + mm) * 60 + ss) * 25 + ff;
}

void Check(int rc, const char* what)
{
    // FFmpeg reports errors as negative numbers; zero and positive results are both success, as
    // with avformat_write_header. Throwing lets the owners in WriteClip release what was allocated
    // so far.
    if (rc < 0)
        throw std::runtime_error(std::string("writing the test clip: ") + what);
}

// A clip of `frames` frames at 25 frames/s, 64 x 36, FFV1 in Matroska.
void WriteClip(const std::filesystem::path& path, int frames)
{
    AVFormatContext* format = nullptr;
    Check(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), "format");
    // avformat_free_context does not close the output file, so the deleter does that first. pb is
    // still null if a step before avio_open throws.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(format, [](AVFormatContext* f) {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    });
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!encoder)
        throw std::runtime_error("writing the test clip: no FFV1 encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecOwner(codec, [](AVCodecContext* c) { avcodec_free_context(&c); });
    AVFrame* frame = av_frame_alloc();
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frameOwner(frame, [](AVFrame* f) { av_frame_free(&f); });
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packetOwner(packet, [](AVPacket* p) { av_packet_free(&p); });
    // These allocators return null instead of an error code, so Check cannot be used on them. A
    // unique_ptr holding null does not run its deleter, so the test can wait until the owners are
    // made.
    if (!stream || !codec || !frame || !packet)
        throw std::runtime_error("writing the test clip: out of memory");
    codec->width = 64;
    codec->height = 36;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 25};
    codec->framerate = AVRational{25, 1};
    // Containers that keep codec setup in the file header need the encoder to emit it separately,
    // and the flag has to be set before avcodec_open2 to take effect.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(codec, encoder, nullptr), "encoder");
    // Copied after opening, because opening fills in fields such as the extradata that the muxer
    // writes to the header.
    Check(avcodec_parameters_from_context(stream->codecpar, codec), "parameters");
    // A request only: the muxer may choose another unit in avformat_write_header, which is why
    // send rescales the timestamps.
    stream->time_base = codec->time_base;
    Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(format, nullptr), "header");

    auto send = [&](AVFrame* f) {
        Check(avcodec_send_frame(codec, f), "encode");
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame first, EOF that the flush is complete.
            // Neither is a failure, so they are sorted out before Check.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            Check(rc, "packet");
            // With Matroska's millisecond unit, frame 10 goes from 10 ticks of 1/25 s to 400.
            // Without this the clip would run at the wrong speed.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's reference and leaves it blank, so one AVPacket
            // serves the whole clip.
            Check(av_interleaved_write_frame(format, packet), "write");
        }
    };
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 64;
    frame->height = 36;
    Check(av_frame_get_buffer(frame, 0), "frame");
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the buffer of the previous frame; this gives the frame a
        // private copy before it is overwritten.
        Check(av_frame_make_writable(frame), "writable");
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? 36 : 18;
            // Luma rises by 9 a frame and wraps at 256, so neighbouring frames differ: frame 10 is
            // 90, frame 29 is 261 - 256 = 5. Chroma stays at the neutral 128.
            for (int y = 0; y < rows; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 0 ? (i * 9) & 0xFF : 128,
                            static_cast<std::size_t>(frame->linesize[plane]));
        }
        frame->pts = i;
        send(frame);
    }
    send(nullptr);
    Check(av_write_trailer(format), "trailer");
}

// Collects the media ids of end events. The mutex covers both sides, so a test may read while a
// callback is adding, whichever thread that runs on.
struct EndRecorder {
    std::mutex mutex;
    std::vector<std::uint32_t> ids;

    static int Callback(_MEDIA_SINGAL_INFO* info)
    {
        auto* self = static_cast<EndRecorder*>(info->pUserData);
        std::lock_guard lock(self->mutex);
        self->ids.push_back(info->nEndIndex);
        return 0;
    }
    std::vector<std::uint32_t> Ids()
    {
        std::lock_guard lock(mutex);
        return ids;
    }
};

// The functions the card was called with since the last ClearRecordedCalls, in order.
std::vector<std::string> RecordedFunctions()
{
    std::vector<NV_RECORDED_CALL> calls(4096);
    std::uint32_t count = 0;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. The
    // loop below is bounded by count, not by the 4096 zeroed slots.
    EXPECT_EQ(VexmiraTest_GetRecordedCalls(calls.data(), static_cast<std::uint32_t>(calls.size()), &count), NV_OK);
    std::vector<std::string> names;
    for (std::uint32_t k = 0; k < count; ++k)
        names.emplace_back(calls[k].pszFunction);
    return names;
}

// The software card is shared by the tests of the process, so it is reset on both sides of each
// test. An ASSERT in a helper ends just that helper; tests therefore wrap OpenChannel in
// ASSERT_NO_FATAL_FAILURE. With the stepped clock, positions depend on Advance and not on elapsed
// time.
class CNVCardOnSoftwareCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
    }
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    // Opens the program channel as start-up does: the playout channel's mode read from the card.
    void OpenChannel(CNVCard& card)
    {
        ASSERT_EQ(card.GetTotalCardInfo(), 0);
        unsigned mode = 0;
        ASSERT_EQ(card.GetVideoMode(&mode, 0, kPlayoutVideo), 0);
        void* handle = nullptr;
        ASSERT_EQ(card.OpenProgramChannel(playout::MakeProgramInfo(mode, 0, kPlayoutVideo, kPlayoutAudio), handle), 0);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(card.GetProgramChannelHandle(), handle);
    }

    void Advance(CNVCard& card, std::uint32_t frames)
    {
        ASSERT_EQ(VexmiraTest_AdvanceFrames(card.GetProgramChannelHandle(), frames), NV_OK);
    }

    std::wstring Clip(int frames)
    {
        // The counter gives a fresh name per call, clip0.mkv then clip1.mkv, so a second clip does
        // not overwrite one the card may have open.
        const auto path = temp / ("clip" + std::to_string(clips++) + ".mkv");
        WriteClip(path, frames);
        return path.wstring();
    }

    airvane_test::TempDir temp;
    int clips = 0;
};

TEST_F(CNVCardOnSoftwareCard, EnumeratesTheCardAndItsChannels)
{
    CNVCard card;
    ASSERT_EQ(card.GetTotalCardInfo(), 0);
    EXPECT_EQ(card.GetCardCnt(), 1u);
    EXPECT_EQ(card.GetCardTypeName(0), QStringLiteral("1-Vx400"));
    EXPECT_EQ(card.IsVx400(0), 1);
    EXPECT_EQ(card.IsVirtualCard(0), 0);
    ASSERT_NE(card.ListVideoSrc(0), nullptr);
    EXPECT_EQ(*card.ListVideoSrc(0), (QStringList{"CVBS", "YC", "YUV", "SDI"}));

    for (int direction : {0, 1})
        for (int type : {0, 1})
            card.GetAllCh(direction, type);
    const tagCardChannelGrpInfo* inputs = card.InitLstEx(4);
    const tagCardChannelGrpInfo* outputs = card.InitLstEx(5);
    ASSERT_EQ(inputs->count, 4);
    std::vector<int> sequences;
    for (int k = 0; k < inputs->count; ++k)
        sequences.push_back(inputs->channels[k].channelSequence);
    // Sequence numbers run through inputs and outputs alike: 3 belongs to the output, so the
    // fourth input has sequence 4 but similarChannel 3.
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(std::wstring(inputs->channels[3].name), L"1-Vx400");
    EXPECT_EQ(inputs->channels[3].similarChannel, 3);
    ASSERT_EQ(outputs->count, 1);
    EXPECT_EQ(outputs->channels[0].channelSequence, static_cast<int>(kPlayoutVideo));

    unsigned mode = 99;
    EXPECT_EQ(card.GetVideoMode(&mode, 0, kPlayoutVideo), 0);
    EXPECT_EQ(mode, static_cast<unsigned>(NV_MODE_1080I50));
    mode = 99;
    EXPECT_EQ(card.GetVideoMode(&mode, 5, kPlayoutVideo), -1) << "no such card";
    EXPECT_EQ(mode, 99u);
    unsigned status = 0;
    EXPECT_EQ(card.GetVideoInputStatus(0, status, 0), 0);
    EXPECT_EQ(status, 1u);
}

TEST_F(CNVCardOnSoftwareCard, OpenSeekSwitchEndRoad)
{
    CNVCard card;
    ASSERT_NO_FATAL_FAILURE(OpenChannel(card));
    EndRecorder ends;
    ASSERT_EQ(card.SetEndEventCallback(&EndRecorder::Callback, &ends), 0);

    // Open the next clip and trim it to frames 10 .. 35.
    const std::wstring clip = Clip(50);
    unsigned id = 0;
    ASSERT_EQ(card.MediaNextOpenEx(clip.c_str(), id), 0);
    EXPECT_NE(id, 0u);
    // 0:10 is frame 10 and 1:10 is frame 35, both inside the 50-frame clip.
    ASSERT_EQ(card.MediaNextSeek(Tc(0, 0, 0, 10), Tc(0, 0, 1, 10)), 0);

    // The first deck command enables video playback first, once.
    ASSERT_EQ(VexmiraTest_ClearRecordedCalls(), NV_OK);
    ASSERT_EQ(card.MediaSwitch(), 0);
    EXPECT_EQ(RecordedFunctions(), (std::vector<std::string>{"Norvale_PLAY_EnableVideoPlayback", "Norvale_PLAY_MediaSwitch"}));
    unsigned status = 0;
    ASSERT_EQ(card.MediaGetStatus(status), 0);
    EXPECT_EQ(status, static_cast<unsigned>(NV_STATUS_PLAYING));

    // Plays at the clip's rate from its trim start.
    std::uint32_t tc = 0;
    Advance(card, 2);
    ASSERT_EQ(card.MediaGetTimeCode(tc), 0);
    const int afterTwo = Frames25(tc);
    // A range, because the exact frame shown after the first steps is left open. The later checks
    // are relative to afterTwo and exact.
    EXPECT_GE(afterTwo, 10);
    EXPECT_LE(afterTwo, 12);
    Advance(card, 5);
    ASSERT_EQ(card.MediaGetTimeCode(tc), 0);
    EXPECT_EQ(Frames25(tc), afterTwo + 5);

    // Pause holds the position; play goes on from it.
    ASSERT_EQ(card.MediaPause(), 0);
    Advance(card, 5);
    ASSERT_EQ(card.MediaGetTimeCode(tc), 0);
    EXPECT_EQ(Frames25(tc), afterTwo + 5);
    ASSERT_EQ(card.MediaPlay(), 0);
    Advance(card, 3);
    ASSERT_EQ(card.MediaGetTimeCode(tc), 0);
    EXPECT_EQ(Frames25(tc), afterTwo + 8);
    // At most 12 + 8 = 20 so far, short of the out point at 35.
    EXPECT_TRUE(ends.Ids().empty());

    // The clip ends at its out point, once, with its media id.
    Advance(card, 30);
    // From at least 18 the out point is at most 17 steps away, so 30 steps pass it with room to
    // spare; a repeated event would show as a second id.
    EXPECT_EQ(ends.Ids(), std::vector<std::uint32_t>{id});
    ASSERT_EQ(card.MediaGetStatus(status), 0);
    EXPECT_NE(status, static_cast<unsigned>(NV_STATUS_PLAYING));

    // Only the first of two stops reaches the card.
    ASSERT_EQ(VexmiraTest_ClearRecordedCalls(), NV_OK);
    EXPECT_EQ(card.MediaStop(), 0);
    EXPECT_EQ(card.MediaStop(), 0);
    EXPECT_EQ(RecordedFunctions(), std::vector<std::string>{"Norvale_PLAY_MediaStop"});

    // Closing lets the channel go; the wrapper then refuses instead of using a dead handle.
    void* const handle = card.GetProgramChannelHandle();
    EXPECT_EQ(card.CloseProgramChannel(handle), 0);
    EXPECT_EQ(card.GetProgramChannelHandle(), nullptr);
    EXPECT_EQ(card.MediaSwitch(), CNVCard::kNoProgramChannel);
    EXPECT_EQ(ends.Ids().size(), 1u);
}

TEST_F(CNVCardOnSoftwareCard, FailedOpenOrSwitchIsReported)
{
    CNVCard card;
    ASSERT_NO_FATAL_FAILURE(OpenChannel(card));
    unsigned id = 0;
    const std::wstring missing = (temp / "missing.mkv").wstring();
    EXPECT_NE(card.MediaNextOpenEx(missing.c_str(), id), 0);

    const std::wstring clip = Clip(10);
    ASSERT_EQ(card.MediaNextOpenEx(clip.c_str(), id), 0);
    // The injected failure applies to one switch. Its code comes back unchanged, and the next
    // switch succeeds without the clip being opened again.
    ASSERT_EQ(VexmiraTest_FailNextSwitch(card.GetProgramChannelHandle(), NV_ERR_INTERNAL), NV_OK);
    EXPECT_EQ(card.MediaSwitch(), NV_ERR_INTERNAL);
    EXPECT_EQ(card.MediaSwitch(), 0);
}

TEST_F(CNVCardOnSoftwareCard, SecondOpenOfTheSameOutputLeavesThatWrapperWithoutAChannel)
{
    CNVCard first;
    ASSERT_NO_FATAL_FAILURE(OpenChannel(first));
    CNVCard second;
    void* handle = nullptr;
    // The output on card 0 already belongs to first. The failed open must leave second without a
    // handle, and the last line shows that first still has its channel.
    EXPECT_NE(second.OpenProgramChannel(playout::MakeProgramInfo(NV_MODE_1080I50, 0, kPlayoutVideo, kPlayoutAudio), handle), 0);
    EXPECT_EQ(second.GetProgramChannelHandle(), nullptr);
    EXPECT_EQ(second.MediaSwitch(), CNVCard::kNoProgramChannel);
    EXPECT_EQ(first.MediaPause(), 0);
}

TEST_F(CNVCardOnSoftwareCard, IdleVirtualCardProbeLeavesTheCardFree)
{
    // Two virtual cards, each with one video and one audio output.
    const auto inventory = temp / "Vexmira.ini";
    {
        // The inner block closes the stream, so the file is complete before the inventory is
        // loaded.
        std::ofstream out(inventory);
        // Section names count from 1, Sequence from 0. Type 16 is what marks a card as virtual,
        // and the output channels 3 and 2 match the playout constants.
        for (int card = 0; card < 2; ++card) {
            out << "[Card" << card + 1 << "]\nType=16\nSubType=0x6000\nSequence=" << card << "\nVideoMode=30\n"
                << "Channel1=out video 3 0\nChannel2=out audio 2 0\nChannel3=in video 0 0\n";
        }
    }
    ASSERT_EQ(VexmiraTest_LoadInventory(inventory.c_str()), NV_OK);

    CNVCard host;
    ASSERT_NO_FATAL_FAILURE(OpenChannel(host));  // card 0 is busy from now on
    CNVCard settings;
    EXPECT_EQ(settings.GetFirstIdleVirtualCard(), 1);
    EXPECT_EQ(settings.GetFirstIdleVirtualCard(), 1) << "the first probe's channel was closed again";
    EXPECT_EQ(settings.GetProgramChannelHandle(), nullptr);

    CNVCard second;
    void* handle = nullptr;
    EXPECT_EQ(second.OpenProgramChannel(playout::MakeProgramInfo(NV_MODE_1080I50, 1, kPlayoutVideo, kPlayoutAudio), handle), 0);
    EXPECT_EQ(settings.GetFirstIdleVirtualCard(), -1) << "both cards busy";
    EXPECT_EQ(second.CloseProgramChannel(handle), 0);
}

TEST_F(CNVCardOnSoftwareCard, OutputSettingsReachTheCardInItsArgumentOrder)
{
    CNVCard card;
    ASSERT_NO_FATAL_FAILURE(OpenChannel(card));
    void* const ch = card.GetProgramChannelHandle();

    MOSAIC_RECTANGLE rects[2] = {{10, 20, 30, 40, 8}, {100, 200, 64, 48, 16}};
    ASSERT_EQ(card.SetMosaicRectangles(rects, 2, 0, 1), 0);
    MOSAIC_RECTANGLE read[4]{};
    NV_MOSAIC_STATE mosaic{};
    ASSERT_EQ(VexmiraTest_GetMosaic(ch, read, 4, &mosaic), NV_OK);
    EXPECT_EQ(mosaic.nCount, 2u);
    EXPECT_EQ(mosaic.nB, 0u);
    EXPECT_EQ(mosaic.nC, 1);
    EXPECT_EQ(read[1].x, 100);
    EXPECT_EQ(read[1].particle, 16);
    ASSERT_EQ(card.SetMosaicRectangles(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(VexmiraTest_GetMosaic(ch, read, 4, &mosaic), NV_OK);
    EXPECT_EQ(mosaic.nCount, 0u);

    // The state read below is the check on this call. The 5 passed in reads back as 20, not as 5.
    card.SetVolumnAutoAdjust(1, 5);
    ASSERT_EQ(card.SetAudioVolumn(200), 0);
    ASSERT_EQ(card.SetAudioChannel(1), 0);
    // 128 and 200 differ, so level and value cannot be mixed up unnoticed, neither on the way in
    // nor on the way back.
    ASSERT_EQ(card.SetCaptureAudioVolumn(0, 128, 200), 0);
    NV_AUDIO_STATE audio{};
    ASSERT_EQ(VexmiraTest_GetAudioState(ch, &audio), NV_OK);
    EXPECT_EQ(audio.bAutoAdjust, 1);
    EXPECT_EQ(audio.nAutoLevel, 20);
    EXPECT_EQ(audio.nVolume, 200u);
    EXPECT_EQ(audio.nAudioChannel, 1u);
    EXPECT_EQ(audio.nCaptureLevel[0], 128u);
    EXPECT_EQ(audio.nCaptureValue[0], 200u);
    unsigned level = 0, value = 0;
    ASSERT_EQ(card.GetCaptureAudioVolumn(0, level, value), 0);
    EXPECT_EQ(level, 128u);
    EXPECT_EQ(value, 200u);
    card.SetVolumnAutoAdjust(0, 5);
    ASSERT_EQ(VexmiraTest_GetAudioState(ch, &audio), NV_OK);
    EXPECT_EQ(audio.bAutoAdjust, 0);

    // The caption plug-in asks once for the buffer, then fills it and shows each frame.
    void* buffer = nullptr;
    ASSERT_EQ(card.CgGetBufferAddress(buffer), 0);
    ASSERT_NE(buffer, nullptr);
    // 1920 x 1080 pixels of 4 bytes, 8,294,400 in total. It holds for the 1080-line mode the
    // channel was opened in; a smaller mode would need a smaller count.
    constexpr std::size_t kFrameBytes = 1920u * 1080u * 4u;
    std::memset(buffer, 0x5A, kFrameBytes);
    ASSERT_EQ(card.UpdateOneCgFrame(buffer), 0);
    std::vector<std::uint8_t> shown(kFrameBytes);
    NV_CAPTION_STATE caption{};
    ASSERT_EQ(VexmiraTest_GetCaptionFrame(ch, shown.data(), static_cast<std::uint32_t>(shown.size()), &caption), NV_OK);
    EXPECT_EQ(caption.nLatchedFrames, 1u);
    EXPECT_EQ(shown[0], 0x5A);
    EXPECT_EQ(shown[kFrameBytes - 1], 0x5A);

    EXPECT_EQ(card.SetVideoOutContrast(300), -1) << "a value the card refuses maps to -1";
    EXPECT_EQ(card.SetVideoOutContrast(128), 0);
}

}  // namespace
