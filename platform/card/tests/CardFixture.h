/*
 * Resets the library before and after each test and gives the test one open program channel whose
 * time moves only when the test steps it. Helpers write clips into a temporary folder, open them
 * on the channel and read back status, time code and output log, checking each call's return code
 * on the way. End-of-media callbacks go to a recorder registered in the set-up, which tests read
 * through its locked copy.
 */
#pragma once
// A program channel of the default card on a stepped clock, and clips made for the test.
#include "TestClips.h"

#include "AirvaneTest/TempDir.h"
#include "Vexmira/Vexmira.h"
#include "Vexmira/VexmiraTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexmira_test {

// Records end-of-media callbacks: ids and the thread each came on.
struct EndRecorder {
    std::mutex mutex;
    std::vector<uint32_t> ids;
    std::vector<std::thread::id> threads;

    // Both lists grow under one lock, so entry i of `ids` and entry i of `threads` belong to the
    // same callback.
    static int Callback(_MEDIA_SINGAL_INFO* info)
    {
        auto* self = static_cast<EndRecorder*>(info->pUserData);
        std::lock_guard lock(self->mutex);
        self->ids.push_back(info->nEndIndex);
        self->threads.push_back(std::this_thread::get_id());
        return 0;
    }
    std::vector<uint32_t> Ids()
    {
        std::lock_guard lock(mutex);
        return ids;
    }
};

inline MEIDA_PROGRAM_INFO DefaultProgram(uint32_t mode = NV_MODE_1080I50)
{
    MEIDA_PROGRAM_INFO info{};
    info.nVideoMode = mode;
    info.nVideoChannel = 3;
    info.nAudioChannel = 2;
    info.nCardNumber = 0;
    return info;
}

inline uint32_t Tc(uint32_t hh, uint32_t mm, uint32_t ss, uint32_t ff)
{
    // One plain binary byte per field, hours highest: 01:02:03:10 gives 0x0102030A.
    return hh << 24 | mm << 16 | ss << 8 | ff;
}

class SteppedChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VexmiraTest_Reset(), NV_OK);
        ASSERT_EQ(VexmiraTest_SetClockMode(NV_CLOCK_STEPPED), NV_OK);
        ASSERT_EQ(Norvale_PLAY_OpenProgramChannel(DefaultProgram(Mode()), &ch), NV_OK);
        ASSERT_NE(ch, nullptr);
        ASSERT_EQ(Norvale_PLAY_MediaSetEndOfSignalFun(ch, &EndRecorder::Callback, &ends), NV_OK);
    }
    // Runs before the members are destroyed, so `ends` and `temp` still exist while the library
    // lets go of the channel.
    void TearDown() override { EXPECT_EQ(VexmiraTest_Reset(), NV_OK); }

    virtual uint32_t Mode() const { return NV_MODE_1080I50; }

    // A clip made once per test: `frames` frames at rateNum/rateDen.
    std::wstring Clip(int frames, int rateNum = 25, int rateDen = 1, const std::string& ext = ".mkv")
    {
        const auto path = temp / ("clip" + std::to_string(clipCount++) + ext);
        WriteVideoClip(path, frames, rateNum, rateDen);
        return Wide(path);
    }

    uint32_t Open(const std::wstring& path)
    {
        uint32_t id = 0;
        EXPECT_EQ(Norvale_PLAY_MediaNextOpenEx(path.c_str(), ch, &id), NV_OK);
        return id;
    }

    uint32_t Status()
    {
        // A start value that shows up in the test's comparison if the call writes nothing.
        uint32_t status = 99;
        EXPECT_EQ(Norvale_PLAY_MediaGetStatus(&status, ch), NV_OK);
        return status;
    }

    uint32_t TimeCode()
    {
        uint32_t tc = 0xFFFFFFFF;
        EXPECT_EQ(Norvale_PLAY_MediaGetTimeCode(&tc, ch), NV_OK);
        return tc;
    }

    void Advance(uint32_t frames) { ASSERT_EQ(VexmiraTest_AdvanceFrames(ch, frames), NV_OK); }

    std::vector<NV_OUTPUT_ENTRY> OutputLog()
    {
        std::vector<NV_OUTPUT_ENTRY> log(4096);
        uint32_t count = 0;
        EXPECT_EQ(VexmiraTest_GetOutputLog(ch, log.data(), static_cast<uint32_t>(log.size()), &count), NV_OK);
        log.resize(count);
        return log;
    }

    airvane_test::TempDir temp;
    void* ch = nullptr;
    EndRecorder ends;
    int clipCount = 0;
};

}  // namespace vexmira_test
