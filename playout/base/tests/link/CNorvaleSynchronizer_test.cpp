#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/link/CPacketDealer.h"
#include "Corestead/link/CTcpClient.h"
#include "Corestead/link/CTcpServer.h"
#include "link/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace link_test;

namespace {

class TwoStacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort({"127.0.0.2", "127.0.0.3"});
        ASSERT_NE(port, 0);
        a = std::make_unique<LinkStack>(Settings("127.0.0.2", "127.0.0.3", port));
        // The first machine has the longer life and must become the master.
        ASSERT_TRUE(WaitFor([&] { return a->consulter->GetLife() >= 500; }));
        b = std::make_unique<LinkStack>(Settings("127.0.0.3", "127.0.0.2", port), backupHeartbeat);
        ASSERT_TRUE(WaitFor([&] {
            return a->consult.Read() == CONSULT_RESULT_HOST && b->consult.Read() == CONSULT_RESULT_BACKUP;
        })) << "roles " << a->consult.Read() << " and " << b->consult.Read();
    }

    unsigned short port = 0;
    playout::NorvaleLinkTiming backupHeartbeat;
    std::unique_ptr<LinkStack> a, b;
};

// The backup's heartbeat waits an hour before it declares silence: only closed sockets can end
// its link within a test.
class TwoStacksWithAnHourLongHeartbeat : public TwoStacks {
protected:
    TwoStacksWithAnHourLongHeartbeat() { backupHeartbeat.heartbeatTimeout = std::chrono::hours(1); }
};

}  // namespace

TEST_F(TwoStacks, DataTravelsOnTheConnectionTheBackupOpened)
{
    EXPECT_EQ(a->synchronizer->GetDataRoute(), playout::DataRoute::ServerSide);
    EXPECT_EQ(b->synchronizer->GetDataRoute(), playout::DataRoute::OwnClient);
    EXPECT_EQ(a->synchronizer->GetIP(), "127.0.0.2");
    EXPECT_EQ(a->synchronizer->GetPort(), std::to_string(port));

    const std::string pair("\x05\0\0\0\x00\x01\0\x0a", 8);
    ASSERT_TRUE(playout::PostMsg(*a->queues.Set().dataOut, SYNC_OP_SET_INPLAY, pair.data(), 8));
    ASSERT_TRUE(WaitFor([&] { return !b->queues.Set().dataIn->empty(); }));
    CNorvaleMsg msg;
    ASSERT_TRUE(b->queues.Set().dataIn->pop_front(msg));
    EXPECT_EQ(msg.m_nType, SYNC_OP_SET_INPLAY);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.m_data.data()), 8), pair);

    // And back: the backup's own notices travel on the same connection.
    ASSERT_TRUE(playout::PostMsg(*b->queues.Set().dataOut, SYNC_OP_PEER_STATE, "\x03\0\0\0", 4));
    EXPECT_TRUE(WaitFor([&] { return !a->queues.Set().dataIn->empty(); }));
}

// Closed sockets are seen at once, without waiting for the heartbeat to time out: here that
// time-out is an hour away.
TEST_F(TwoStacksWithAnHourLongHeartbeat, BackupNoticesAMasterThatGoesAwayWithoutAWord)
{
    a->TearDown();
    ASSERT_TRUE(WaitFor([&] { return b->consult.Read() == CONSULT_RESULT_NONE; }, 3 * kSoon))
        << "the closed sockets went unnoticed";
    EXPECT_EQ(b->impulse->GetHeartbeatTimeouts(), 0);
    EXPECT_FALSE(b->synchronizer->IsLinkUp());
    EXPECT_EQ(b->synchronizer->GetDataRoute(), playout::DataRoute::None);
}

TEST_F(TwoStacks, SilentMasterIsDeclaredDeadByTheHeartbeatAndTheLinkIsMadeAgain)
{
    // The master's sockets stay open but nothing it owns answers any more.
    a->dispatcher.reset();
    // The time-out state lasts only until the connections are made again, which on loopback is at
    // once: a poll of it can miss every one, so the dealer's count of time-outs is waited for. How
    // long the silence lasts before it counts is judged on a stepped clock (the dealer's
    // HeartbeatTimeout table); a wall-time bound here would also count the machine's stalls.
    ASSERT_TRUE(WaitFor([&] { return b->impulse->GetHeartbeatTimeouts() >= 1; }, 3 * kSoon));
    // Both of its connections were cancelled and made again. On a busy machine a 2 s heartbeat may
    // time out again before the roles settle: the give-up leaves room for that.
    a->dispatcher = std::make_unique<CNorvaleDispatcher>(a->queues.Set());
    EXPECT_TRUE(WaitFor([&] {
        return b->timeout.Read() == 0 && b->consult.Read() >= CONSULT_RESULT_HOST &&
               a->consult.Read() >= CONSULT_RESULT_HOST && a->consult.Read() != b->consult.Read();
    }, 3 * kSoon));
}

TEST(CNorvaleSynchronizer, StrangerCannotJoinOrDisturbTheLink)
{
    const unsigned short port = FreePort({"127.0.0.2", "127.0.0.3"});
    LinkStack a(Settings("127.0.0.2", "127.0.0.3", port));
    // Someone else on the network pretends to be the partner and asks for the master's role.
    RawSocket stranger = RawSocket::Connect("127.0.0.4", "127.0.0.2", port);
    ASSERT_TRUE(stranger.Valid());
    const auto frame = CPacketDealer::Pack(CONSULT_MSG_RESET_LIFE, std::string(8, '\0').data(), 8);
    stranger.Send(frame);
    EXPECT_TRUE(stranger.ClosedByPeer());
    EXPECT_EQ(a.synchronizer->GetServer().GetRefusedCount(), 1u);
    EXPECT_FALSE(a.synchronizer->IsLinkUp());
    EXPECT_TRUE(a.queues.Set().consultIn->empty());
}

TEST(CNorvaleSynchronizer, OwnAddressAsPartnerNeverBringsTheLinkUp)
{
    const unsigned short port = FreePort({"127.0.0.2"});
    LinkStack a(Settings("127.0.0.2", "127.0.0.2", port));
    EXPECT_FALSE(a.synchronizer->GetClient().WillConnect());
    EXPECT_FALSE(a.synchronizer->IsLinkUp());
    EXPECT_EQ(a.consult.Read(), CONSULT_RESULT_NONE);
}
