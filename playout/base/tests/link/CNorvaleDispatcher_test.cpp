/*
 * Checks how link messages are sorted and sent on. The dispatcher moves what was received into the
 * heartbeat, negotiation or data queue by message type, and gathers the three output queues into
 * one outgoing queue. The tests call these moves by hand, apart from one that leaves them to the
 * dispatcher's threads. The last table covers RouteMessage, which picks the connection for an
 * outgoing message and may change the route that later data takes.
 */
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/NorvaleRouting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Empties the queue and keeps just the types, in order of arrival.
std::vector<int> Types(CNorvaleQueue& q)
{
    std::vector<int> types;
    CNorvaleMsg msg;
    while (q.pop_front(msg))
        types.push_back(msg.m_nType);
    return types;
}
}  // namespace

TEST(CNorvaleDispatcher, SortsReceivedMessagesByTypeAndDropsTheRest)
{
    playout::OwnedQueueSet owned;
    const auto q = owned.Set();
    CNorvaleDispatcher dispatcher(q, playout::LinkDrive::Manual);
    // The types probe the edges of the sorting: 24 and 30 are data although 25 and 29 beside them
    // are negotiation, and 31 is already dropped. Of the 13 messages 2 + 2 + 5 are sorted, which
    // leaves 4 to be counted as dropped.
    for (int type : {0, 1, 2, 3, 11, 12, 24, 25, 29, 30, 31, 10000, -5})
        ASSERT_TRUE(playout::PostMsg(*q.received, type, "abcd", 4));
    dispatcher.SortReceived();
    EXPECT_TRUE(q.received->empty());
    EXPECT_EQ(Types(*q.impulseIn), (std::vector<int>{0, 10000}));
    EXPECT_EQ(Types(*q.consultIn), (std::vector<int>{25, 29}));
    EXPECT_EQ(Types(*q.dataIn), (std::vector<int>{3, 11, 12, 24, 30}));
    EXPECT_EQ(dispatcher.GetDroppedCount(), 4u);  // 1, 2, 31 and -5

    // The payload travels unchanged.
    ASSERT_TRUE(playout::PostMsg(*q.received, 6, std::string(1952, 'i').data(), 1952));
    dispatcher.SortReceived();
    CNorvaleMsg msg;
    ASSERT_TRUE(q.dataIn->pop_front(msg));
    EXPECT_EQ(msg.m_nLength, 1952);
    // Index 1951 is the last of the 1952 bytes, so a payload cut short on the way would show here.
    EXPECT_EQ(msg.m_data[1951], 'i');
}

TEST(CNorvaleDispatcher, MovesEachOutputQueueToOutgoingInOrder)
{
    playout::OwnedQueueSet owned;
    const auto q = owned.Set();
    CNorvaleDispatcher dispatcher(q, playout::LinkDrive::Manual);
    playout::PostMsg(*q.consultOut, 25, "12345678", 8);
    playout::PostMsg(*q.impulseOut, 0, "abcd", 4);
    playout::PostMsg(*q.dataOut, 4, "pair-one", 8);
    playout::PostMsg(*q.dataOut, 5, "wait", 4);
    // The order of these calls decides the order in outgoing, not the order of posting: the
    // negotiation message was posted first and comes out last. One call takes all that its queue
    // holds, as types 4 and 5 show.
    dispatcher.MoveDataOut();
    dispatcher.MoveImpulseOut();
    dispatcher.MoveConsultOut();
    EXPECT_EQ(Types(*q.outgoing), (std::vector<int>{4, 5, 0, 25}));
    EXPECT_TRUE(q.consultOut->empty() && q.impulseOut->empty() && q.dataOut->empty());
}

TEST(CNorvaleDispatcher, OwnThreadsDrainTheQueues)
{
    playout::OwnedQueueSet owned;
    const auto q = owned.Set();
    CNorvaleDispatcher dispatcher(q);
    // The length is given because the payload holds zero bytes, at which a plain C string would
    // end.
    playout::PostMsg(*q.received, 26, "\x02\0\0\0", 4);
    playout::PostMsg(*q.dataOut, 19, "\x07\0\0\0", 4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both queues are awaited together, as no order between receiving and sending may be assumed.
    // After ten seconds the loop gives up and the comparisons below report what is missing.
    while ((q.consultIn->empty() || q.outgoing->empty()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Types(*q.consultIn), std::vector<int>{26});
    EXPECT_EQ(Types(*q.outgoing), std::vector<int>{19});
}

struct RouteCase {
    int type;
    playout::DataRoute before;
    playout::RouteTarget target;
    playout::DataRoute after;
};

class LinkRouting : public ::testing::TestWithParam<RouteCase> {};

TEST_P(LinkRouting, PicksTheConnectionByTypeAndRole)
{
    const RouteCase& c = GetParam();
    // RouteMessage changes the route it is given, so it works on a copy of the constant table
    // entry.
    playout::DataRoute route = c.before;
    EXPECT_EQ(playout::RouteMessage(c.type, route), c.target) << "type " << c.type;
    EXPECT_EQ(route, c.after) << "type " << c.type;
}

using playout::DataRoute;
using playout::RouteTarget;
// Sending a confirmation sets the route as a side effect: HOST itself leaves on the own client,
// but turns the route for the data after it to ServerSide, and BACKUP turns it to OwnClient. In
// the other rows the route stays as it was. Type 2, which the sorting of received messages drops,
// simply follows the data route here.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkRouting,
    ::testing::Values(
        // Heartbeat and negotiation: always this machine's own connection, whatever the data route.
        RouteCase{IMPULSE_MSG_PING, DataRoute::None, RouteTarget::OwnClient, DataRoute::None},
        RouteCase{IMPULSE_MSG_ECHO, DataRoute::ServerSide, RouteTarget::OwnClient, DataRoute::ServerSide},
        RouteCase{CONSULT_MSG_LIFE, DataRoute::None, RouteTarget::OwnClient, DataRoute::None},
        RouteCase{CONSULT_MSG_RESULT, DataRoute::OwnClient, RouteTarget::OwnClient, DataRoute::OwnClient},
        RouteCase{CONSULT_MSG_RESET_LIFE, DataRoute::ServerSide, RouteTarget::OwnClient, DataRoute::ServerSide},
        // The master's confirmation sends its data on the connection the backup opened.
        RouteCase{CONSULT_MSG_HOST, DataRoute::None, RouteTarget::OwnClient, DataRoute::ServerSide},
        RouteCase{CONSULT_MSG_BACKUP, DataRoute::ServerSide, RouteTarget::OwnClient, DataRoute::OwnClient},
        // Data before any confirmation is dropped; afterwards it follows the route.
        RouteCase{SYNC_OP_SET_INPLAY, DataRoute::None, RouteTarget::Drop, DataRoute::None},
        RouteCase{SYNC_OP_SET_INPLAY, DataRoute::ServerSide, RouteTarget::ServerDealer, DataRoute::ServerSide},
        RouteCase{SYNC_OP_PEER_STATE, DataRoute::OwnClient, RouteTarget::OwnClient, DataRoute::OwnClient},
        RouteCase{SYNC_OP_BASE_DATE, DataRoute::ServerSide, RouteTarget::ServerDealer, DataRoute::ServerSide},
        RouteCase{2, DataRoute::OwnClient, RouteTarget::OwnClient, DataRoute::OwnClient}));
