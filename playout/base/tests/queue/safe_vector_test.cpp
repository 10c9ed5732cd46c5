/*
 * Tests the message record CNorvaleMsg and the queue safe_vector that carries it between threads.
 * A block is taken with NewMsg, filled with Set and handed over with push_back; pop_front copies
 * it into the caller's message, and the block is free for the next NewMsg. A block that push_back
 * refuses still belongs to the caller, who gives it back with Discard to the queue it came from.
 * The later tests cover the limit on queued messages and wait_filled, which holds a reader until a
 * push or a stop.
 */
#include "Corestead/queue/CNorvaleMsg.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "Corestead/queue/safe_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(CNorvaleMsg, FreshMessageAndPayloadLimits)
{
    CNorvaleMsg msg;
    EXPECT_EQ(msg.m_nType, 12);
    EXPECT_EQ(msg.m_nLength, 0);
    EXPECT_TRUE(std::all_of(msg.m_data.begin(), msg.m_data.end(), [](std::uint8_t b) { return b == 0; }));

    const std::string big(3000, 'x');
    EXPECT_TRUE(msg.Set(6, big.data(), 1952));
    EXPECT_EQ(msg.m_nLength, 1952);
    // False does not mean that nothing was stored: an oversized payload is cut and kept, while a
    // null pointer with a length, or a negative length, leaves the message empty.
    EXPECT_FALSE(msg.Set(6, big.data(), 1953));  // cut to what a queued message keeps
    EXPECT_EQ(msg.m_nLength, 1952);
    EXPECT_EQ(msg.m_data[1952], 0);
    EXPECT_FALSE(msg.Set(7, nullptr, 4));
    EXPECT_EQ(msg.m_nLength, 0);
    EXPECT_FALSE(msg.Set(7, big.data(), -1));
    EXPECT_EQ(msg.m_nLength, 0);
    EXPECT_TRUE(msg.Set(3, nullptr, 0));
    EXPECT_EQ(msg.m_nType, 3);
}

namespace {
// Returns a filled block that is not queued yet; the caller has to pass it to push_back or Discard
// on the same queue. The result of Set is dropped, so the payload must stay within its limit.
CNorvaleMsg* Make(safe_vector<CNorvaleMsg>& q, int type, const std::string& payload)
{
    CNorvaleMsg* m = q.NewMsg();
    m->Set(type, payload.data(), static_cast<int>(payload.size()));
    return m;
}
}  // namespace

TEST(SafeVector, FirstInFirstOutWithWholeCopies)
{
    safe_vector<CNorvaleMsg> q;
    CNorvaleMsg out;
    EXPECT_FALSE(q.pop_front(out));
    ASSERT_TRUE(q.push_back(Make(q, 5, "abcd")));
    ASSERT_TRUE(q.push_back(Make(q, 6, "ef")));
    EXPECT_EQ(q.size(), 2u);

    out.m_data.fill(0xEE);  // pop_front copies the whole buffer, not just the length
    ASSERT_TRUE(q.pop_front(out));
    EXPECT_EQ(out.m_nType, 5);
    EXPECT_EQ(out.m_nLength, 4);
    EXPECT_EQ(std::memcmp(out.m_data.data(), "abcd", 4), 0);
    EXPECT_EQ(out.m_data[4], 0);
    ASSERT_TRUE(q.pop_front(out));
    EXPECT_EQ(out.m_nType, 6);
    EXPECT_TRUE(q.empty());
}

TEST(SafeVector, EraseClearAndForeignPointers)
{
    safe_vector<CNorvaleMsg> q, other;
    for (int t = 0; t < 4; ++t)
        q.push_back(Make(q, t, "x"));
    // Positions count from the front, so this removes type 1, and types 0, 2 and 3 keep their
    // order.
    q.erase(1);
    q.erase(10);  // out of range: nothing
    CNorvaleMsg out;
    std::vector<int> types;
    while (q.pop_front(out))
        types.push_back(out.m_nType);
    EXPECT_EQ(types, (std::vector<int>{0, 2, 3}));

    // This block was taken from other, so q must refuse it and other is the one to take it back.
    CNorvaleMsg* foreign = other.NewMsg();
    EXPECT_FALSE(q.push_back(foreign));
    EXPECT_FALSE(q.push_back(nullptr));
    EXPECT_TRUE(q.empty());
    other.Discard(foreign);

    for (int t = 0; t < 3; ++t)
        q.push_back(Make(q, t, "y"));
    q.clear();
    EXPECT_TRUE(q.empty());
}

TEST(SafeVector, BlocksAreReusedInTheSteadyState)
{
    safe_vector<CNorvaleMsg> q;
    std::set<CNorvaleMsg*> seen;
    CNorvaleMsg out;
    for (int round = 0; round < 1000; ++round) {
        CNorvaleMsg* m = Make(q, round, "z");
        seen.insert(m);
        q.push_back(m);
        ASSERT_TRUE(q.pop_front(out));
    }
    EXPECT_EQ(seen.size(), 1u);  // one block, taken and returned a thousand times
}

TEST(SafeVector, ConcurrentProducersAndConsumerLoseNothing)
{
    safe_vector<CNorvaleMsg> q;
    constexpr int kProducers = 4, kPerProducer = 2000;
    std::atomic<long long> sum{0};
    std::atomic<int> received{0};
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&q, p] {
                for (int i = 0; i < kPerProducer; ++i) {
                    // Producer p sends the values p * 2000 to p * 2000 + 1999, so the four ranges
                    // join to 0 to 7999 with no value sent twice.
                    const std::int32_t value = p * kPerProducer + i;
                    CNorvaleMsg* m = q.NewMsg();
                    m->Set(20, &value, 4);
                    q.push_back(m);
                }
            });
        threads.emplace_back([&] {
            CNorvaleMsg out;
            while (received < kProducers * kPerProducer) {
                if (q.pop_front(out)) {
                    std::int32_t v;
                    std::memcpy(&v, out.m_data.data(), 4);
                    sum += v;
                    ++received;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    // The scope above has joined the threads by now. The values 0 to 7999 add up to 8000 * 7999 /
    // 2 = 31996000; losing one message and delivering another twice would keep the count at 8000
    // but shift the sum.
    const long long n = kProducers * kPerProducer;
    EXPECT_EQ(received, n);
    EXPECT_EQ(sum, n * (n - 1) / 2);
}

// A queue holds at most its limit: a flooding peer or a stalled reader cannot make it grow without
// end. A refused message stays the caller's; PostMsg hands it back and reports the drop.
TEST(SafeVector, AFullQueueRefusesUntilItIsReadAgain)
{
    safe_vector<CNorvaleMsg> q;
    EXPECT_EQ(q.limit(), safe_vector<CNorvaleMsg>::kDefaultLimit);
    q.set_limit(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(playout::PostMsg(q, i, "x", 1));
    // NewMsg still hands out a block while the queue is full; it is push_back that applies the
    // limit.
    CNorvaleMsg* refused = Make(q, 9, "y");
    EXPECT_FALSE(q.push_back(refused));
    q.Discard(refused);
    EXPECT_FALSE(playout::PostMsg(q, 10, "z", 1));
    EXPECT_EQ(q.size(), 3u);

    CNorvaleMsg out;
    // Popping type 0, the oldest, frees one place, which the next post fills, so the size is back
    // at 3.
    ASSERT_TRUE(q.pop_front(out));
    EXPECT_EQ(out.m_nType, 0);
    EXPECT_TRUE(playout::PostMsg(q, 11, "w", 1));
    EXPECT_EQ(q.size(), 3u);
}

// A reader waits on the queue instead of looking at it every few milliseconds: it returns at once
// while messages are queued, sleeps while the queue is empty, wakes for a push, and for a stop.
TEST(SafeVector, AWaitingReaderWakesForAPushAndForAStop)
{
    safe_vector<CNorvaleMsg> q;
    ASSERT_TRUE(q.push_back(Make(q, 5, "a")));
    std::stop_source never;
    EXPECT_TRUE(q.wait_filled(never.get_token()));

    CNorvaleMsg out;
    ASSERT_TRUE(q.pop_front(out));
    std::atomic<int> woken{-1};
    std::jthread reader([&](std::stop_token stop) { woken = q.wait_filled(stop) ? 1 : 0; });
    ASSERT_TRUE(q.push_back(Make(q, 6, "b")));
    // Joined explicitly, because the jthread destructor would request a stop first, and that could
    // wake the reader in place of the push. The push may land before or after the wait begins; the
    // result is true either way.
    reader.join();
    EXPECT_EQ(woken.load(), 1);

    // wait_filled did not take the message, so it is still here to pop. If it stayed queued, the
    // next wait would return true at once and the stop would not be tested.
    ASSERT_TRUE(q.pop_front(out));
    woken = -1;
    std::jthread stopped([&](std::stop_token stop) { woken = q.wait_filled(stop) ? 1 : 0; });
    stopped.request_stop();
    stopped.join();
    EXPECT_EQ(woken.load(), 0);
}
