// The heartbeat's counting, driven tick by tick.
#include "endpoint/CImpulseSender.h"

#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

using namespace wirelode;
using Outcome = CImpulseSender::TickOutcome;

TEST(CImpulseSender, SilentPeerExpiresOnTheTickAfterTheLimit)
{
    // With limit 4, ticks 1 to 4 send and the fifth expires.
    for (int limit : {1, 2, 4, 400}) {
        CImpulseSender impulse(limit);
        impulse.Start();
        int type = 0;
        for (int tick = 1; tick <= limit; ++tick)
            ASSERT_EQ(impulse.OnTick(type), Outcome::Send) << "limit " << limit << " tick " << tick;
        EXPECT_EQ(impulse.OnTick(type), Outcome::Expired) << "limit " << limit;
        // Expiry stops the sender by itself, so a further tick is idle and the loss is reported
        // once.
        EXPECT_FALSE(impulse.IsRunning());
        EXPECT_EQ(impulse.OnTick(type), Outcome::Idle);
    }
}

TEST(CImpulseSender, AnyReceivedPacketStartsTheCountAgain)
{
    CImpulseSender impulse(4);
    impulse.Start();
    int type = 0;
    // Each round uses up the whole limit of 4. Without the reset, the first tick of the second
    // round would expire.
    for (int round = 0; round < 10; ++round) {
        for (int tick = 0; tick < 4; ++tick)
            ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
        impulse.ResetTicks();
    }
    EXPECT_TRUE(impulse.IsRunning());
}

TEST(CImpulseSender, SendsOneHeartbeatPerTickOldestFirst)
{
    CImpulseSender impulse(100);
    impulse.Start();
    int type = 0;
    ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
    EXPECT_EQ(type, IMPULSE_ON_TICK);
    // Each tick queues its own heartbeat behind those waiting, then sends the front one. The
    // second tick sends the data heartbeat and the third the impulse one, leaving two tick
    // heartbeats.
    impulse.PushImpulse(IMPULSE_ON_DATA);
    impulse.PushImpulse(IMPULSE_ON_IMPULSE);
    ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
    EXPECT_EQ(type, IMPULSE_ON_DATA);
    ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
    EXPECT_EQ(type, IMPULSE_ON_IMPULSE);
    EXPECT_EQ(impulse.Queued(), 2u);  // the two tick heartbeats queued meanwhile
}

TEST(CImpulseSender, WaitingHeartbeatsAreBounded)
{
    CImpulseSender impulse;
    impulse.Start();
    // No tick takes anything off the queue here, so pushes beyond the bound must be discarded.
    for (int i = 0; i < 1000; ++i)
        impulse.PushImpulse(IMPULSE_ON_DATA);
    EXPECT_EQ(impulse.Queued(), CImpulseSender::kMaxQueued);
}

TEST(CImpulseSender, StoppedSenderIgnoresEverything)
{
    CImpulseSender impulse;
    int type = 0;
    // A push before Start is dropped, not saved up for the first tick.
    impulse.PushImpulse(IMPULSE_ON_DATA);
    EXPECT_EQ(impulse.OnTick(type), Outcome::Idle);
    EXPECT_EQ(impulse.Queued(), 0u);
    impulse.Start();
    impulse.PushImpulse(IMPULSE_ON_DATA);
    // Stopping also empties the queue, so a later start would not send stale heartbeats.
    impulse.Stop();
    EXPECT_EQ(impulse.Queued(), 0u);
    EXPECT_EQ(impulse.OnTick(type), Outcome::Idle);
}

TEST(CImpulseSender, NewLimitAppliesToTheRunningCount)
{
    CImpulseSender impulse(10);
    impulse.Start();
    int type = 0;
    ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
    ASSERT_EQ(impulse.OnTick(type), Outcome::Send);
    // The two ticks already counted stay counted: they use up the new limit of 2, so the third
    // tick expires at once.
    impulse.SetLimit(2);
    EXPECT_EQ(impulse.OnTick(type), Outcome::Expired);
}
