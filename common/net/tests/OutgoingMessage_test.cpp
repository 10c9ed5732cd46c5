// The two forms of an outgoing message: framed while copied, and heads and trailers around a
// shared payload. Whatever the form, the socket must see the same bytes.
#include "send/OutgoingMessage.h"

#include "RawPeer.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using wirelode::OutgoingMessage;

namespace {

std::vector<char> Gathered(const OutgoingMessage& message)
{
    std::vector<boost::asio::const_buffer> pieces;
    message.AppendBuffers(pieces);
    std::vector<char> bytes;
    for (const auto& piece : pieces) {
        const char* from = static_cast<const char*>(piece.data());
        bytes.insert(bytes.end(), from, from + piece.size());
    }
    return bytes;
}

}  // namespace

TEST(OutgoingMessage, SharedPayloadGathersToTheBytesOfTheCopyingForm)
{
    // Around the split point, exact multiples of a part, a short last part, and a large message.
    const std::size_t sizes[] = {0, 1, 8191, 8192, 8193, 16384, 16385, 3 * 8192 - 1, 1000003, std::size_t(1) << 20};
    for (const std::size_t size : sizes) {
        const auto payload = std::make_shared<const std::vector<char>>(wirelode_test::Pattern(size, int(size)));
        std::vector<char> expected;
        wirelode::AppendMessagePackets(expected, 4321, *payload);

        const OutgoingMessage copied = OutgoingMessage::Copied(4321, *payload, nullptr);
        const OutgoingMessage shared = OutgoingMessage::Shared(4321, payload);
        EXPECT_TRUE(Gathered(copied) == expected) << size;
        EXPECT_TRUE(Gathered(shared) == expected) << size;
        EXPECT_EQ(shared.WireBytes(), expected.size()) << size;
        EXPECT_EQ(copied.WireBytes(), expected.size()) << size;
    }
}

TEST(OutgoingMessage, HoldsASplitPayloadUntilReleasedAndCopiesASmallOne)
{
    wirelode::BufferPool pool;
    auto large = std::make_shared<const std::vector<char>>(wirelode_test::Pattern(100000, 1));
    const std::weak_ptr<const std::vector<char>> watch = large;
    OutgoingMessage message = OutgoingMessage::Shared(7, std::move(large));
    EXPECT_FALSE(watch.expired());
    message.Release(&pool);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(message.WireBytes(), 0u);
    EXPECT_EQ(pool.SpareCount(), 0u);  // the heads and trailers are no buffer worth keeping

    auto small = std::make_shared<const std::vector<char>>(wirelode_test::Pattern(100, 2));
    const OutgoingMessage copied = OutgoingMessage::Shared(7, small);
    EXPECT_EQ(small.use_count(), 1);  // copied, not held
}
