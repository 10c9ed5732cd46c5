/*
 * Tests the global message queues and link events that the communication modules share.
 * Init_globals_for_modules_communication sets up that state and
 * Uninit_globals_for_modules_communication empties it, so the tests call Init first and Uninit
 * last and leave nothing behind for the next one. Messages go in through PostMsg or
 * PostReceivedMsg and come out through pop_front, which shows what was really stored.
 */
#include "Corestead/queue/NorvaleQueues.h"

#include "PlatformOs/Event.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
std::vector<CNorvaleQueue*> AllQueues()
{
    return {&playout::ReceivedQueue(),   &playout::OutgoingQueue(),  &playout::ConsultInQueue(),
            &playout::ConsultOutQueue(), &playout::ImpulseInQueue(), &playout::ImpulseOutQueue(),
            &playout::DataInQueue(),     &playout::DataOutQueue()};
}
}  // namespace

TEST(NorvaleQueues, InitCreatesFourDistinctAutoResetEventsAndUninitClearsEverything)
{
    ASSERT_TRUE(Init_globals_for_modules_communication());
    // Collecting the pointers in a set exposes two ids that share one event: the set would then
    // hold fewer than four.
    std::set<platform::Event*> events;
    for (auto id : {playout::LinkEventId::Connection, playout::LinkEventId::TimeOut, playout::LinkEventId::LinkAlive,
                    playout::LinkEventId::ConsultResult}) {
        platform::Event* e = playout::GetLinkEvent(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Mode(), platform::ResetMode::Auto);
        EXPECT_FALSE(e->IsSet());
        events.insert(e);
    }
    EXPECT_EQ(events.size(), 4u);

    const auto queues = AllQueues();
    EXPECT_EQ(std::set<CNorvaleQueue*>(queues.begin(), queues.end()).size(), 8u);
    for (CNorvaleQueue* q : queues)
        ASSERT_TRUE(playout::PostMsg(*q, 5, "abcd", 4));

    // A second Init starts from a clean state as well.
    ASSERT_TRUE(Init_globals_for_modules_communication());
    for (CNorvaleQueue* q : queues)
        EXPECT_TRUE(q->empty());

    // Filled again because the second Init has just emptied the queues; otherwise the check after
    // Uninit would pass without Uninit clearing anything.
    for (CNorvaleQueue* q : queues)
        ASSERT_TRUE(playout::PostMsg(*q, 5, "abcd", 4));
    Uninit_globals_for_modules_communication();
    for (CNorvaleQueue* q : queues)
        EXPECT_TRUE(q->empty());
    EXPECT_EQ(playout::GetLinkEvent(playout::LinkEventId::Connection), nullptr);
}

TEST(NorvaleQueues, PostReceivedMsgCopiesAndRefusesWhatAFrameCannotHold)
{
    ASSERT_TRUE(Init_globals_for_modules_communication());
    // One limit for readers, queues and writers: what the wire cannot carry is not queued either.
    const std::string payload(1984, 'p');
    EXPECT_TRUE(PostReceivedMsg(6, payload.data(), 1952));
    EXPECT_TRUE(PostReceivedMsg(3, nullptr, 0));
    EXPECT_FALSE(PostReceivedMsg(6, payload.data(), 1953));
    EXPECT_FALSE(PostReceivedMsg(6, payload.data(), 1984));
    EXPECT_FALSE(PostReceivedMsg(6, nullptr, 4));
    EXPECT_FALSE(PostReceivedMsg(6, payload.data(), -1));

    // Two of the six posts were accepted, so two messages come out in posting order and the third
    // pop fails. Byte 1951 is the last one of the full-size payload.
    CNorvaleMsg out;
    ASSERT_TRUE(playout::ReceivedQueue().pop_front(out));
    EXPECT_EQ(out.m_nType, 6);
    EXPECT_EQ(out.m_nLength, 1952);
    EXPECT_EQ(out.m_data[1951], 'p');
    ASSERT_TRUE(playout::ReceivedQueue().pop_front(out));
    EXPECT_EQ(out.m_nType, 3);
    EXPECT_EQ(out.m_nLength, 0);
    EXPECT_FALSE(playout::ReceivedQueue().pop_front(out));
    Uninit_globals_for_modules_communication();
}
