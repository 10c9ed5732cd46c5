#include "Dupliq/copy/CopyProgressStep.h"

#include <gtest/gtest.h>

using dupliq::ProgressClockState;
using dupliq::StepCopyProgress;

TEST(CopyProgressStep, FirstCallOnlyStartsTheFileClock)
{
    ProgressClockState state;
    CopyProgressInfo info;
    info.totalBytes = 3000;
    info.remainingSeconds = 77;
    EXPECT_FALSE(StepCopyProgress(state, info, 2048, 0, 5000));
    EXPECT_EQ(state.fileStartMs, 5000);
    EXPECT_EQ(info.copiedBytes, 0);
    // Within the same millisecond: nothing while the file is incomplete...
    EXPECT_FALSE(StepCopyProgress(state, info, 2048, 1024, 5000));
    // ...a completed file is published without a new estimate.
    EXPECT_TRUE(StepCopyProgress(state, info, 2048, 2048, 5000));
    EXPECT_EQ(info.remainingSeconds, 77);
    EXPECT_EQ(info.copiedBytes, 2048);
    EXPECT_EQ(info.currentPercent, 100);
    EXPECT_EQ(info.overallPercent, 68);
}

TEST(CopyProgressStep, RateOverTheFileAndEstimateOverTheRun)
{
    ProgressClockState state;
    CopyProgressInfo info;
    info.totalBytes = 100 * 1024 * 1024;
    StepCopyProgress(state, info, 20 * 1024 * 1024, 0, 0);
    ASSERT_TRUE(StepCopyProgress(state, info, 20 * 1024 * 1024, 10 * 1024 * 1024, 1000));  // 10 MiB/s
    EXPECT_EQ(info.remainingBytes, 90 * 1024 * 1024);
    EXPECT_EQ(info.remainingSeconds, 9);
    EXPECT_EQ(info.overallPercent, 10);
    // Rate 0 (under 1 KiB/s) keeps the estimate.
    ProgressClockState slow;
    CopyProgressInfo kept;
    kept.totalBytes = 10000;
    kept.remainingSeconds = 42;
    StepCopyProgress(slow, kept, 10000, 0, 0);
    ASSERT_TRUE(StepCopyProgress(slow, kept, 10000, 500, 1000));
    EXPECT_EQ(kept.remainingSeconds, 42);
}

// A file that grew after the count: more bytes than counted. Remaining bytes stay at 0 and the
// overall percent below 100, which belongs to the result "all copied".
TEST(CopyProgressStep, GrownFileNeitherGoesNegativeNorReaches100)
{
    ProgressClockState state;
    CopyProgressInfo info;
    info.totalBytes = 1000;
    StepCopyProgress(state, info, 1500, 0, 0);
    ASSERT_TRUE(StepCopyProgress(state, info, 1500, 1500, 10));
    EXPECT_EQ(info.remainingBytes, 0);
    EXPECT_GE(info.remainingSeconds, 0);
    EXPECT_EQ(info.overallPercent, 99);
    // A 0-byte file has only its first call: it publishes nothing of its own.
    ProgressClockState empty;
    CopyProgressInfo none;
    EXPECT_FALSE(StepCopyProgress(empty, none, 0, 0, 10));
}
