/*
 * Plays the partner of the heartbeat dealer: the tests post its messages to impulseIn, call the
 * receive and ping ticks by hand on a stepped clock, and read the outcome from the alive and
 * timeout states and from impulseOut. Silence is judged by clock time, so with steps of 200 ms the
 * ping tick at 2000 ms still goes on and the one at 2200 ms declares the time-out. The connection
 * must first be reported as up, because the silence is counted from there. The last test hands the
 * ticks to the dealer's own threads and checks them with wide limits.
 */
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/queue/LinkState.h"
#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Packs the counter into four bytes, low byte first: 300 is 0x12C and becomes 2C 01 00 00. The
// cast to unsigned keeps the shifts plain bit moves for a negative counter too.
std::string Counter(std::int32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return s;
}

struct Sent {
    int type;
    std::string payload;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Empties the queue as it reads, so a later call sees just what was posted since. The message's
// stored length decides how many bytes are copied.
std::vector<Sent> Drain(CNorvaleQueue& q)
{
    std::vector<Sent> out;
    CNorvaleMsg m;
    while (q.pop_front(m))
        out.push_back({m.m_nType, std::string(reinterpret_cast<const char*>(m.m_data.data()),
                                              static_cast<std::size_t>(m.m_nLength))});
    return out;
}

// Members are built in the order they are declared and destroyed in reverse. The dealer stands
// last because it is given the clock, the queues and the states, which must exist before it and
// outlive it.
struct HeartbeatRig {
    HeartbeatRig()
    {
        connection.event = &connectionEvent;
        timeout.event = &timeoutEvent;
        alive.event = &aliveEvent;
    }
    platform::ManualSteadyClock clock;
    playout::OwnedQueueSet owned;
    playout::NorvaleQueueSet q = owned.Set();
    platform::Event connectionEvent, timeoutEvent, aliveEvent;
    LinkState connection, timeout, alive;
    CImpulseDealer dealer{&connection, &timeout, &alive, clock, q, playout::LinkDrive::Manual};
};

// The partner's heartbeat message arriving before a ping tick.
struct Heard {
    int tick;
    int type;
    // Payload length as posted. The table's messages of 3 and 0 bytes leave the silence running,
    // while those of 4 bytes end it.
    int bytes;
};

struct HeartbeatCase {
    const char* name;
    std::vector<Heard> heard;
    int timeoutTick;  // the ping tick on which the time-out is declared
};

// GoogleTest finds this overload through the type's namespace and prints the name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const HeartbeatCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeartbeatTimeout : public ::testing::TestWithParam<HeartbeatCase> {};

}  // namespace

TEST_P(HeartbeatTimeout, IsDeclaredOnTheEleventhSilentTick)
{
    HeartbeatRig rig;
    rig.dealer.OnConnectionState(1);
    EXPECT_EQ(rig.alive.Read(), 1);
    EXPECT_EQ(rig.timeout.Read(), 0);
    ASSERT_TRUE(rig.dealer.IsBeating());
    // The bound of 40 lies beyond the latest time-out in the table, tick 32. A dealer that never
    // gives up therefore leaves the loop and fails the IsTimedOut check below.
    for (int tick = 1; tick <= 40; ++tick) {
        rig.clock.Advance(200ms);
        for (const Heard& h : GetParam().heard) {
            if (h.tick != tick)
                continue;
            const std::string payload = Counter(900 + tick).substr(0, static_cast<std::size_t>(h.bytes));
            playout::PostMsg(*rig.q.impulseIn, h.type, payload.data(), h.bytes);
            // The message is taken in before the ping of the same tick. Heard on tick 5, it
            // restarts the silence at 1000 ms, so the limit is first passed at 3200 ms, on tick
            // 16.
            rig.dealer.ReceiveTick();
        }
        const bool goesOn = rig.dealer.PingTick();
        if (tick < GetParam().timeoutTick) {
            ASSERT_TRUE(goesOn) << "time-out too early, on tick " << tick;
            continue;
        }
        EXPECT_FALSE(goesOn);
        EXPECT_EQ(tick, GetParam().timeoutTick);
        break;
    }
    EXPECT_TRUE(rig.dealer.IsTimedOut());
    EXPECT_EQ(rig.timeout.Read(), 1);
    EXPECT_EQ(rig.alive.Read(), 0);
    EXPECT_FALSE(rig.dealer.PingTick());  // the pinger has ended
    EXPECT_EQ(rig.dealer.GetHeartbeatTimeouts(), 1) << "one time-out, counted once";
}

// Each expected tick is 11 more than the tick of the last message that counts, or plain 11 if none
// does: 5 gives 16, 10 gives 21, and the last of the steady messages, on 21, gives 32.
INSTANTIATE_TEST_SUITE_P(
    Table, HeartbeatTimeout,
    ::testing::Values(HeartbeatCase{"SilentPartner", {}, 11},
                      HeartbeatCase{"EchoResetsTheSilence", {{5, IMPULSE_MSG_ECHO, 4}}, 16},
                      HeartbeatCase{"PingResetsTheSilence", {{10, IMPULSE_MSG_PING, 4}}, 21},
                      HeartbeatCase{"SteadyEchoesKeepItAlive", {{3, 10000, 4}, {9, 10000, 4}, {15, 0, 4}, {21, 0, 8}}, 32},
                      HeartbeatCase{"ShortMessagesDoNotCount", {{5, IMPULSE_MSG_ECHO, 3}, {6, IMPULSE_MSG_PING, 0}}, 11},
                      HeartbeatCase{"OtherTypesDoNotCount", {{5, CONSULT_MSG_LIFE, 4}}, 11}),
    [](const ::testing::TestParamInfo<HeartbeatCase>& info) { return std::string(info.param.name); });

TEST(CImpulseDealer, PingsCountAndPartnerPingsAreEchoedAtOnce)
{
    HeartbeatRig rig;
    rig.dealer.OnConnectionState(1);
    for (int i = 0; i < 3; ++i) {
        rig.clock.Advance(200ms);
        rig.dealer.PingTick();
    }
    // The answer carries the partner's own number, 77, not this side's count. The echo posted next
    // is taken in without a reply, and neither message raises the ping counter.
    playout::PostMsg(*rig.q.impulseIn, IMPULSE_MSG_PING, Counter(77).data(), 4);
    playout::PostMsg(*rig.q.impulseIn, IMPULSE_MSG_ECHO, Counter(2).data(), 4);
    rig.dealer.ReceiveTick();
    EXPECT_EQ(Drain(*rig.q.impulseOut), (std::vector<Sent>{{IMPULSE_MSG_PING, Counter(1)},
                                                           {IMPULSE_MSG_PING, Counter(2)},
                                                           {IMPULSE_MSG_PING, Counter(3)},
                                                           {IMPULSE_MSG_ECHO, Counter(77)}}));
    EXPECT_EQ(rig.dealer.GetPingCounter(), 3);
}

TEST(CImpulseDealer, RecoversWhenTheConnectionsAreMadeAgain)
{
    HeartbeatRig rig;
    rig.dealer.OnConnectionState(1);
    for (int tick = 1; tick <= 11; ++tick) {
        rig.clock.Advance(200ms);
        rig.dealer.PingTick();
    }
    ASSERT_EQ(rig.timeout.Read(), 1);
    // The synchroniser cancels both connections; the monitor reports the link down, then up again.
    rig.dealer.OnConnectionState(0);
    EXPECT_EQ(rig.alive.Read(), 0);
    EXPECT_FALSE(rig.dealer.IsBeating());
    playout::PostMsg(*rig.q.impulseIn, IMPULSE_MSG_ECHO, Counter(11).data(), 4);  // from the old connection
    // The pause is longer than the time-out. If the silence were still measured from the old
    // connection, the first ping after the restart would fail.
    rig.clock.Advance(5000ms);
    rig.dealer.OnConnectionState(1);
    EXPECT_EQ(rig.alive.Read(), 1);
    EXPECT_EQ(rig.timeout.Read(), 0);
    EXPECT_TRUE(rig.dealer.IsBeating());
    EXPECT_FALSE(rig.dealer.IsTimedOut());
    EXPECT_TRUE(rig.q.impulseIn->empty());
    rig.clock.Advance(200ms);
    EXPECT_TRUE(rig.dealer.PingTick());
    // A lone ping numbered 1 shows that the eleven ticks of the old connection left nothing in the
    // output queue and that counting started afresh.
    EXPECT_EQ(Drain(*rig.q.impulseOut), (std::vector<Sent>{{IMPULSE_MSG_PING, Counter(1)}}));
    // Tick 10 falls 2000 ms after the restart and must still go on; the step after this loop
    // reaches 2200 ms and must not.
    for (int tick = 2; tick <= 10; ++tick) {
        rig.clock.Advance(200ms);
        EXPECT_TRUE(rig.dealer.PingTick());
    }
    rig.clock.Advance(200ms);
    EXPECT_FALSE(rig.dealer.PingTick());
}

TEST(CImpulseDealer, OwnThreadsFollowTheConnectionStateAndTimeOut)
{
    platform::Event connectionEvent, timeoutEvent, aliveEvent;
    LinkState connection, timeout, alive;
    connection.event = &connectionEvent;
    timeout.event = &timeoutEvent;
    alive.event = &aliveEvent;
    playout::OwnedQueueSet owned;
    playout::NorvaleLinkTiming timing;
    timing.pingPeriod = 20ms;
    timing.heartbeatTimeout = 200ms;
    timing.receivePeriod = 5ms;
    CImpulseDealer dealer(&connection, &timeout, &alive, platform::SystemSteadyClock::Instance(), owned.Set(),
                          playout::LinkDrive::OwnThreads, timing);
    // Publishing the state is the sole trigger here: nobody calls OnConnectionState, so the dealer
    // has to notice the change itself.
    connection.Publish(1);
    ASSERT_TRUE(aliveEvent.Wait(10s));
    EXPECT_EQ(alive.Read(), 1);
    // Nobody answers: the pinger declares the time-out by itself.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The value decides, not the event. The wait is cut at 100 ms so that the value and the
    // deadline are looked at again even when no signal comes.
    while (timeout.Read() != 1 && std::chrono::steady_clock::now() < deadline)
        timeoutEvent.Wait(100ms);
    EXPECT_EQ(timeout.Read(), 1);
    EXPECT_EQ(alive.Read(), 0);
    // Silence is measured on the clock, so a loaded machine may fit fewer pings into the time-out;
    // the exact count is checked with the driven clock above.
    EXPECT_GT(dealer.GetPingCounter(), 0);
}
