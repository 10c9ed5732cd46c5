// Joining split messages: a message that lost parts must never come out as if it were whole.
#include "receive/PartAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace wirelode;
using Result = PartAssembler::Result;

namespace {

struct Step {
    int index;
    std::string payload;
    Result expected;
    std::string message;  // the joined message when expected is Complete
};

struct SequenceCase {
    const char* name;
    std::size_t maxBytes;
    std::vector<Step> steps;
};

class PartSequences : public ::testing::TestWithParam<SequenceCase> {};

}  // namespace

TEST_P(PartSequences, JoinOnlyCompleteMessages)
{
    const SequenceCase& c = GetParam();
    PartAssembler assembler(c.maxBytes);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        const Result got = assembler.Add(step.index, 500, std::span<const char>(step.payload.data(), step.payload.size()));
        ASSERT_EQ(int(got), int(step.expected)) << c.name << ", step " << i;
        if (got == Result::Complete) {
            EXPECT_EQ(assembler.MessageType(), 500);
            const std::vector<char> message = assembler.TakeMessage();
            EXPECT_EQ(std::string(message.begin(), message.end()), step.message) << c.name << ", step " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartSequences,
    ::testing::Values(
        SequenceCase{"in order", 1 << 20,
                     {{0, "ab", Result::Pending, ""}, {1, "cd", Result::Pending, ""}, {-1, "e", Result::Complete, "abcde"}}},
        SequenceCase{"one part only", 1 << 20, {{-1, "solo", Result::Complete, "solo"}}},
        // Part 1 lost: the rest of that message, its last part included, is discarded; the next
        // message is joined normally.
        SequenceCase{"gap discards up to the last part", 1 << 20,
                     {{0, "ab", Result::Pending, ""},
                      {2, "ef", Result::Refused, ""},
                      {3, "gh", Result::Refused, ""},
                      {-1, "ij", Result::Refused, ""},
                      {-1, "next", Result::Complete, "next"}}},
        SequenceCase{"repeated part is refused", 1 << 20,
                     {{0, "ab", Result::Pending, ""},
                      {1, "cd", Result::Pending, ""},
                      {1, "cd", Result::Refused, ""},
                      {-1, "e", Result::Refused, ""}}},
        SequenceCase{"index 0 starts afresh", 1 << 20,
                     {{0, "old", Result::Pending, ""},
                      {1, "old", Result::Pending, ""},
                      {0, "new", Result::Pending, ""},
                      {-1, "!", Result::Complete, "new!"}}},
        SequenceCase{"index 0 ends discarding", 1 << 20,
                     {{0, "ab", Result::Pending, ""},
                      {5, "zz", Result::Refused, ""},
                      {0, "cd", Result::Pending, ""},
                      {-1, "ef", Result::Complete, "cdef"}}},
        SequenceCase{"first part missing", 1 << 20,
                     {{1, "cd", Result::Refused, ""}, {-1, "e", Result::Refused, ""}, {-1, "f", Result::Complete, "f"}}},
        SequenceCase{"negative index other than -1", 1 << 20, {{0, "ab", Result::Pending, ""}, {-7, "x", Result::Refused, ""}}},
        SequenceCase{"size bound", 10,
                     {{0, "12345", Result::Pending, ""},
                      {1, "678901", Result::TooLarge, ""},
                      {-1, "x", Result::Refused, ""},
                      {-1, "1234567890", Result::Complete, "1234567890"}}},
        SequenceCase{"size bound on a single part", 3, {{-1, "1234", Result::TooLarge, ""}, {-1, "123", Result::Complete, "123"}}}));

// The connection reads parts straight into the joining buffer it borrows (Lend), gives it back and
// then names where each part lies (AddInPlace).
TEST(PartsInPlace, JoinWhereTheyLieAndRefuseWhatDoesNotContinueTheMessage)
{
    PartAssembler assembler(1 << 20);
    std::size_t joined = 0;
    EXPECT_TRUE(assembler.Lend(16, joined).empty()) << "nothing is being joined yet";

    ASSERT_EQ(assembler.Add(0, 500, std::span<const char>("ab", 2)), Result::Pending);
    std::vector<char> buffer = assembler.Lend(16, joined);
    ASSERT_EQ(joined, 2u);
    ASSERT_GE(buffer.size(), 18u);
    EXPECT_TRUE(assembler.Lend(16, joined).empty()) << "lent once at a time";
    std::memcpy(buffer.data() + 2, "cdef", 4);
    assembler.GiveBack(std::move(buffer));
    EXPECT_EQ(assembler.AddInPlace(1, 500, 2, 2), Result::Pending);
    EXPECT_EQ(assembler.AddInPlace(-1, 500, 4, 2), Result::Complete);
    EXPECT_EQ(assembler.MessageType(), 500);
    const std::vector<char> message = assembler.TakeMessage();
    EXPECT_EQ(std::string(message.begin(), message.end()), "abcdef");

    // Not where the message continues: refused, and the rest of that message with it.
    ASSERT_EQ(assembler.Add(0, 501, std::span<const char>("xy", 2)), Result::Pending);
    buffer = assembler.Lend(16, joined);
    assembler.GiveBack(std::move(buffer));
    EXPECT_EQ(assembler.AddInPlace(1, 501, 5, 2), Result::Refused);
    EXPECT_EQ(assembler.AddInPlace(-1, 501, 2, 2), Result::Refused);
    EXPECT_FALSE(assembler.Discarding());

    // Dropped while lent (the receive queue was cleared): the parts read meanwhile are refused.
    ASSERT_EQ(assembler.Add(0, 502, std::span<const char>("12", 2)), Result::Pending);
    buffer = assembler.Lend(16, joined);
    assembler.Reset();
    assembler.GiveBack(std::move(buffer));
    EXPECT_EQ(assembler.AddInPlace(1, 502, 2, 2), Result::Refused);
    EXPECT_EQ(assembler.AddInPlace(-1, 502, 4, 2), Result::Refused);
    EXPECT_EQ(assembler.Add(-1, 503, std::span<const char>("ok", 2)), Result::Complete) << "the next message is joined";

    // The size bound holds for parts in place too.
    PartAssembler small(6);
    ASSERT_EQ(small.Add(0, 504, std::span<const char>("1234", 4)), Result::Pending);
    buffer = small.Lend(16, joined);
    EXPECT_EQ(buffer.size(), 6u) << "room stops at the bound";
    small.GiveBack(std::move(buffer));
    EXPECT_EQ(small.AddInPlace(1, 504, 4, 4), Result::TooLarge);
}

// A buffer lent for a message like the last one is not grown past that message's size: growing it
// would clear memory (or move the whole message) on every message of a steady stream.
TEST(PartsInPlace, LendsRoomUpToTheLastMessagesSizeThenMore)
{
    PartAssembler assembler(1 << 20);
    std::size_t joined = 0;
    ASSERT_EQ(assembler.Add(0, 600, std::span<const char>("abcd", 4)), Result::Pending);
    ASSERT_EQ(assembler.Add(-1, 600, std::span<const char>("efgh", 4)), Result::Complete);
    ASSERT_EQ(assembler.TakeMessage().size(), 8u);

    ASSERT_EQ(assembler.Add(0, 601, std::span<const char>("12", 2)), Result::Pending);
    std::vector<char> buffer = assembler.Lend(100, joined);
    ASSERT_EQ(joined, 2u);
    EXPECT_EQ(buffer.size(), 8u) << "room up to the last message's size";
    std::memcpy(buffer.data() + 2, "345678", 6);
    assembler.GiveBack(std::move(buffer));
    ASSERT_EQ(assembler.AddInPlace(1, 601, 2, 6), Result::Pending);
    // Longer than the last message: the full room from here on.
    buffer = assembler.Lend(100, joined);
    ASSERT_EQ(joined, 8u);
    EXPECT_GE(buffer.size(), 108u);
    std::memcpy(buffer.data() + 8, "9", 1);
    assembler.GiveBack(std::move(buffer));
    ASSERT_EQ(assembler.AddInPlace(-1, 601, 8, 1), Result::Complete);
    const std::vector<char> message = assembler.TakeMessage();
    EXPECT_EQ(std::string(message.begin(), message.end()), "123456789");
}
