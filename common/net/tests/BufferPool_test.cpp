// Spare buffers: reused when they fit, bounded in count and bytes.
#include "receive/BufferPool.h"

#include <gtest/gtest.h>

using namespace wirelode;

TEST(BufferPool, ReusesTheLastGivenBufferThatFits)
{
    BufferPool pool;
    std::vector<char> a = pool.Take(1 << 20);
    std::vector<char> b = pool.Take(1 << 20);
    // The contents let the later empty check show that a reused buffer comes back cleared. 100
    // bytes fit the capacity already there, so the storage does not move.
    a.assign(100, 'x');
    // Moving a vector hands over its allocation, so these addresses still identify the two buffers
    // after they pass through the pool.
    const char* const aData = a.data();
    const char* const bData = b.data();
    pool.Give(std::move(b));
    pool.Give(std::move(a));
    std::vector<char> again = pool.Take(1 << 20);
    EXPECT_EQ(again.data(), aData) << "last given first: it is the one still in the cache";
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), std::size_t(1) << 20);
    // The temporary is destroyed, not given back, and `again` is still held, so no spare is left.
    EXPECT_EQ(pool.Take(1 << 20).data(), bData);
    EXPECT_EQ(pool.SpareCount(), 0u);
}

TEST(BufferPool, TooSmallSparesAreNotHandedOutForLargerMessages)
{
    BufferPool pool;
    std::vector<char> small;
    small.reserve(100 * 1024);
    pool.Give(std::move(small));
    EXPECT_EQ(pool.SpareCount(), 1u);
    // The 100 KiB spare cannot hold 1 MiB, so a new buffer is made and the spare stays in the
    // pool.
    const std::vector<char> large = pool.Take(1 << 20);
    EXPECT_GE(large.capacity(), std::size_t(1) << 20);
    EXPECT_EQ(pool.SpareCount(), 1u);
}

TEST(BufferPool, KeepsOnlyBuffersWorthKeepingAndWithinItsBounds)
{
    BufferPool pool;
    std::vector<char> tiny;
    // Capacity decides, not size: both vectors are empty, yet one is below the pooled range and
    // the other above it.
    tiny.reserve(1000);
    pool.Give(std::move(tiny));
    std::vector<char> huge;
    huge.reserve(BufferPool::kMaxPooled + 1);
    pool.Give(std::move(huge));
    EXPECT_EQ(pool.SpareCount(), 0u);

    for (std::size_t i = 0; i < 2 * BufferPool::kMaxBuffers; ++i) {
        std::vector<char> buffer;
        buffer.reserve(BufferPool::kMinPooled);
        pool.Give(std::move(buffer));
    }
    EXPECT_EQ(pool.SpareCount(), BufferPool::kMaxBuffers);

    // Large spares push small ones out, but never past the byte bound.
    for (int i = 0; i < 10; ++i) {
        std::vector<char> buffer;
        buffer.reserve(BufferPool::kMaxPooled);
        pool.Give(std::move(buffer));
    }
    std::size_t bytes = 0, large = 0;
    while (pool.SpareCount() > 0) {
        // Every pooled buffer fits the smallest pooled size, so each pass removes one spare and
        // the loop ends once the pool is drained.
        const std::size_t capacity = pool.Take(BufferPool::kMinPooled).capacity();
        bytes += capacity;
        large += capacity >= BufferPool::kMaxPooled;
    }
    EXPECT_LE(bytes, BufferPool::kMaxBytes);
    EXPECT_GE(large, 1u);
}
