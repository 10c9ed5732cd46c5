/*
 * Checks the helpers that trim folder paths and those that turn a channel entry such as
 * "2-Vx400-V3-A3" into a card index and channel sequence, or build that text. The ChannelEntries
 * fixture fills the channel tables of two cards before a lookup runs, and the expected sequences
 * come from that list.
 */
#include "Knobwerk/helpers/PageHelpers.h"

#include "Corestead/card/CNVCard.h"

#include "support/KnobwerkTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct FolderCase {
    const char* in;
    const char* out;
};

class NormalizeFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(NormalizeFolder, DropsTrailingSlashesKeepsTheRoot)
{
    EXPECT_EQ(NormalizeFolderPath(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out)) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Paths, NormalizeFolder,
                         ::testing::Values(FolderCase{"/srv/clips//", "/srv/clips"}, FolderCase{"/srv/clips", "/srv/clips"},
                                           FolderCase{"/", "/"}, FolderCase{"//", "/"}, FolderCase{"a//", "a"},
                                           FolderCase{"abc", "abc"}, FolderCase{"Playout/Media/", "Playout/Media"},
                                           FolderCase{"", ""}, FolderCase{"/媒体/", "/媒体"}));

// Two cards: the second (index 1) with three video and three audio outputs, audio only up to
// similar number 1 on the first card.
class ChannelEntries : public ::testing::Test {
protected:
    ChannelEntries()
    {
        using knobwerk_test::CardSpec;
        // A channel row reads: sequence, zero-based number among similar channels, 0 for video or
        // 1 for audio, and 0 for input or 1 for output.
        library->SetCardList(knobwerk_test::MakeCardList({
            CardSpec{0x6000, 0x6000, 0, {{3, 0, 0, 1}, {5, 1, 0, 1}, {2, 0, 1, 1}, {0, 0, 0, 0}}},
            CardSpec{0x6000, 0x6000, 1, {{10, 0, 0, 1}, {11, 1, 0, 1}, {12, 2, 0, 1}, {20, 0, 1, 1}, {21, 1, 1, 1}, {22, 2, 1, 1}}},
        }));
        // Reads the cards first and then builds the tables for both directions and both types.
        card.GetTotalCardInfo();
        for (int direction : {0, 1})
            for (int type : {0, 1})
                card.GetAllCh(direction, type);
    }

    std::shared_ptr<playout::fakes::RecordingCardLibrary> library = std::make_shared<playout::fakes::RecordingCardLibrary>();
    CNVCard card{library};
};

TEST_F(ChannelEntries, ModelNamesHoldingVAndADoNotMislead)
{
    int cardIndex = 99, sequence = 99;
    // "VxA" in the model name: the numbers are read after the last "V" and the last "A".
    ParseChannelEntry(&card, 2, &cardIndex, &sequence, "2-VxA300-V3-A3");
    // Entry numbers count from one: "2-" gives card index 1, and "V3" gives similar number 2,
    // which is sequence 12. Kind 3 reads "A3" instead and finds 22.
    EXPECT_EQ(cardIndex, 1);
    EXPECT_EQ(sequence, 12);
    ParseChannelEntry(&card, 3, &cardIndex, &sequence, "2-VxA300-V3-A3");
    EXPECT_EQ(sequence, 22);
}

TEST_F(ChannelEntries, MissingEntriesAndOtherKindsGiveMinusOne)
{
    int cardIndex = 99, sequence = 99;
    ParseChannelEntry(&card, 3, &cardIndex, &sequence, "1-Vx400-V2-A2");
    EXPECT_EQ(cardIndex, 0);
    EXPECT_EQ(sequence, -1) << "the first card has no second audio output";
    ParseChannelEntry(&card, 2, &cardIndex, &sequence, "1-Vx400-V2-A2");
    EXPECT_EQ(sequence, 5);
    ParseChannelEntry(&card, 7, &cardIndex, &sequence, "1-Vx400-V2-A2");
    EXPECT_EQ(sequence, -1);
    // Without a dash there is no card number, so both outputs become -1 instead of keeping their
    // old values.
    ParseChannelEntry(&card, 2, &cardIndex, &sequence, "noDash");
    EXPECT_EQ(cardIndex, -1);
    EXPECT_EQ(sequence, -1);

    cardIndex = 42;
    sequence = 43;
    ParseChannelEntry(&card, 2, &cardIndex, &sequence, "");
    EXPECT_EQ(cardIndex, 42) << "an empty entry leaves both outputs";
    EXPECT_EQ(sequence, 43);
    EXPECT_EQ(playout::FindChannelSequence(nullptr, 2, 0, 0), -1);
    // Sequence 0 is a valid result, here the video input of the first card, which is why a failed
    // lookup answers -1.
    EXPECT_EQ(playout::FindChannelSequence(&card, 0, 0, 0), 0);
    EXPECT_EQ(playout::FindChannelSequence(&card, 4, 0, 0), -1);
}

TEST_F(ChannelEntries, EntryTextReadsTheFixedNameSafely)
{
    tagCardChannelInfo entry{};
    // Copying at most 49 characters leaves the last of the 50 elements as the terminator, since
    // the entry was zeroed.
    std::wcsncpy(entry.name, L"2-Vx400", 49);
    entry.similarChannel = 2;
    EXPECT_EQ(playout::ChannelEntryText(entry), "2-Vx400-V3-A3");
    // A name filling the whole array without a terminator is cut at its end, not read past it.
    for (wchar_t& c : entry.name)
        c = L'x';
    EXPECT_EQ(playout::ChannelEntryText(entry), QString(50, u'x') + "-V3-A3");
}

}  // namespace
