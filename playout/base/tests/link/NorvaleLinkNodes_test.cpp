// Two complete playout machines' link sides, each in its own process on its own loopback address,
// as in a real master/backup pair: negotiation, mirroring of list edits and play state, failover
// when the master dies or hangs, and strangers refused.
#include "Corestead/link/CPacketDealer.h"
#include "link/LinkNodeProcess.h"
#include "link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

using namespace link_test;

namespace {

// How long a test waits for the backup to take over before it gives up: the heartbeat's time-out
// (2 s) many times over, so that only a backup that never takes over runs into it on a stalled
// machine. How soon after the silence the heartbeat declares the partner dead is judged on a
// stepped clock in CImpulseDealer_test; here the processes run on the wall clock of a shared
// machine, so only the order of events is judged.
constexpr auto kTakeOverGiveUp = 3 * kSoon;

class NodePair : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort({"127.0.0.2", "127.0.0.3"});
        ASSERT_NE(port, 0);
        a = std::make_unique<NodeProcess>("127.0.0.2", "127.0.0.3", port);
        ASSERT_TRUE(a->Ready()) << a->FirstLine();
        // The machine started first has the longer life: it becomes the master.
        ASSERT_TRUE(WaitFor([&] { return a->Life() >= 1000; }));
        b = std::make_unique<NodeProcess>("127.0.0.3", "127.0.0.2", port);
        ASSERT_TRUE(b->Ready()) << b->FirstLine();
        ASSERT_TRUE(WaitFor([&] { return a->Role() == CONSULT_RESULT_HOST && b->Role() == CONSULT_RESULT_BACKUP; }))
            << "roles " << a->Role() << " and " << b->Role();
    }

    unsigned short port = 0;
    std::unique_ptr<NodeProcess> a, b;
};

}  // namespace

TEST_F(NodePair, MirrorListEditsAndPlayStateToTheBackup)
{
    for (const char* name : {"MediaMain\\news\\a.mxf", "MediaMain\\b.mxf", "CGMain\\c.cg"})
        ASSERT_EQ(a->Ask(std::string("insert ") + name), "ok 1");
    ASSERT_EQ(a->Ask("delete 1"), "ok 1");
    ASSERT_EQ(a->Ask("items"), "items MediaMain\\news\\a.mxf CGMain\\c.cg");
    EXPECT_TRUE(WaitFor([&] { return b->Ask("items") == a->Ask("items"); })) << b->Ask("items");

    ASSERT_EQ(a->Ask("inplay 2 0x0a000000"), "ok 1");
    ASSERT_EQ(a->Ask("waitplay 3"), "ok 1");
    ASSERT_EQ(a->Ask("pause 2 0x0a000105"), "ok 1");
    EXPECT_TRUE(WaitFor([&] {
        return b->Ask("status") == "status inplay 2 onair 1 2 167772160 waiting 3 pause 1 2 167772421";
    })) << b->Ask("status");

    // Time code of the item on air, normalised at 25 frames per second: 10:00:00:27 is 10:00:01:02.
    ASSERT_EQ(a->Ask("timestamp 0x0a00001b 1 1 2"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return b->Ask("gettimestamp") == "timestamp 2 167772418"; })) << b->Ask("gettimestamp");

    // The backup's play clock follows the master's (both machines share this wall clock): it
    // starts at 0 and is set by the first play-time message after the roles were settled.
    std::string clock;
    EXPECT_TRUE(WaitFor([&] {
        clock = b->Ask("playclock");
        std::istringstream in(clock);
        std::string word;
        std::int64_t played = 0, now = 0;
        in >> word >> played >> now;
        return std::llabs(played - now) < 10'000'000;
    })) << clock;

    EXPECT_EQ(a->Quit(), 0);
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(NodePair, StrangersAreRefusedAndTheLinkStays)
{
    for (const char* target : {"127.0.0.2", "127.0.0.3"}) {
        RawSocket stranger = RawSocket::Connect("127.0.0.4", target, port);
        ASSERT_TRUE(stranger.Valid());
        // A forged role-switch request and a forged shutdown, sent at once.
        const auto reset = CPacketDealer::Pack(CONSULT_MSG_RESET_LIFE, std::string(8, '\0').data(), 8);
        const auto shutdown = CPacketDealer::Pack(SYNC_OP_PEER_SHUTDOWN, "\x01\0\0\0", 4);
        stranger.Send(reset);
        stranger.Send(shutdown);
        EXPECT_TRUE(stranger.ClosedByPeer()) << target;
    }
    ASSERT_EQ(a->Ask("insert after-stranger"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return b->Ask("items") == "items after-stranger"; }));
    EXPECT_EQ(a->Role(), CONSULT_RESULT_HOST);
    EXPECT_EQ(b->Role(), CONSULT_RESULT_BACKUP);
    EXPECT_EQ(a->Quit(), 0);
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(NodePair, BackupTakesOverWhenTheMasterProcessIsKilled)
{
    ASSERT_EQ(a->Ask("insert kept"), "ok 1");
    ASSERT_TRUE(WaitFor([&] { return b->Ask("items") == "items kept"; }));

    a->Kill();
    ASSERT_TRUE(WaitFor([&] { return b->Role() != CONSULT_RESULT_BACKUP; }, kTakeOverGiveUp))
        << "the backup never took over from its dead master";
    EXPECT_EQ(b->Role(), CONSULT_RESULT_NONE);  // alone: it plays on by itself

    // The master comes back; the survivor now has the longer life and keeps the master's role.
    a = std::make_unique<NodeProcess>("127.0.0.2", "127.0.0.3", port);
    ASSERT_TRUE(a->Ready()) << a->FirstLine();
    ASSERT_TRUE(WaitFor([&] { return b->Role() == CONSULT_RESULT_HOST && a->Role() == CONSULT_RESULT_BACKUP; }))
        << "roles " << b->Role() << " and " << a->Role();
    ASSERT_EQ(b->Ask("resend"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return a->Ask("items") == "items kept"; })) << a->Ask("items");
    ASSERT_EQ(b->Ask("inplay 0 0x01000000"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return a->Ask("status").rfind("status inplay 0 onair 1 0 16777216", 0) == 0; }));

    EXPECT_EQ(a->Quit(), 0);
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(NodePair, BackupTakesOverWhenTheMasterHangs)
{
    // A hung master keeps its connections open; only the heartbeat can tell. So the backup leaves
    // its role only once its heartbeat has declared the master dead, and never before: the role
    // is read before the count of time-outs, and the dealer counts a time-out before it says so.
    const int timeoutsBefore = b->Heartbeat().timeouts;
    ASSERT_GE(timeoutsBefore, 0);
    a->Signal(SIGSTOP);
    NodeProcess::HeartbeatView seen;
    ASSERT_TRUE(WaitFor(
        [&] {
            seen = b->Heartbeat();
            return seen.role != CONSULT_RESULT_BACKUP;
        },
        kTakeOverGiveUp))
        << "the backup never took over from its hung master";
    EXPECT_EQ(seen.role, CONSULT_RESULT_NONE);
    EXPECT_GT(seen.timeouts, timeoutsBefore) << "the backup took over before its heartbeat declared the master dead";
    a->Kill();
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(NodePair, SwitchOnTheMasterSwapsTheRoles)
{
    ASSERT_EQ(a->Ask("switch"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return a->Role() == CONSULT_RESULT_BACKUP && b->Role() == CONSULT_RESULT_HOST; }))
        << "roles " << a->Role() << " and " << b->Role();
    // Data now flows the other way.
    ASSERT_EQ(b->Ask("insert from-new-master"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return a->Ask("items") == "items from-new-master"; }));
    EXPECT_EQ(a->Quit(), 0);
    EXPECT_EQ(b->Quit(), 0);
}
