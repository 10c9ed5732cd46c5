// The receiving half of a connection, without sockets: how much it holds for a peer that floods it.
#include "receive/Inbox.h"
#include "Wirelode/PacketFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wirelode;

namespace {

// The body of one packet (what the stream parser hands on): from offset 8 to the four zero bytes.
std::vector<char> Body(int kind, int partIndex, int type, std::size_t payloadBytes)
{
    const std::vector<char> packet = BuildPacket(kind, partIndex, type, std::vector<char>(payloadBytes, 'p'));
    return std::vector<char>(packet.begin() + std::ptrdiff_t(kHeadBytes), packet.end() - std::ptrdiff_t(kTailBytes));
}

Settings Limits(std::size_t maxMessage, std::size_t queueMessages = 500)
{
    Settings settings;
    settings.maxMessageBytes = maxMessage;
    settings.receiveQueueMessages = queueMessages;
    return settings;
}

struct FloodCase {
    const char* name;
    std::size_t partBytes;
    int badAtPart;  // index of the first part that must drop the connection
};

class EndlessParts : public ::testing::TestWithParam<FloodCase> {};

}  // namespace

TEST_P(EndlessParts, DropThePeerBeforeMoreThanTheBoundIsHeld)
{
    constexpr std::size_t kBound = 4096;
    const FloodCase& c = GetParam();
    Inbox inbox(Limits(kBound), "flood", nullptr);
    CImpulseSender impulse;
    for (int part = 0; part < 100'000; ++part) {
        const Inbox::Outcome outcome = inbox.OnBody(Body(PACKET_KIND_PART, part, 500, c.partBytes), impulse);
        ASSERT_LE(inbox.PendingPartBytes(), kBound) << c.name << ", part " << part;
        if (outcome == Inbox::Outcome::Bad) {
            EXPECT_EQ(part, c.badAtPart) << c.name;
            EXPECT_EQ(inbox.Size(), 0u);
            return;
        }
        ASSERT_EQ(outcome, Inbox::Outcome::Nothing) << c.name << ", part " << part;
    }
    FAIL() << c.name << ": a message that never ends was held without limit";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, EndlessParts,
    ::testing::Values(FloodCase{"small parts", 1000, 4},          // 4000 held, the fifth passes 4096
                      FloodCase{"one-byte parts", 1, 4096},       // exactly the bound is still allowed
                      FloodCase{"parts the size of the bound", 4096, 1},
                      FloodCase{"full parts", std::size_t(PACKET_PART_SIZE), 0}),
    [](const ::testing::TestParamInfo<FloodCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(Inbox, WholeMessagesAboveTheBoundDropThePeerToo)
{
    // A server whose requests are a few bytes sets a bound below one packet's payload.
    Inbox inbox(Limits(100), "whole", nullptr);
    CImpulseSender impulse;
    EXPECT_EQ(inbox.OnBody(Body(PACKET_KIND_WHOLE, -1, 500, 100), impulse), Inbox::Outcome::Queued);
    EXPECT_EQ(inbox.OnBody(Body(PACKET_KIND_WHOLE, -1, 500, 101), impulse), Inbox::Outcome::Bad);
    EXPECT_EQ(inbox.OnBody(Body(PACKET_KIND_PART, -1, 500, 101), impulse), Inbox::Outcome::Bad);
    EXPECT_EQ(inbox.Size(), 1u);
}

TEST(Inbox, RaisingTheQueueLimitResumesAPausedConnection)
{
    Inbox inbox(Limits(1 << 20, 2), "paused", nullptr);
    int resumed = 0;
    inbox.SetRoomFunction([&resumed] { ++resumed; });
    CImpulseSender impulse;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(inbox.OnBody(Body(PACKET_KIND_WHOLE, -1, 500, 10), impulse), Inbox::Outcome::Queued);
    ASSERT_TRUE(inbox.PauseIfFull());
    inbox.SetQueueLimit(3, 1 << 20);  // room for one more, but not yet half empty: stays paused
    EXPECT_EQ(resumed, 0);
    inbox.SetQueueLimit(100, 1 << 20);
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(inbox.PauseIfFull());
    inbox.SetQueueLimit(0, 0);  // taken as 1: a full queue, never a queue that can take nothing
    EXPECT_TRUE(inbox.PauseIfFull());
    sMessage message;
    EXPECT_TRUE(inbox.Take(message));
    EXPECT_TRUE(inbox.Take(message));
    EXPECT_EQ(resumed, 2);
}
