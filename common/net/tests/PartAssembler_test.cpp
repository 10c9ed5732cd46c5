// Joining split messages: a message that lost parts must never come out as if it were whole.
#include "PartAssembler.h"

#include <gtest/gtest.h>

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
