#include "PlatformOs/StreamCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every size and alignment the copy treats apart: below the streaming size, an unaligned head, a
// tail short of a 64-byte block, a whole frame. Each target sits between guard bytes that must stay
// untouched; the sanitizer stops any read past the source.
TEST(StreamCopy, CopiesEveryByteAndNothingBeyond)
{
    struct Case {
        std::size_t bytes;
        std::size_t targetOffset;
        std::size_t sourceOffset;
    };
    const std::size_t frame = 1920u * 1080u * 4u;
    for (const Case c : {Case{0, 0, 0}, Case{1, 3, 0}, Case{4096, 0, 0}, Case{256 * 1024, 0, 0}, Case{256 * 1024 + 1, 1, 0},
                         Case{256 * 1024 + 63, 15, 7}, Case{1000003, 8, 3}, Case{frame, 16, 16}, Case{frame, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, target +" << c.targetOffset << ", source +" << c.sourceOffset);
        std::vector<std::uint8_t> source(c.sourceOffset + c.bytes);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = std::uint8_t(i * 131 + (i >> 9));
        std::vector<std::uint8_t> target(c.targetOffset + c.bytes + 64, 0xA5);
        platform::StreamCopy(target.data() + c.targetOffset, source.data() + c.sourceOffset, c.bytes);
        for (std::size_t i = 0; i < c.targetOffset; ++i)
            ASSERT_EQ(target[i], 0xA5) << "before the target at " << i;
        for (std::size_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(target[c.targetOffset + i], source[c.sourceOffset + i]) << "at " << i;
        for (std::size_t i = c.targetOffset + c.bytes; i < target.size(); ++i)
            ASSERT_EQ(target[i], 0xA5) << "after the target at " << i;
    }
}

}  // namespace
