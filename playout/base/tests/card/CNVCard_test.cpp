// Card wrapper: card enumeration, model names, source tables, channel tables and the operations on
// inputs and the card, against the recording card library.
#include "Corestead/card/CNVCard.h"

#include "CoresteadTest/RecordingCardLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>

using playout::fakes::CardCall;
using playout::fakes::CardListBuilder;
using playout::fakes::Num;
using playout::fakes::Ptr;
using playout::fakes::RecordingCardLibrary;

namespace {

// Differs from both 0 and -1, so a test can tell a code passed through from one mapped to -1.
constexpr int kLibraryError = 7;

// Any pointer: for the out-parameters the wrapper points at a local of its own.
const void* const kAnyPointer = reinterpret_cast<const void*>(0x1);

// Compares the function name, the argument count and then each argument. The size check is an
// ASSERT because the loop indexes the two argument lists together; a failure there ends this
// helper, not the test that called it.
void ExpectCall(const CardCall& actual, const CardCall& expected)
{
    ASSERT_EQ(actual.function, expected.function);
    ASSERT_EQ(actual.args.size(), expected.args.size()) << actual;
    for (std::size_t k = 0; k < expected.args.size(); ++k) {
        const auto* wanted = std::get_if<const void*>(&expected.args[k]);
        if (wanted && *wanted == kAnyPointer) {
            // The wrapper's local has an address the test cannot know, so the check stops at the
            // kind of argument.
            EXPECT_TRUE(std::holds_alternative<const void*>(actual.args[k])) << "argument " << k << " of " << actual;
            continue;
        }
        EXPECT_EQ(actual.args[k], expected.args[k]) << "argument " << k << " of " << actual << ", expected " << expected;
    }
}

// Wrapper and recording library wired together. library is declared before card because members
// are initialised in that order and card is constructed from it; the test uses library to script
// results and read the calls.
struct Fixture {
    std::shared_ptr<RecordingCardLibrary> library = std::make_shared<RecordingCardLibrary>();
    CNVCard card{library};

    // Loads `list` into the wrapper as the settings dialog does, then forgets the calls.
    void Load(const CardListBuilder& list)
    {
        // Needs a list that GetTotalCardInfo accepts, as it expects 0; tests of overfull or
        // failing lists set up the library directly. Clearing the calls last means a test sees
        // just its own.
        library->SetCardList(list.Get());
        EXPECT_EQ(card.GetTotalCardInfo(), 0);
        library->ClearCalls();
    }
};

// --- Model names ------------------------------------------------------------------------------------

struct ModelCase {
    std::uint32_t type;
    std::uint32_t subtype;
    const char* model;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages, where
// the type and subtype read best in hexadecimal.
void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << std::hex << "type 0x" << c.type << " subtype 0x" << c.subtype;
}

class CardModelName : public ::testing::TestWithParam<ModelCase> {};

TEST_P(CardModelName, NamesTheCardByTypeAndSubtype)
{
    const ModelCase& c = GetParam();
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);  // card 0 is something else, so the index is honoured
    list.AddCard(c.type, c.subtype, 3);
    f.Load(list);
    // The number is the sequence plus one: sequence 3 gives "4-", while the card's index 1 would
    // have given "2-".
    EXPECT_EQ(f.card.GetCardTypeName(1), QStringLiteral("4-") + QLatin1String(c.model));
}

// 0x5000, 0x5100 and 0x5500 are split further by subtype, with unlisted subtypes as UNKNOWN;
// 0x2000 and 0x6000 get their name even with an arbitrary subtype. Type 16 is named by the
// subtype, which then holds a card type: 0x6000 gives Vx400(V), whereas 0x5010, a subtype of a
// real card, gives UNKNOWN(V).
INSTANTIATE_TEST_SUITE_P(Models, CardModelName, ::testing::Values(
    ModelCase{0x2000, 0x1234, "Vx100"},
    ModelCase{0x5000, 0x5000, "Vx300"},
    ModelCase{0x5000, 0x5010, "Vx300A"},
    ModelCase{0x5000, 0x5020, "Vx310"},
    ModelCase{0x5000, 0x5024, "Vx310"},
    ModelCase{0x5000, 0x5030, "Vx310A"},
    ModelCase{0x5000, 0x5040, "Vx300D"},
    ModelCase{0x5000, 0x5001, "UNKNOWN"},
    ModelCase{0x5100, 0x5100, "Vx300S"},
    ModelCase{0x5100, 0x5110, "Vx310S"},
    ModelCase{0x5100, 0x5000, "UNKNOWN"},
    ModelCase{0x5500, 0x5500, "Vx350"},
    ModelCase{0x5500, 0x5510, "Vx350S"},
    ModelCase{0x5500, 0x5520, "UNKNOWN"},
    ModelCase{0x6000, 0x0042, "Vx400"},
    ModelCase{0x6200, 0, "Vexor Lumo M"},
    ModelCase{0x6300, 0, "Vexor Lumo R"},
    ModelCase{0x6400, 0, "Vexor Sola"},
    ModelCase{0x6500, 0, "Vexor Bina"},
    ModelCase{0x6600, 0, "Vexor Hexa"},
    ModelCase{16, 0x2000, "Vx100(V)"},
    ModelCase{16, 0x5000, "Vx300(V)"},
    ModelCase{16, 0x6000, "Vx400(V)"},
    ModelCase{16, 0x5010, "UNKNOWN(V)"},
    ModelCase{0x7000, 0, "UNKNOWN"},
    ModelCase{0, 0, "UNKNOWN"}));

TEST(CNVCardModels, FirstCardWithSequenceZeroIsNamedFromOne)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    f.Load(list);
    EXPECT_EQ(f.card.GetCardTypeName(0), QStringLiteral("1-Vx400"));
}

TEST(CNVCardModels, VirtualModelNameGoesBySubtypeWhateverTheType)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(16, 0x6000, 0);
    list.AddCard(0x5000, 0x5000, 1);  // not virtual: still named by its subtype
    list.AddCard(16, 0x5010, 2);
    f.Load(list);
    QString name = "untouched";
    EXPECT_EQ(f.card.GetVirtualCardTypeNo(0, name), 0);
    EXPECT_EQ(name, "Vx400(V)");
    EXPECT_EQ(f.card.GetVirtualCardTypeNo(1, name), 0);
    EXPECT_EQ(name, "Vx300(V)");
    EXPECT_EQ(f.card.GetVirtualCardTypeNo(2, name), 0);
    EXPECT_EQ(name, "UNKNOWN(V)");
    // Set back to the marker, since the previous call left "UNKNOWN(V)" there. Index 3 is the
    // first past the three cards and must not write.
    name = "untouched";
    EXPECT_EQ(f.card.GetVirtualCardTypeNo(3, name), -1);
    EXPECT_EQ(name, "untouched");
}

// --- Card list fields, counts and index checks -------------------------------------------------------

TEST(CNVCardEnumeration, ReadsCardAndChannelFieldsAtTheirOffsets)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x5000, 0x5024, 7);
    list.AddCard(16, 0x6000, 1);
    // The arguments are card index, sequence, similar number, type and direction, as the getters
    // below read them back. Type 0 is video and 1 audio, direction 0 is in and 1 out.
    list.AddChannel(1, 3, 0, 0, 1);
    // Takes other values than the first channel in every field, so a getter reading the wrong
    // offset or record stands out.
    list.AddChannel(1, 200, 2, 1, 0);
    f.Load(list);

    EXPECT_EQ(f.card.GetCardCnt(), 2u);
    EXPECT_EQ(f.card.IsHasCard(), 1);
    EXPECT_EQ(f.card.GetCardType(0), 0x5000);
    EXPECT_EQ(f.card.GetCardSubType(0), 0x5024);
    EXPECT_EQ(f.card.GetCardSequenceNum(0), 7);
    EXPECT_EQ(f.card.GetCardChannalnum(0), 0);
    EXPECT_EQ(f.card.IsQm520(0), 1);
    EXPECT_EQ(f.card.IsVx400(0), 0);
    EXPECT_EQ(f.card.IsVirtualCard(0), 0);
    EXPECT_EQ(f.card.IsVirtualCard(1), 1);
    EXPECT_EQ(f.card.IsQm520(1), 1);  // compares the subtype only
    EXPECT_EQ(f.card.GetCardChannalnum(1), 2);
    EXPECT_EQ(f.card.GetChannelSequenceNum(1, 0), 3);
    EXPECT_EQ(f.card.GetSimilarChannelNum(1, 0), 0);
    EXPECT_EQ(f.card.GetChannalType(1, 0), 0);
    EXPECT_EQ(f.card.GetChannalDirection(1, 0), 1);
    // Read as signed, 200 would come back as -56.
    EXPECT_EQ(f.card.GetChannelSequenceNum(1, 1), 200);  // one unsigned byte
    EXPECT_EQ(f.card.GetSimilarChannelNum(1, 1), 2);
    EXPECT_EQ(f.card.GetChannalType(1, 1), 1);
    EXPECT_EQ(f.card.GetChannalDirection(1, 1), 0);
}

TEST(CNVCardEnumeration, IndexesOutsideTheCardListAreRefused)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    list.AddChannel(0, 1, 0, 0, 0);
    f.Load(list);

    // One below the range, the first past the one card listed, the first past the six records
    // there is room for, and one far out. A bad index gives -1 from number getters, 0 from yes/no
    // questions, an empty name, a null video list and an untouched audio list.
    for (int bad : {-1, 1, 6, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(f.card.GetCardType(bad), -1);
        EXPECT_EQ(f.card.GetCardSubType(bad), -1);
        EXPECT_EQ(f.card.GetCardChannalnum(bad), -1);
        EXPECT_EQ(f.card.GetCardSequenceNum(bad), -1);
        EXPECT_EQ(f.card.IsVirtualCard(bad), 0);
        EXPECT_EQ(f.card.IsQm520(bad), 0);
        EXPECT_EQ(f.card.IsVx400(bad), 0);
        EXPECT_TRUE(f.card.GetCardTypeName(bad).isEmpty());
        EXPECT_EQ(f.card.ListVideoSrc(bad), nullptr);
        QStringList audio;
        f.card.ListAudioSrc(bad, "SDI", audio);
        EXPECT_TRUE(audio.isEmpty());
        EXPECT_EQ(f.card.GetChannelSequenceNum(bad, 0), -1);
    }
    // The card is valid here and the channel index is not: 1 is just past the one channel, 9 just
    // past the nine records a card has.
    for (int bad : {-1, 1, 9}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(f.card.GetChannelSequenceNum(0, bad), -1);
        EXPECT_EQ(f.card.GetSimilarChannelNum(0, bad), -1);
        EXPECT_EQ(f.card.GetChannalType(0, bad), -1);
        EXPECT_EQ(f.card.GetChannalDirection(0, bad), -1);
    }
    EXPECT_EQ(f.card.GetChannelSequenceNum(0, 0), 1);
}

TEST(CNVCardEnumeration, MoreCardsThanTheListHoldsFailsAndReadsOnlyTheRecordsThere)
{
    Fixture f;
    CardListBuilder list;
    for (std::uint32_t k = 0; k < 7; ++k)
        list.AddCard(0x6000, 0, k);
    // Load is not used, because it expects 0 and this list makes GetTotalCardInfo answer 7.
    f.library->SetCardList(list.Get());
    EXPECT_EQ(f.card.GetTotalCardInfo(), 7);
    EXPECT_EQ(f.card.GetCardCnt(), 7u);
    // Index 5 is the last of the six records and still readable, although the count says 7. Code
    // that loops up to GetCardCnt has to be ready for the -1 that follows.
    EXPECT_EQ(f.card.GetCardSequenceNum(5), 5);
    EXPECT_EQ(f.card.GetCardSequenceNum(6), -1);  // the record has room for six
}

TEST(CNVCardEnumeration, ChannelCountAboveTheRecordsRoomIsCut)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    for (int k = 0; k < 12; ++k)
        list.AddChannel(0, static_cast<std::uint8_t>(k), 0, 0, 0);
    f.Load(list);
    // Two limits differ here: the count is handed on as 12, while reads stop after nine records,
    // at index 8. GetAllChannel applies the lower one and yields 9 entries, not 12.
    EXPECT_EQ(f.card.GetCardChannalnum(0), 12);  // as the library says
    EXPECT_EQ(f.card.GetChannelSequenceNum(0, 8), 8);
    EXPECT_EQ(f.card.GetChannelSequenceNum(0, 9), -1);
    tagCardChannelGrpInfo table{};
    EXPECT_EQ(f.card.GetAllChannel(0, 0, &table), 0);
    EXPECT_EQ(table.count, 9);
}

TEST(CNVCardEnumeration, LibraryErrorIsReturnedAndTheCountStaysAsWritten)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    list.AddCard(0x6000, 0, 1);
    f.library->SetCardList(list.Get());
    // The recording library still fills in the list when told to fail. The wrapper keeps what was
    // written, so the count is 2 next to an error result.
    f.library->SetResult("SYS_GetCardProperty", kLibraryError);
    EXPECT_EQ(f.card.GetTotalCardInfo(), kLibraryError);
    EXPECT_EQ(f.card.GetCardCnt(), 2u);
}

TEST(CNVCardEnumeration, NoCardCountsAsAllOnes)
{
    Fixture f;
    EXPECT_EQ(f.card.GetTotalCardInfo(), 0);
    // Zero cards show up as 0xFFFFFFFF, that is -1 in an unsigned, while the read itself reports
    // success. A caller using the count as a number must test for this value first. The index
    // check is not misled by it: card 0 is refused.
    EXPECT_EQ(f.card.GetCardCnt(), 0xFFFFFFFFu);
    EXPECT_EQ(f.card.GetCardType(0), -1);
}

TEST(CNVCardEnumeration, ConstructionDoesNotTouchTheCard)
{
    Fixture f;
    // The list, handle and flags are filled later, by explicit calls, so a wrapper can be built
    // before the card is used.
    EXPECT_TRUE(f.library->Calls().empty());
    EXPECT_EQ(f.card.GetProgramChannelHandle(), nullptr);
    EXPECT_EQ(f.card.IsPlaybackEnabled(), 0);
    EXPECT_EQ(f.card.IsMediaStopped(), 0);
}

TEST(CNVCardEnumeration, GetCardPropertyFillsTheCallersRecordAndPassesTheResult)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x2000, 0, 0);
    f.library->SetCardList(list.Get());
    f.library->SetResult("SYS_GetCardProperty", kLibraryError);
    VXTOTEL_PROPERTY out{};
    EXPECT_EQ(f.card.GetCardProperty(out), kLibraryError);
    EXPECT_EQ(std::memcmp(&out, &list.Get(), sizeof(out)), 0);
    ASSERT_EQ(f.library->Calls().size(), 1u);
    EXPECT_EQ(f.library->Calls()[0], (CardCall{"SYS_GetCardProperty", {Ptr(&out)}}));
    EXPECT_EQ(f.card.GetCardCnt(), 0xFFFFFFFFu) << "the wrapper's own list is not changed";
}

// --- Probing for an idle virtual card ----------------------------------------------------------------

TEST(CNVCardIdleVirtualCard, ClosesTheChannelItOpensToProbe)
{
    Fixture f;
    CardListBuilder list;
    // Card 0 has no channels while card 1 has both outputs; the two program infos below therefore
    // differ in the audio channel.
    list.AddCard(16, 0x6000, 0);
    list.AddCard(16, 0x6000, 1);
    list.AddChannel(1, 3, 0, 0, 1);  // video output 3
    list.AddChannel(1, 0, 0, 1, 0);  // audio input 0
    list.AddChannel(1, 2, 0, 1, 1);  // audio output 2
    f.library->SetCardList(list.Get());
    f.library->SetOutValue(1);  // the video mode read
    void* const probe = reinterpret_cast<void*>(0xBEEF);
    f.library->SetOpenHandle(probe);
    // Results are used up one per call: 5 for card 0, then 0 for card 1, so the probe goes through
    // one refusal before it succeeds.
    f.library->QueueResults("PLAY_OpenProgramChannel", {5, 0});  // card 0 busy, card 1 free

    EXPECT_EQ(f.card.GetFirstIdleVirtualCard(), 1);

    const auto calls = f.library->Calls();
    // One list read, then a mode read and an open for each of the two cards, then the close: 1 + 2
    // * 2 + 1 = 6.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].function, "SYS_GetCardProperty");
    ExpectCall(calls[1], {"SYS_GetVideoMode", {Ptr(kAnyPointer), Num(0), Num(3)}});
    EXPECT_EQ(calls[2].function, "PLAY_OpenProgramChannel");
    ExpectCall(calls[3], {"SYS_GetVideoMode", {Ptr(kAnyPointer), Num(1), Num(3)}});
    ASSERT_EQ(calls[4].function, "PLAY_OpenProgramChannel");
    EXPECT_EQ(calls[2].args[0], playout::fakes::Bytes(playout::MakeProgramInfo(1, 0, 3, 3)))
        << "card 0 names no audio output: channel 3 for both";
    EXPECT_EQ(calls[4].args[0], playout::fakes::Bytes(playout::MakeProgramInfo(1, 1, 3, 2)))
        << "opened on card 1 in the mode read, with the card's audio output";
    // There is one close, with the handle of the open that succeeded; the refused open on card 0
    // gave nothing to close.
    EXPECT_EQ(calls[5], (CardCall{"PLAY_CloseProgramChannel", {Ptr(probe)}}));
    EXPECT_EQ(f.card.GetProgramChannelHandle(), nullptr) << "the probe channel is not kept";
    EXPECT_EQ(f.card.GetCardCnt(), 0xFFFFFFFFu) << "the wrapper's card list is not changed";
}

// name also becomes the suffix of the test name, where gtest accepts letters and digits but no
// spaces.
struct IdleCase {
    const char* name;
    std::vector<std::uint32_t> types;
    const char* failing;  // function made to fail, or null
    int expected;
};

void PrintTo(const IdleCase& c, std::ostream* out)
{
    *out << c.name;
}

class CNVCardIdleVirtualCardCases : public ::testing::TestWithParam<IdleCase> {};

TEST_P(CNVCardIdleVirtualCardCases, GivesTheFirstFreeVirtualCardOrMinusOne)
{
    const IdleCase& c = GetParam();
    Fixture f;
    CardListBuilder list;
    for (std::uint32_t type : c.types)
        list.AddCard(type, 0x6000, 0);
    f.library->SetCardList(list.Get());
    f.library->SetOpenHandle(reinterpret_cast<void*>(0x10));
    if (c.failing)
        f.library->SetResult(c.failing, kLibraryError);
    EXPECT_EQ(f.card.GetFirstIdleVirtualCard(), c.expected);
    // In the -1 cases no open succeeded, so a close would hit a channel that is not the probe's.
    if (c.expected < 0) {
        EXPECT_EQ(f.library->CallCount("PLAY_CloseProgramChannel"), 0u);
    }
}

// Errors and busy cards share the answer -1, so a caller cannot tell them apart. The scan ends at
// a card that is not virtual: {0x6000, 16} gives -1 and not 1, so a virtual card behind a real one
// is not reached.
INSTANTIATE_TEST_SUITE_P(Cases, CNVCardIdleVirtualCardCases, ::testing::Values(
    IdleCase{"FirstVirtual", {16, 16}, nullptr, 0},
    IdleCase{"StopsAtTheFirstRealCard", {0x6000, 16}, nullptr, -1},
    IdleCase{"NoCard", {}, nullptr, -1},
    IdleCase{"CardListUnreadable", {16}, "SYS_GetCardProperty", -1},
    IdleCase{"VideoModeUnreadable", {16}, "SYS_GetVideoMode", -1},
    IdleCase{"AllBusy", {16, 16}, "PLAY_OpenProgramChannel", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sources -------------------------------------------------------------------------------------------

TEST(CNVCardSources, SearchesTheSourceTables)
{
    // No card list is loaded: the searches work on fixed tables. The first argument picks the
    // table, 0 for video and 1 for audio, and the other kinds tried here find nothing.
    Fixture f;
    EXPECT_EQ(f.card.SearchSrcDef(1, L"ASI-2"), 18);
    EXPECT_EQ(f.card.SearchSrcDef(0, L"cvbs"), -1) << "names compare exactly";
    EXPECT_EQ(f.card.SearchSrcDef(0, L"CVBS"), 0);
    EXPECT_EQ(f.card.SearchSrcDef(0, L"CVBS2"), 16);
    EXPECT_EQ(f.card.SearchSrcDef(0, L"HDMI"), 32);
    EXPECT_EQ(f.card.SearchSrcDef(1, L"SDI"), 1);
    EXPECT_EQ(f.card.SearchSrcDef(0, L"RCA"), -1) << "an audio name is not a video source";
    EXPECT_EQ(f.card.SearchSrcDef(0, nullptr), -1);
    EXPECT_EQ(f.card.SearchSrcDef(2, L"SDI"), -1);

    // A std::wstring must not be built from a null pointer, so a miss is turned into a readable
    // marker first.
    auto name = [&](int kind, int code) -> std::wstring {
        const wchar_t* found = f.card.SearchDefSrc(kind, code);
        return found ? std::wstring(found) : std::wstring(L"<null>");
    };
    // Name to code and back is not an identity for audio: "ASI-2" gives 18, and 18 gives "SDI-2".
    // As a video code, 18 is "ASI-2".
    EXPECT_EQ(name(1, 18), L"SDI-2") << "the first of the two entries with code 18";
    EXPECT_EQ(name(0, 18), L"ASI-2");
    EXPECT_EQ(name(0, 4), L"SDI");
    EXPECT_EQ(name(1, 2), L"XLR");
    EXPECT_EQ(name(0, -1), L"<null>");
    EXPECT_EQ(name(0, 3), L"<null>");
    EXPECT_EQ(name(5, 0), L"<null>");
}

struct VideoListCase {
    std::uint32_t type;
    std::uint32_t subtype;
    // An empty list is a different answer from no list: the known type 0x6200 has no video
    // sources, the unknown 0x7000 gives a null pointer.
    std::optional<QStringList> sources;  // nullopt: no list
};

void PrintTo(const VideoListCase& c, std::ostream* out)
{
    *out << std::hex << "type 0x" << c.type << " subtype 0x" << c.subtype;
}

class CNVCardVideoSources : public ::testing::TestWithParam<VideoListCase> {};

TEST_P(CNVCardVideoSources, ListsTheSourcesTheModelAllows)
{
    const VideoListCase& c = GetParam();
    Fixture f;
    CardListBuilder list;
    list.AddCard(c.type, c.subtype, 0);
    f.Load(list);
    const QStringList* sources = f.card.ListVideoSrc(0);
    if (!c.sources) {
        EXPECT_EQ(sources, nullptr);
        return;
    }
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(*sources, *c.sources);
}

// For type 0x5000 the subtype counts by range: 0x500F lists the same as 0x5000, and 0x5024 and
// 0x503F bring the Y-, U- and V-CVBS entries. The model names are stricter, as 0x5001 is UNKNOWN
// there. Type 0x5100 wants exact subtypes, so 0x5101 has no list.
INSTANTIATE_TEST_SUITE_P(Models, CNVCardVideoSources, ::testing::Values(
    VideoListCase{0x2000, 0, QStringList{"CVBS", "YC", "CVBS2"}},
    VideoListCase{0x5000, 0x5000, QStringList{"CVBS", "YC", "YUV", "SDI"}},
    VideoListCase{0x5000, 0x500F, QStringList{"CVBS", "YC", "YUV", "SDI"}},
    VideoListCase{0x5000, 0x5010, QStringList{"CVBS", "YC", "YUV"}},
    VideoListCase{0x5000, 0x5024, QStringList{"CVBS", "YC", "YUV", "SDI", "Y-CVBS", "U-CVBS", "V-CVBS"}},
    VideoListCase{0x5000, 0x503F, QStringList{"CVBS", "YC", "YUV", "Y-CVBS", "U-CVBS", "V-CVBS"}},
    VideoListCase{0x5000, 0x5040, QStringList{"SDI"}},
    VideoListCase{0x5000, 0x5050, std::nullopt},
    VideoListCase{0x5100, 0x5100, QStringList{"CVBS", "YC", "YUV", "ASI"}},
    VideoListCase{0x5100, 0x5110, QStringList{"CVBS", "YC", "YUV", "ASI"}},
    VideoListCase{0x5100, 0x5101, std::nullopt},
    VideoListCase{0x5500, 0x5500, QStringList{"SDI"}},
    VideoListCase{0x5500, 0x5510, QStringList{"ASI", "ASI-2"}},
    VideoListCase{0x5500, 0x5000, std::nullopt},
    VideoListCase{0x6000, 0x1, QStringList{"CVBS", "YC", "YUV", "SDI"}},
    VideoListCase{0x6200, 0, QStringList{}},
    VideoListCase{0x6300, 0, QStringList{"HDMI", "SDI"}},
    VideoListCase{0x6400, 0, QStringList{"SDI"}},
    VideoListCase{0x6500, 0, QStringList{"SDI", "SDI-2"}},
    VideoListCase{0x6600, 0, QStringList{"CVBS", "YC", "YUV", "HDMI"}},
    VideoListCase{16, 0x6000, std::nullopt},
    VideoListCase{0x7000, 0, std::nullopt}));

struct AudioListCase {
    std::uint32_t type;
    std::uint32_t subtype;
    const char* videoSource;
    QStringList appended;
};

void PrintTo(const AudioListCase& c, std::ostream* out)
{
    *out << std::hex << "type 0x" << c.type << " subtype 0x" << c.subtype << " video " << c.videoSource;
}

class CNVCardAudioSources : public ::testing::TestWithParam<AudioListCase> {};

TEST_P(CNVCardAudioSources, AppendsTheAudioSourcesAllowedWithTheVideoSource)
{
    const AudioListCase& c = GetParam();
    Fixture f;
    CardListBuilder list;
    list.AddCard(c.type, c.subtype, 0);
    f.Load(list);
    // Pre-filled so that a call that replaced the list, or cleared it for an unknown combination,
    // would lose "kept".
    QStringList out{"kept"};
    f.card.ListAudioSrc(0, QString::fromLatin1(c.videoSource), out);
    EXPECT_EQ(out, QStringList{"kept"} + c.appended);
}

// In many rows the video source decides the audio: 0x5000/0x5000 offers SDI with "SDI" and the
// pair RCA, XLR otherwise, and lower-case "sdi" counts as otherwise. Subtype 0x5040 gives SDI even
// with CVBS, and 0x5510 repeats the ASI input picked. Empty rows mean that nothing is appended.
INSTANTIATE_TEST_SUITE_P(Models, CNVCardAudioSources, ::testing::Values(
    AudioListCase{0x2000, 0, "SDI", {"RCA", "XLR"}},
    AudioListCase{0x5000, 0x5000, "SDI", {"SDI"}},
    AudioListCase{0x5000, 0x5000, "sdi", {"RCA", "XLR"}},
    AudioListCase{0x5000, 0x5024, "SDI", {"SDI"}},
    AudioListCase{0x5000, 0x5024, "YUV", {"RCA", "XLR"}},
    AudioListCase{0x5000, 0x5010, "SDI", {"RCA", "XLR"}},
    AudioListCase{0x5000, 0x5035, "SDI", {"RCA", "XLR"}},
    AudioListCase{0x5000, 0x5040, "CVBS", {"SDI"}},
    AudioListCase{0x5000, 0x5050, "SDI", {}},
    AudioListCase{0x5100, 0x5100, "ASI", {"ASI"}},
    AudioListCase{0x5100, 0x5100, "CVBS", {"RCA", "XLR"}},
    AudioListCase{0x5100, 0x5110, "ASI", {"RCA", "XLR"}},
    AudioListCase{0x5500, 0x5500, "CVBS", {"SDI"}},
    AudioListCase{0x5500, 0x5510, "ASI", {"ASI"}},
    AudioListCase{0x5500, 0x5510, "ASI-2", {"ASI-2"}},
    AudioListCase{0x5500, 0x5510, "SDI", {}},
    AudioListCase{0x6000, 0, "YUV", {"RCA"}},
    AudioListCase{0x6000, 0, "SDI", {"SDI"}},
    AudioListCase{0x6200, 0, "HDMI", {"HDMI"}},
    AudioListCase{0x6300, 0, "SDI", {"SDI"}},
    AudioListCase{0x6300, 0, "CVBS", {}},
    AudioListCase{0x6400, 0, "SDI", {}},
    AudioListCase{16, 0x6000, "SDI", {}}));

// --- Channel tables ------------------------------------------------------------------------------------

TEST(CNVCardChannelTables, CollectsTheChannelsOfOneDirectionAndType)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    list.AddChannel(0, 10, 0, 0, 0);  // video in
    list.AddChannel(0, 11, 0, 0, 1);  // video out
    list.AddChannel(0, 12, 1, 0, 0);  // video in
    list.AddChannel(0, 13, 0, 1, 0);  // audio in
    list.AddCard(16, 0x5000, 4);
    list.AddChannel(1, 20, 0, 0, 0);  // video in
    f.Load(list);

    tagCardChannelGrpInfo table{};
    ASSERT_EQ(f.card.GetAllChannel(0, 0, &table), 0);
    // Entries follow the card list: 10 and 12 from the first card, then 20 from the second, with
    // the output 11 and the audio input 13 passed over.
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.channels[0].cardNumber, 0);
    EXPECT_EQ(std::wstring(table.channels[0].name), L"1-Vx400");
    EXPECT_EQ(table.channels[0].channelSequence, 10);
    EXPECT_EQ(table.channels[0].similarChannel, 0);
    EXPECT_EQ(table.channels[1].channelSequence, 12);
    EXPECT_EQ(table.channels[1].similarChannel, 1);
    // This is the card's sequence, 4, not its index, 1; the name is built from the same number
    // plus one.
    EXPECT_EQ(table.channels[2].cardNumber, 4);
    EXPECT_EQ(std::wstring(table.channels[2].name), L"5-Vx300(V)");
    EXPECT_EQ(table.channels[2].channelSequence, 20);
    EXPECT_EQ(table.channels[2].reserved, 0);

    // The same table is used again uncleared, so the drop from 3 entries to 1 shows that the count
    // is rewritten.
    ASSERT_EQ(f.card.GetAllChannel(1, 0, &table), 0);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.channels[0].channelSequence, 11);
    ASSERT_EQ(f.card.GetAllChannel(0, 1, &table), 0);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.channels[0].channelSequence, 13);
    ASSERT_EQ(f.card.GetAllChannel(1, 1, &table), 0);
    EXPECT_EQ(table.count, 0);
    EXPECT_TRUE(f.library->Calls().empty()) << "tables come from the list read before";
}

TEST(CNVCardChannelTables, KeepsAtMostTwentyChannels)
{
    Fixture f;
    CardListBuilder list;
    for (int c = 0; c < 3; ++c) {
        list.AddCard(0x6000, 0, static_cast<std::uint32_t>(c));
        // Nine is what one card record holds, so going past twenty takes three cards: 3 * 9 = 27.
        for (int k = 0; k < 9; ++k)
            list.AddChannel(c, static_cast<std::uint8_t>(c * 10 + k), static_cast<std::uint8_t>(k), 0, 0);
    }
    f.Load(list);
    tagCardChannelGrpInfo table{};
    ASSERT_EQ(f.card.GetAllChannel(0, 0, &table), 0);
    EXPECT_EQ(table.count, 20);
    // Cards 0 and 1 fill 18 places, which leaves two for card 2. Index 19 is its channel k = 1,
    // with sequence 2 * 10 + 1 = 21.
    EXPECT_EQ(table.channels[19].channelSequence, 21);
}

TEST(CNVCardChannelTables, NoCardGivesAnEmptyTable)
{
    Fixture f;
    tagCardChannelGrpInfo table{};
    table.count = 5;
    EXPECT_EQ(f.card.GetAllChannel(0, 0, &table), 0);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(f.card.GetAllChannel(0, 0, nullptr), -1);
}

TEST(CNVCardChannelTables, GetAllChReplacesTheTablesThatInitLstExHandsOut)
{
    Fixture f;
    CardListBuilder list;
    list.AddCard(0x6000, 0, 0);
    list.AddChannel(0, 1, 0, 0, 0);
    list.AddChannel(0, 2, 1, 0, 0);
    list.AddChannel(0, 3, 0, 0, 1);
    f.Load(list);

    // The wrapper owns these tables and the pointers stay valid while it refills them: the checks
    // further down read new contents through the same two pointers.
    const tagCardChannelGrpInfo* inputs = f.card.InitLstEx(4);
    const tagCardChannelGrpInfo* outputs = f.card.InitLstEx(5);
    ASSERT_NE(inputs, nullptr);
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(f.card.InitLstEx(0), nullptr);
    EXPECT_EQ(f.card.InitLstEx(6), nullptr);
    EXPECT_EQ(inputs->count, 0) << "empty until the settings dialog builds them";

    for (int direction : {0, 1})
        for (int type : {0, 1})
            f.card.GetAllCh(direction, type);
    EXPECT_EQ(inputs->count, 2);
    EXPECT_EQ(inputs->channels[1].channelSequence, 2);
    EXPECT_EQ(outputs->count, 1);
    EXPECT_EQ(outputs->channels[0].channelSequence, 3);

    // The card list changes; only GetAllCh of that direction and type changes a table.
    CardListBuilder fewer;
    fewer.AddCard(0x6000, 0, 0);
    fewer.AddChannel(0, 9, 0, 0, 0);
    // Loading a new list leaves the tables as they were, so they can lag behind the card list
    // until GetAllCh is called.
    f.Load(fewer);
    // Direction 2 and type -1 match no table, and the calls are ignored without touching the
    // others.
    f.card.GetAllCh(2, 0);
    f.card.GetAllCh(0, -1);
    EXPECT_EQ(inputs->count, 2);
    f.card.GetAllCh(0, 0);
    EXPECT_EQ(inputs->count, 1);
    EXPECT_EQ(inputs->channels[0].channelSequence, 9);
    // The new list has no output, yet the old entry stays, since (1, 0) was not rebuilt.
    EXPECT_EQ(outputs->count, 1);
}

// --- Inputs and the card, mapped -----------------------------------------------------------------------

struct MappedReadCase {
    const char* name;
    // Brings reads with different argument orders to one signature, so that a single test body
    // serves them.
    std::function<int(CNVCard&, unsigned*)> call;
    CardCall expected;  // kAnyPointer where the wrapper points at its own local
    // 1 means the caller's variable was left alone; GetVideoSource differs and writes all ones on
    // failure.
    unsigned valueOnError;
};

void PrintTo(const MappedReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class CNVCardMappedReads : public ::testing::TestWithParam<MappedReadCase> {};

TEST_P(CNVCardMappedReads, WriteTheValueOnlyOnSuccessAndHideTheCode)
{
    const MappedReadCase& c = GetParam();
    Fixture f;
    // The recording library writes 55 through the out-pointer even on failure. Since the rows
    // allow 1 or all ones after an error, a 55 there would mean that the wrapper handed over the
    // caller's own address.
    f.library->SetOutValue(55);
    unsigned value = 1;
    EXPECT_EQ(c.call(f.card, &value), 0);
    EXPECT_EQ(value, 55u);
    ASSERT_EQ(f.library->Calls().size(), 1u);
    ExpectCall(f.library->Calls()[0], c.expected);

    f.library->SetResult(c.expected.function, kLibraryError);
    value = 1;
    EXPECT_EQ(c.call(f.card, &value), -1);
    EXPECT_EQ(value, c.valueOnError) << "the library's scribble must not reach the caller";
    // Two questions about null: a failure still reports -1, and after the result is set back to 0
    // the call succeeds with the value dropped.
    EXPECT_EQ(c.call(f.card, nullptr), -1);
    f.library->SetResult(c.expected.function, 0);
    EXPECT_EQ(c.call(f.card, nullptr), 0) << "no place to write is not an error";
}

// 2 and 5 differ so that swapped arguments are caught. The out-pointer is second in the input
// reads and in GetVideoSource but first in GetVideoMode and GetSyncSource, in the wrapper and in
// the library alike.
INSTANTIATE_TEST_SUITE_P(Operations, CNVCardMappedReads, ::testing::Values(
    MappedReadCase{"GetVideoInputContrast", [](CNVCard& c, unsigned* v) { return c.GetVideoInputContrast(2, v, 5); },
                   {"SYS_GetVideoInputContrast", {Num(2), Ptr(kAnyPointer), Num(5)}}, 1},
    MappedReadCase{"GetVideoInputBrightness", [](CNVCard& c, unsigned* v) { return c.GetVideoInputBrightness(2, v, 5); },
                   {"SYS_GetVideoInputBrightness", {Num(2), Ptr(kAnyPointer), Num(5)}}, 1},
    MappedReadCase{"GetVideoInputSaturation", [](CNVCard& c, unsigned* v) { return c.GetVideoInputSaturation(2, v, 5); },
                   {"SYS_GetVideoInputSaturation", {Num(2), Ptr(kAnyPointer), Num(5)}}, 1},
    MappedReadCase{"GetVideoInputHue", [](CNVCard& c, unsigned* v) { return c.GetVideoInputHue(2, v, 5); },
                   {"SYS_GetVideoInputHue", {Num(2), Ptr(kAnyPointer), Num(5)}}, 1},
    MappedReadCase{"GetVideoMode", [](CNVCard& c, unsigned* v) { return c.GetVideoMode(v, 2, 5); },
                   {"SYS_GetVideoMode", {Ptr(kAnyPointer), Num(2), Num(5)}}, 1},
    MappedReadCase{"GetSyncSource", [](CNVCard& c, unsigned* v) { return c.GetSyncSource(v, 2); },
                   {"SYS_GetSyncSource", {Ptr(kAnyPointer), Num(2)}}, 1},
    MappedReadCase{"GetVideoSource", [](CNVCard& c, unsigned* v) { return c.GetVideoSource(2, v, 5); },
                   {"SYS_GetVideoSource", {Num(2), Ptr(kAnyPointer), Num(5)}}, 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

// call has its arguments bound in the lambda and expected repeats them in the library's order; the
// function names are the wrapper's with a SYS_ prefix.
struct CallCase {
    const char* name;
    std::function<int(CNVCard&)> call;
    CardCall expected;
    int resultOnError;  // what the wrapper returns when the library fails with kLibraryError
};

void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << c.name;
}

class CNVCardCardCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(CNVCardCardCalls, PassArgumentsInTheLibrarysOrder)
{
    const CallCase& c = GetParam();
    Fixture f;
    EXPECT_EQ(c.call(f.card), 0);
    ASSERT_EQ(f.library->Calls().size(), 1u);
    ExpectCall(f.library->Calls()[0], c.expected);
    // Set as the default, so it applies whichever function the row calls. The second call is
    // judged by its result alone.
    f.library->SetDefaultResult(kLibraryError);
    EXPECT_EQ(c.call(f.card), c.resultOnError);
}

// Out-variables whose addresses the pass-throughs hand to the library.
unsigned g_unsigned = 0;
// These are at namespace scope because the parameter lists are built before a test runs and the
// captureless lambdas must reach the same variables as the expected calls.
std::uint32_t g_version = 0;
std::int64_t g_stamp = 0;
void* g_event = nullptr;
char g_output[16];

// Commands that reduce a library error to -1, so the code 7 is lost to the caller. Different
// numbers per position catch a swap.
INSTANTIATE_TEST_SUITE_P(Mapped, CNVCardCardCalls, ::testing::Values(
    CallCase{"SetVideoInputContrast", [](CNVCard& c) { return c.SetVideoInputContrast(1, 2, 3); },
             {"SYS_SetVideoInputContrast", {Num(1), Num(2), Num(3)}}, -1},
    CallCase{"SetVideoInputBrightness", [](CNVCard& c) { return c.SetVideoInputBrightness(1, 2, 3); },
             {"SYS_SetVideoInputBrightness", {Num(1), Num(2), Num(3)}}, -1},
    CallCase{"SetVideoInputSaturation", [](CNVCard& c) { return c.SetVideoInputSaturation(1, 2, 3); },
             {"SYS_SetVideoInputSaturation", {Num(1), Num(2), Num(3)}}, -1},
    CallCase{"SetVideoInputHue", [](CNVCard& c) { return c.SetVideoInputHue(1, 2, 3); },
             {"SYS_SetVideoInputHue", {Num(1), Num(2), Num(3)}}, -1},
    CallCase{"RestoreDefault", [](CNVCard& c) { return c.RestoreDefault(4); },
             {"SYS_RestoreDefault", {Num(4)}}, -1},
    CallCase{"SetVideoMode", [](CNVCard& c) { return c.SetVideoMode(30, 1, 2); },
             {"SYS_SetVideoMode", {Num(30), Num(1), Num(2)}}, -1},
    CallCase{"SetSyncSource", [](CNVCard& c) { return c.SetSyncSource(6, 1); },
             {"SYS_SetSyncSource", {Num(6), Num(1)}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Same test body, but these hand on the library's own code. The reads among them pass the caller's
// variable itself, hence exact addresses instead of kAnyPointer; unlike the mapped reads they put
// no local in between to hold back a value after an error.
INSTANTIATE_TEST_SUITE_P(PassedThrough, CNVCardCardCalls, ::testing::Values(
    CallCase{"SetVideoSource", [](CNVCard& c) { return c.SetVideoSource(1, 4, 3); },
             {"SYS_SetVideoSource", {Num(1), Num(4), Num(3)}}, kLibraryError},
    CallCase{"SetAudioSource", [](CNVCard& c) { return c.SetAudioSource(1, 18, 3); },
             {"SYS_SetAudioSource", {Num(1), Num(18), Num(3)}}, kLibraryError},
    CallCase{"GetVideoInputStatus", [](CNVCard& c) { return c.GetVideoInputStatus(1, g_unsigned, 3); },
             {"SYS_GetVideoInputStatus", {Num(1), Ptr(&g_unsigned), Num(3)}}, kLibraryError},
    CallCase{"GetAudioSource", [](CNVCard& c) { return c.GetAudioSource(1, g_unsigned, 3); },
             {"SYS_GetAudioSource", {Num(1), Ptr(&g_unsigned), Num(3)}}, kLibraryError},
    CallCase{"SetVideoRelayMode", [](CNVCard& c) { return c.SetVideoRelayMode(1, 2, 3); },
             {"SYS_SetVideoRelayMode", {Num(1), Num(2), Num(3)}}, kLibraryError},
    CallCase{"GetVideoRelayMode", [](CNVCard& c) { return c.GetVideoRelayMode(1, g_unsigned, 3); },
             {"SYS_GetVideoRelayMode", {Num(1), Ptr(&g_unsigned), Num(3)}}, kLibraryError},
    CallCase{"SetAudioRelayMode", [](CNVCard& c) { return c.SetAudioRelayMode(1, 2, 3); },
             {"SYS_SetAudioRelayMode", {Num(1), Num(2), Num(3)}}, kLibraryError},
    CallCase{"GetAudioRelayMode", [](CNVCard& c) { return c.GetAudioRelayMode(1, g_unsigned, 3); },
             {"SYS_GetAudioRelayMode", {Num(1), Ptr(&g_unsigned), Num(3)}}, kLibraryError},
    CallCase{"GetVideoOutput", [](CNVCard& c) { return c.GetVideoOutput(1, g_output, 3); },
             {"SYS_GetVideoOutput", {Num(1), Ptr(g_output), Num(3)}}, kLibraryError},
    CallCase{"SetVideoOutput", [](CNVCard& c) { return c.SetVideoOutput(1, 2, 3); },
             {"SYS_SetVideoOutput", {Num(1), Num(2), Num(3)}}, kLibraryError},
    CallCase{"GetAudioOutput", [](CNVCard& c) { return c.GetAudioOutput(1, g_output, 3); },
             {"SYS_GetAudioOutput", {Num(1), Ptr(g_output), Num(3)}}, kLibraryError},
    CallCase{"SetAudioOutput", [](CNVCard& c) { return c.SetAudioOutput(1, 2, 3); },
             {"SYS_SetAudioOutput", {Num(1), Num(2), Num(3)}}, kLibraryError},
    CallCase{"GetBoardVersion", [](CNVCard& c) { return c.GetBoardVersion(g_version, 2); },
             {"SYS_GetBoardVersion", {Ptr(&g_version), Num(2)}}, kLibraryError},
    CallCase{"GetFpgaVersion", [](CNVCard& c) { return c.GetFpgaVersion(g_version, 2); },
             {"SYS_GetFpgaVersion", {Ptr(&g_version), Num(2)}}, kLibraryError},
    CallCase{"GetDriverVersion", [](CNVCard& c) { return c.GetDriverVersion(g_version, 2); },
             {"SYS_GetDriverVersion", {Ptr(&g_version), Num(2)}}, kLibraryError},
    CallCase{"GetSdkVersion", [](CNVCard& c) { return c.GetSdkVersion(g_version, 2); },
             {"SYS_GetSdkVersion", {Ptr(&g_version), Num(2)}}, kLibraryError},
    CallCase{"InitialFieldEvent", [](CNVCard& c) { return c.InitialFieldEvent(L"field", g_event, 2); },
             {"SYS_InitialFieldEvent", {playout::fakes::Text(L"field"), Ptr(&g_event), Num(2)}}, kLibraryError},
    CallCase{"CloseFieldEvent", [](CNVCard& c) { return c.CloseFieldEvent(&g_output, 2); },
             {"SYS_CloseFieldEvent", {Ptr(&g_output), Num(2)}}, kLibraryError},
    CallCase{"GetFieldNumber", [](CNVCard& c) { return c.GetFieldNumber(g_unsigned, 2); },
             {"SYS_GetFieldNumber", {Ptr(&g_unsigned), Num(2)}}, kLibraryError},
    CallCase{"GetCardTimeStamp", [](CNVCard& c) { return c.GetCardTimeStamp(g_stamp, 2); },
             {"SYS_GetCardTimeStamp", {Ptr(&g_stamp), Num(2)}}, kLibraryError},
    CallCase{"GetDirectShowTimer", [](CNVCard& c) { return c.GetDirectShowTimer(g_stamp, 2); },
             {"SYS_GetDirectShowTimer", {Ptr(&g_stamp), Num(2)}}, kLibraryError}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
