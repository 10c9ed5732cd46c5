/*
 * Tests two values the master passes to its backup: the playback time and the time code of what is
 * playing. The consult result decides the direction: as master a dealer puts messages into
 * dataOut, as backup it keeps what DealMsg is given. The playback dealer also holds a clock of its
 * own on the backup, which ticks between messages and is set again when the master's time is too
 * far off. Most tests call the ticks by hand on a clock that stands still unless moved.
 */
#include "Corestead/link/CPlaybackTimeDealer.h"
#include "Corestead/link/CTimeStampDealer.h"
#include "Corestead/queue/LinkState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMs = platform::kFileTimeTicksPerMillisecond;
// 2026-03-07 10:00:00 local, as a file time.
const platform::LocalFileTime kMorning = *platform::LocalFileTimeFromCalendar({2026, 3, 6, 7, 10, 0, 0, 0});

std::string LE(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i, v >>= 8)
        s.push_back(static_cast<char>(v & 0xFF));
    return s;
}

// Builds the 12-byte payload of a playback message: a 4-byte counter, then 8 bytes of file time
// ticks, both low byte first.
std::string PlayTime(std::int32_t counter, std::int64_t ticks)
{
    return LE(static_cast<std::uint32_t>(counter), 4) + LE(static_cast<std::uint64_t>(ticks), 8);
}

// Empties the queue, so a second call returns just what was sent in between.
std::vector<std::pair<int, std::string>> Drain(CNorvaleQueue& q)
{
    std::vector<std::pair<int, std::string>> out;
    CNorvaleMsg m;
    while (q.pop_front(m))
        out.emplace_back(m.m_nType, std::string(reinterpret_cast<const char*>(m.m_data.data()),
                                                static_cast<std::size_t>(m.m_nLength)));
    return out;
}

// The dealer is declared last because it is built from the clock and the queues, and it is
// destroyed before them.
struct PlayTimeRig {
    platform::ManualWallClock clock{kMorning};
    playout::OwnedQueueSet owned;
    playout::NorvaleQueueSet q = owned.Set();
    CPlaybackTimeDealer dealer{clock, q, playout::LinkDrive::Manual};
};

}  // namespace

TEST(CPlaybackTimeDealer, BackupClockStartsAtZeroAndTicks)
{
    PlayTimeRig rig;
    rig.dealer.SetConsultResult(CONSULT_RESULT_BACKUP);
    EXPECT_EQ(rig.dealer.GetPlaybackTime().ticks, 0);
    for (int i = 0; i < 3; ++i)
        rig.dealer.BackupTick();
    // The rig's clock has not moved, so the 600 ms come from the ticks alone: 3 * 200 ms.
    EXPECT_EQ(rig.dealer.GetPlaybackTime().ticks, 600 * kMs);
    // The first message from the master sets it.
    const std::string msg = PlayTime(1, kMorning.ticks);
    ASSERT_TRUE(rig.dealer.DealMsg(msg.data(), 12));
    EXPECT_EQ(rig.dealer.GetPlaybackTime(), kMorning);
    EXPECT_FALSE(rig.dealer.SendTick());  // a backup sends nothing
    EXPECT_TRUE(rig.q.dataOut->empty());
}

struct DriftCase {
    // A negative value means the master is behind.
    std::int64_t aheadMs;  // master's time minus the backup's kept clock
    bool resets;
};

class PlayClockDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(PlayClockDrift, SetsTheKeptClockOnlyBeyondHalfASecond)
{
    PlayTimeRig rig;
    rig.dealer.SetConsultResult(CONSULT_RESULT_BACKUP);
    const std::string first = PlayTime(1, kMorning.ticks);
    // The kept clock starts at zero, far from the morning time, so this first message sets it.
    // Local time is the same moment, which makes the offset 0.
    ASSERT_TRUE(rig.dealer.DealMsg(first.data(), 12));
    rig.clock.AdvanceTicks(200 * kMs);  // the local clock runs 0.2 s on; the backup's offset stays
    const std::int64_t master = kMorning.ticks + GetParam().aheadMs * kMs;
    const std::string msg = PlayTime(2, master);
    ASSERT_TRUE(rig.dealer.DealMsg(msg.data(), 12));
    // The distance is taken from the kept clock, not from local time. At 501 the master is just
    // 301 ms ahead of local time, and the clock is set all the same.
    EXPECT_EQ(rig.dealer.GetPlaybackTime().ticks, GetParam().resets ? master : kMorning.ticks);
    // The offset is the master's time minus local time at the moment of setting: for 501 that is
    // 501 - 200 = 301 ms.
    EXPECT_EQ(rig.dealer.GetOffset(), GetParam().resets ? master - (kMorning.ticks + 200 * kMs) : 0);
}

// Exactly 500 leaves the clock alone and 501 sets it. The last case puts the master one day back,
// which is followed as well.
INSTANTIATE_TEST_SUITE_P(Table, PlayClockDrift,
                         ::testing::Values(DriftCase{300, false}, DriftCase{-300, false}, DriftCase{500, false},
                                           DriftCase{501, true}, DriftCase{600, true}, DriftCase{-600, true},
                                           DriftCase{-86'400'000, true}));

TEST(CPlaybackTimeDealer, RefusesShortOrNonsensePayloads)
{
    PlayTimeRig rig;
    rig.dealer.SetConsultResult(CONSULT_RESULT_BACKUP);
    const std::string msg = PlayTime(1, kMorning.ticks);
    // Four bytes used to be enough to read all twelve.
    for (int length : {0, 4, 11})
        EXPECT_FALSE(rig.dealer.DealMsg(msg.data(), length)) << length;
    EXPECT_FALSE(rig.dealer.DealMsg(nullptr, 12));
    const std::string negative = PlayTime(1, -5);
    EXPECT_FALSE(rig.dealer.DealMsg(negative.data(), 12));
    // Still zero: a refused message must not move the clock, not even in part.
    EXPECT_EQ(rig.dealer.GetPlaybackTime().ticks, 0);
    // The same bytes pass at their full length, so the refusals above were due to the length.
    EXPECT_TRUE(rig.dealer.DealMsg(msg.data(), 12));
}

TEST(CPlaybackTimeDealer, MasterSendsItsLocalTimeAndIgnoresMessages)
{
    PlayTimeRig rig;
    rig.dealer.SetConsultResult(CONSULT_RESULT_HOST);
    ASSERT_TRUE(rig.dealer.SendTick());
    rig.clock.AdvanceTicks(200 * kMs);
    ASSERT_TRUE(rig.dealer.SendTick());
    EXPECT_EQ(Drain(*rig.q.dataOut), (std::vector<std::pair<int, std::string>>{
                                         {SYNC_OP_PLAYBACK_TIME, PlayTime(1, kMorning.ticks)},
                                         {SYNC_OP_PLAYBACK_TIME, PlayTime(2, kMorning.ticks + 200 * kMs)}}));
    const std::string msg = PlayTime(9, kMorning.ticks + 3600 * 1000 * kMs);
    // True means that the message was dealt with, not that it was used. It lies an hour ahead, and
    // the time read next is still the local one.
    EXPECT_TRUE(rig.dealer.DealMsg(msg.data(), 12));
    EXPECT_EQ(rig.dealer.GetPlaybackTime().ticks, kMorning.ticks + 200 * kMs);
}

TEST(CPlaybackTimeDealer, RoleChangesStartFromAZeroOffset)
{
    PlayTimeRig rig;
    rig.dealer.SetConsultResult(CONSULT_RESULT_BACKUP);
    const std::string msg = PlayTime(1, kMorning.ticks + 10'000 * kMs);
    ASSERT_TRUE(rig.dealer.DealMsg(msg.data(), 12));
    // Makes sure there is an offset to lose: the message was 10 s ahead of local time.
    ASSERT_NE(rig.dealer.GetOffset(), 0);
    rig.dealer.SetConsultResult(CONSULT_RESULT_HOST);  // the backup takes over
    EXPECT_EQ(rig.dealer.GetOffset(), 0);
    EXPECT_EQ(rig.dealer.GetPlaybackTime(), kMorning);
    rig.dealer.SetConsultResult(CONSULT_RESULT_NONE);  // link lost: local time, nothing sent
    EXPECT_EQ(rig.dealer.GetPlaybackTime(), kMorning);
    EXPECT_TRUE(rig.dealer.SendTick());
    rig.q.dataOut->clear();
    // Without a role a tick reports true, unlike the backup's false, yet it queues nothing. The
    // return value is therefore no sign that a message was sent.
    rig.dealer.SendTick();
    EXPECT_TRUE(rig.q.dataOut->empty());
}

TEST(CPlaybackTimeDealer, OwnThreadsSendAsMasterAndTickAsBackup)
{
    playout::OwnedQueueSet owned;
    // The short period keeps the test quick. The queues are declared before the dealer, so they
    // outlive it and its threads.
    CPlaybackTimeDealer dealer(platform::SystemWallClock::Instance(), owned.Set(), playout::LinkDrive::OwnThreads, 10ms);
    dealer.SetConsultResult(CONSULT_RESULT_HOST);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (owned.Set().dataOut->size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(owned.Set().dataOut->size(), 3u);
    dealer.SetConsultResult(CONSULT_RESULT_BACKUP);
    // This loop shares the deadline of the first one, so both phases together wait ten seconds at
    // most.
    while (dealer.GetPlaybackTime().ticks < 30 * kMs && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(dealer.GetPlaybackTime().ticks, 30 * kMs);
}

struct TimeCodeCase {
    // A time code with one byte each for hours, minutes, seconds and frames, hours on top. The
    // bytes are plain binary: 0x18 is frame 24.
    std::uint32_t in;
    // Selects the frame rate: in the table kind 1 counts 25 frames a second, kinds 0 and 2 count
    // 30.
    int kind;
    std::uint32_t sent;
    double frames;
};

class TimeStampNormalising : public ::testing::TestWithParam<TimeCodeCase> {};

// The sender turns the time code into a frame count and back, which carries surplus frames into
// the seconds. Frame 27 at 25 a second gives 36000 * 25 + 27 = 900027, written again as
// 10:00:01:02, or 0x0A000102.
TEST_P(TimeStampNormalising, SendsTheTimeCodeThroughItsFrameCount)
{
    playout::OwnedQueueSet owned;
    CTimeStampDealer master(owned.Set());
    master.SetConsultResult(CONSULT_RESULT_HOST);
    master.SetTimeStamp(static_cast<int>(GetParam().in), GetParam().kind, 1, 42);
    // The payload is four 4-byte values: the time code, the kind, the third value and the play id.
    const std::string expected = LE(GetParam().sent, 4) + LE(static_cast<std::uint32_t>(GetParam().kind), 4) + LE(1, 4) +
                                 LE(42, 4);
    const auto sent = Drain(*owned.Set().dataOut);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, SYNC_OP_TIMESTAMP);
    EXPECT_EQ(sent[0].second, expected);

    // The backup keeps what arrives, and its frame count at the kind's rate.
    CTimeStampDealer backup(owned.Set());
    backup.SetConsultResult(CONSULT_RESULT_BACKUP);
    ASSERT_TRUE(backup.DealMsg(sent[0].second.data(), 16));
    int playId = 0;
    EXPECT_EQ(static_cast<std::uint32_t>(backup.GetTimeStamp(&playId)), GetParam().sent);
    EXPECT_EQ(playId, 42);
    // An exact comparison is sound here, as a double holds whole numbers of this size without
    // rounding.
    EXPECT_EQ(backup.GetFrameCount(), GetParam().frames);
    EXPECT_EQ(backup.GetKind(), GetParam().kind);
    EXPECT_EQ(backup.GetThirdValue(), 1);
}

// At 30 frames frame 27 is valid and stays, while frame 30 becomes the next second. 0x173B3B18 is
// 23:59:59:24, the last frame of a day at 25: 86399 * 25 + 24 = 2159999.
INSTANTIATE_TEST_SUITE_P(Table, TimeStampNormalising,
                         ::testing::Values(TimeCodeCase{0x0A000018, 1, 0x0A000018, 900024},  // 10:00:00:24 at 25
                                           TimeCodeCase{0x0A00001B, 1, 0x0A000102, 900027},  // frame 27 at 25
                                           TimeCodeCase{0x0A00001B, 0, 0x0A00001B, 1080027},  // kind 0 is 30
                                           TimeCodeCase{0x0A00001E, 2, 0x0A000100, 1080030},
                                           TimeCodeCase{0x173B3B18, 1, 0x173B3B18, 2159999},
                                           TimeCodeCase{0, 1, 0, 0}));

TEST(CTimeStampDealer, NothingBeforeTheFirstStampAndShortPayloadsRefused)
{
    playout::OwnedQueueSet owned;
    CTimeStampDealer backup(owned.Set());
    backup.SetConsultResult(CONSULT_RESULT_BACKUP);
    // Any value other than -1 serves, so that the check shows GetTimeStamp has written the play
    // id.
    int playId = 7;
    EXPECT_EQ(backup.GetTimeStamp(&playId), 0);
    EXPECT_EQ(playId, -1);
    const std::string payload = LE(0x01020304, 4) + LE(1, 4) + LE(1, 4) + LE(5, 4);
    for (int length : {0, 4, 15})
        EXPECT_FALSE(backup.DealMsg(payload.data(), length)) << length;
    EXPECT_EQ(backup.GetTimeStamp(&playId), 0);
    EXPECT_EQ(playId, -1);

    // The backup sends nothing; a machine that is not the backup keeps nothing.
    backup.SetTimeStamp(0x01020304, 1, 1, 5);
    EXPECT_TRUE(owned.Set().dataOut->empty());
    CTimeStampDealer master(owned.Set());
    master.SetConsultResult(CONSULT_RESULT_HOST);
    // As with the playback time, a master accepts a complete message with true and keeps nothing
    // of it.
    EXPECT_TRUE(master.DealMsg(payload.data(), 16));
    EXPECT_EQ(master.GetTimeStamp(&playId), 0);
    EXPECT_EQ(playId, -1);
}
