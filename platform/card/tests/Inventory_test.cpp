/*
 * Checks how a card inventory comes about: from the built-in default, from INI text and from a
 * file on disk. ParseInventory and ReadInventoryFile return a variant that holds either the
 * Inventory or an error text, so the tests assert which one is there before they read it. The
 * refusals are a table, each row pairing a text with a fragment its error must contain. The last
 * test compares the shipped data file with DefaultInventory, so the two have to be changed
 * together.
 */
#include "config/Inventory.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

using namespace vexmira;

namespace {

TEST(Inventory, DefaultIsOneVx400WithNineChannels)
{
    const Inventory inv = DefaultInventory();
    ASSERT_EQ(inv.cards.size(), 1u);
    const auto& card = inv.cards[0];
    EXPECT_EQ(card.type, 0x6000u);
    EXPECT_EQ(card.channels.size(), kMaxChannelsPerCard);
    // The playout configuration's defaults name video channel 3 and audio channel 2 as the output, and
    // video 1 with audio 0 as the first capture channel.
    const auto* out = card.FindChannel(ChannelKind::Video, 3);
    // ASSERT rather than EXPECT: a channel that is not found comes back as null, and the next line
    // dereferences it.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->direction, Direction::Output);
    ASSERT_NE(card.FindChannel(ChannelKind::Audio, 2), nullptr);
    EXPECT_EQ(card.FindChannel(ChannelKind::Audio, 2)->direction, Direction::Output);
    int videoInputs = 0;
    // Each input found adds 1, so the sum is 4 only if the numbers 0 to 3 all name a video input.
    for (std::uint32_t i = 0; i < 4; ++i)
        videoInputs += card.FindVideoInput(i) != nullptr;
    EXPECT_EQ(videoInputs, 4);
    // The argument is not the sequence number: input 3 has sequence 4, because video sequence 3 is
    // the output checked above.
    EXPECT_EQ(card.FindVideoInput(1)->sequence, 1u);
    EXPECT_EQ(card.FindVideoInput(3)->sequence, 4u);
}

TEST(Inventory, ParsesCardsChannelsAndComments)
{
    // The text mixes what the parser has to accept: CRLF and LF line ends, decimal and hex
    // numbers, a comment after a value, spaces around the equals sign, and section, key and kind
    // names in either case. Card2 stands before card1 so that the order of the result can be told
    // from the order in the text.
    const auto result = ParseInventory(
        "; two cards\r\n"
        "[Card2]\n"
        "Type=16\n"
        "SubType=0x5000   ; a virtual Vx300\n"
        "Channel1=out video 3 0 1\n"
        "Channel2=out audio 2 0\n"
        "[card1]\n"
        "type = 0x6600\n"
        "VideoMode=0\n"
        "Channel1 = in VIDEO 0 0\n"
        "Channel9=out video 5 0 35\n");
    // The streamed std::get runs only when the assertion fails, and then the variant holds the
    // error text, so it does not throw.
    ASSERT_TRUE(std::holds_alternative<Inventory>(result)) << std::get<std::string>(result);
    const auto& inv = std::get<Inventory>(result);
    ASSERT_EQ(inv.cards.size(), 2u);
    // Cards in section order by number; the sequence number defaults to the list index.
    EXPECT_EQ(inv.cards[0].type, 0x6600u);
    EXPECT_EQ(inv.cards[0].sequence, 0u);
    EXPECT_EQ(inv.cards[0].channels[0].videoMode, 0u);   // the card's VideoMode
    // Channel9 is the second entry: the unused numbers between Channel1 and Channel9 leave no
    // empty places in the list.
    EXPECT_EQ(inv.cards[0].channels[1].videoMode, 35u);  // its own
    EXPECT_EQ(inv.cards[1].type, 16u);
    EXPECT_EQ(inv.cards[1].subType, 0x5000u);
    EXPECT_EQ(inv.cards[1].sequence, 1u);
    // This section has no VideoMode; the 1 is the last field of its Channel1 line.
    EXPECT_EQ(inv.cards[1].channels[0].videoMode, 1u);
    EXPECT_EQ(inv.cards[1].channels[1].kind, ChannelKind::Audio);
}

// A text without any section is a valid inventory with an empty card list, not an error.
TEST(Inventory, EmptyFileMeansNoCard)
{
    const auto result = ParseInventory("; no card installed\n");
    ASSERT_TRUE(std::holds_alternative<Inventory>(result));
    EXPECT_TRUE(std::get<Inventory>(result).cards.empty());
}

struct BadInventory {
    const char* text;
    const char* message;  // part of the expected error
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const BadInventory& c, std::ostream* os) { *os << c.message; }

class InventoryRefused : public ::testing::TestWithParam<BadInventory> {};

TEST_P(InventoryRefused, NamesTheFault)
{
    const auto result = ParseInventory(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    // Only the fragment has to occur, so the rest of a message can be reworded without touching
    // the table.
    EXPECT_NE(std::get<std::string>(result).find(GetParam().message), std::string::npos) << std::get<std::string>(result);
}

// Rows with a line number also pin the count, which starts at 1: the repeated [Card1] is the third
// line of its text. The two clash rows differ in what repeats. Sequence 0 is refused for an input
// and an output alike, while the similar-channel row has sequences 0 and 1 but gives two inputs
// the same number 0.
INSTANTIATE_TEST_SUITE_P(
    Faults, InventoryRefused,
    ::testing::Values(BadInventory{"Type=1\n", "line 1: a value outside"},
                      BadInventory{"[Card1]\nChannel1=in video 0 0\n", "no Type"},
                      BadInventory{"[Card0]\nType=1\n", "line 1: sections are"},
                      BadInventory{"[Card17]\nType=1\n", "sections are"},
                      BadInventory{"[Card1]\nType=1\n[Card1]\nType=2\n", "line 3: card section given twice"},
                      BadInventory{"[Card1]\nType=0x\n", "not a number"},
                      BadInventory{"[Card1]\nType=-1\n", "not a number"},
                      BadInventory{"[Card1]\nType=1\nColour=2\n", "unknown key"},
                      BadInventory{"[Card1]\nType=1\nVideoMode=7\n", "unknown video mode"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 0\n", "line 3: a channel is"},
                      BadInventory{"[Card1]\nType=1\nChannel1=sideways video 0 0\n", "direction"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in smell 0 0\n", "kind"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 256 0\n", "0 to 255"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in audio 0 0 30\n", "no video mode"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 0 0 99\n", "unknown video mode"},
                      BadInventory{"[Card1]\nType=1\nChannel10=in video 0 0\n", "Channel1 to Channel9"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 0 0\nChannel1=in video 1 1\n", "given twice"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 0 0\nChannel2=out video 0 0\n",
                                   "line 4: sequence number used twice"},
                      BadInventory{"[Card1]\nType=1\nChannel1=in video 0 0\nChannel2=in video 1 0\n",
                                   "similar-channel number used twice"},
                      BadInventory{"[Card1\nType=1\n", "ends with"},
                      BadInventory{"[Card1]\nType\n", "key=value"}));

TEST(Inventory, OversizedFileIsRefusedUnread)
{
    airvane_test::TempDir dir;
    // One byte over the limit, and all semicolons: within the limit this would be a single comment
    // line and parse as no card, so the error can only come from the size.
    airvane_test::WriteFileBytes(dir / "Vexmira.ini", std::string(kMaxInventoryBytes + 1, ';'));
    const auto result = ReadInventoryFile(dir / "Vexmira.ini");
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_NE(std::get<std::string>(result).find("64 KiB"), std::string::npos);
}

TEST(Inventory, MissingFileIsAnError)
{
    airvane_test::TempDir dir;
    // Unlike a readable file with no sections, which means no card, a file that is not there is
    // reported as an error.
    EXPECT_TRUE(std::holds_alternative<std::string>(ReadInventoryFile(dir / "none.ini")));
}

}  // namespace

namespace {

// The file shipped in the run folder says what the built-in default says.
TEST(Inventory, ShippedFileMatchesTheDefault)
{
    const auto result = ReadInventoryFile(std::filesystem::path(AIRVANE_SOURCE_DIR) / "data" / "Vexmira.ini");
    ASSERT_TRUE(std::holds_alternative<Inventory>(result)) << std::get<std::string>(result);
    const auto& shipped = std::get<Inventory>(result);
    const auto builtIn = DefaultInventory();
    // Both lists must have the same length before index 0 is used;
    // DefaultIsOneVx400WithNineChannels checks that the default has exactly one card.
    ASSERT_EQ(shipped.cards.size(), builtIn.cards.size());
    const auto& a = shipped.cards[0];
    const auto& b = builtIn.cards[0];
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.subType, b.subType);
    EXPECT_EQ(a.sequence, b.sequence);
    // Channels are compared by position, so the file must also list them in the default's order;
    // equal sizes keep the index valid for both lists.
    ASSERT_EQ(a.channels.size(), b.channels.size());
    for (std::size_t i = 0; i < a.channels.size(); ++i) {
        EXPECT_EQ(a.channels[i].direction, b.channels[i].direction) << i;
        EXPECT_EQ(a.channels[i].kind, b.channels[i].kind) << i;
        EXPECT_EQ(a.channels[i].sequence, b.channels[i].sequence) << i;
        EXPECT_EQ(a.channels[i].similar, b.channels[i].similar) << i;
        EXPECT_EQ(a.channels[i].videoMode, b.channels[i].videoMode) << i;
    }
}

}  // namespace
