// The card under concurrent calls from several threads, as the playout engine, the panels and the
// caption pump make them. Iteration-bounded; run under the sanitizers they show races on memory and
// use after free.
#include "CardFixture.h"

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace vexmira_test;
using namespace std::chrono_literals;

namespace {

TEST(Concurrency, EngineGuiAndCaptionThreadsTogether)
{
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    airvane_test::TempDir temp;
    const auto clip = Wide(temp / "clip.mkv");
    WriteVideoClip(temp / "clip.mkv", 6, 50, 1);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_1080P50), &ch), NV_OK);
    EndRecorder ends;
    ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &EndRecorder::Callback, &ends), NV_OK);

    std::mutex openedMutex;
    std::set<uint32_t> opened;
    std::set<uint32_t> replayed;  // sought back after the switch: may end a second time
    std::atomic<int> frames{0};
    NV_FRAME_SINK sink{[](const NV_VIDEO_FRAME* f, void* user) {
                           if (f->pData && f->nWidth > 0)
                               ++*static_cast<std::atomic<int>*>(user);
                       },
                       &frames};
    {
        std::jthread poller([&] {
            for (int i = 0; i < 20000; ++i) {
                uint32_t status = 0, tc = 0;
                EXPECT_EQ(Norvale_PLAY_MediaGetStatus(&status, ch), NV_OK);
                Norvale_PLAY_MediaGetTimeCode(&tc, ch);
            }
        });
        std::jthread engine([&] {
            for (int i = 0; i < 40; ++i) {
                uint32_t id = 0;
                ASSERT_EQ(Norvale_PLAY_MediaNextOpenEx(clip.c_str(), ch, &id), NV_OK);
                {
                    std::lock_guard lock(openedMutex);
                    opened.insert(id);
                }
                Norvale_PLAY_MediaNextSeek(0x00000001, 0x00000005, ch);
                Norvale_PLAY_MediaSwitch(ch);
                if (i % 3 == 0) {
                    {
                        std::lock_guard lock(openedMutex);
                        replayed.insert(id);
                    }
                    Norvale_PLAY_MediaPause(ch);
                    Norvale_PLAY_MediaSeek(0, 0x00000004, ch);
                    Norvale_PLAY_MediaPlay(ch);
                }
            }
        });
        std::jthread caption([&] {
            void* buffer = nullptr;
            ASSERT_EQ(Norvale_PLAY_CgGetBufferAddress(&buffer, ch), NV_OK);
            std::vector<uint8_t> own(1920 * 1080 * 4);
            for (int i = 0; i < 200; ++i) {
                std::memset(buffer, i & 0xFF, 1920 * 4 * 8);  // a few rows per frame
                EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrame(buffer, ch), NV_OK);
                // Straight from our own memory too: frames reused while output frames hold others.
                std::memset(own.data(), i & 0xFF, 1920 * 4 * 8);
                EXPECT_EQ(Norvale_PLAY_UpdateOneCgFrameFrom(own.data(), static_cast<uint32_t>(own.size()), ch), NV_OK);
            }
        });
        std::jthread gui([&] {
            _PREVIDW_PARAM on{};
            on.hWnd = &sink;
            _PREVIDW_PARAM off{};
            for (int i = 0; i < 200; ++i) {
                EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, i % 2 ? off : on), NV_OK);
                EXPECT_EQ(Norvale_PLAY_SetCapturePreview(ch, static_cast<uint32_t>(i % 4), i % 2 ? off : on), NV_OK);
                Norvale_PLAY_SetAudioVolumn(static_cast<uint32_t>(i), ch);
                MOSAIC_RECTANGLE r{i, i, 10, 10, 4};
                Norvale_PLAY_SetMosaicRectangles(&r, 1, 0, ch, 1);
            }
            EXPECT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, off), NV_OK);
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(Norvale_PLAY_SetCapturePreview(ch, c, off), NV_OK);
        });
    }
    // Every end reported belongs to a clip that was opened, and none twice, unless the clip was
    // sought back and played again after its first end (a loaded machine lets it end before the
    // engine thread's pause): then once per playing, never more.
    std::map<uint32_t, int> endsOf;
    for (uint32_t id : ends.Ids())
        ++endsOf[id];
    for (const auto& [id, count] : endsOf) {
        EXPECT_TRUE(opened.contains(id)) << id;
        EXPECT_LE(count, replayed.contains(id) ? 2 : 1) << "ends reported for clip " << id;
    }
    ASSERT_EQ(Norvale_PLAY_CloseProgramChannel(ch), NV_OK);
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
}

TEST(Concurrency, ClosingWhileOtherThreadsCall)
{
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
    void* ch = nullptr;
    ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(NV_MODE_1080P50), &ch), NV_OK);
    platform::Event started(platform::ResetMode::Manual);
    std::atomic<int> sinkCalls{0};
    NV_FRAME_SINK sink{[](const NV_VIDEO_FRAME*, void* user) { ++*static_cast<std::atomic<int>*>(user); }, &sinkCalls};
    _PREVIDW_PARAM on{};
    on.hWnd = &sink;
    ASSERT_EQ(Norvale_PLAY_SetPlaybackPreview(ch, on), NV_OK);
    std::vector<std::jthread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            started.Set();
            // Calls until the handle is gone; bounded so a fault cannot hang the test.
            for (int i = 0; i < 2'000'000; ++i) {
                uint32_t status = 0;
                if (Norvale_PLAY_MediaGetStatus(&status, ch) == NV_ERR_INVALID_HANDLE)
                    return;
                void* buffer = nullptr;
                if (Norvale_PLAY_CgGetBufferAddress(&buffer, ch) == NV_OK)
                    Norvale_PLAY_UpdateOneCgFrame(buffer, ch);
            }
            ADD_FAILURE() << "the channel never went away";
        });
    }
    ASSERT_TRUE(started.Wait(20s));
    ASSERT_EQ(Norvale_PLAY_CloseProgramChannel(ch), NV_OK);
    const int afterClose = sinkCalls.load();
    callers.clear();
    EXPECT_EQ(sinkCalls.load(), afterClose);  // no picture after the close returned
    ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
}

}  // namespace
