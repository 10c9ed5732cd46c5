#include "playback/Deck.h"

#include <gtest/gtest.h>

using namespace vexmira;

namespace {

constexpr FrameRate kPal{25, 1};

CDeck LoadedDeck(std::int64_t frames, FrameRate rate = kPal)
{
    CDeck deck;
    DeckClip clip;
    clip.mediaId = 7;
    clip.facts.rate = rate;
    clip.facts.frames = frames;
    deck.Load(clip);
    return deck;
}

// Ticks until the deck ends; returns the tick (1-based) on which it ended, or 0.
std::int64_t TicksToEnd(CDeck& deck, FrameRate channel, std::int64_t limit)
{
    for (std::int64_t t = 1; t <= limit; ++t) {
        if (deck.Tick(channel, false).ended)
            return t;
    }
    return 0;
}

struct TrimCase {
    std::int64_t frames, in, out;
    std::int64_t endTick;  // the tick after going on air on which the end is seen
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << "[" << c.in << ", " << c.out << ") of " << c.frames; }

class DeckTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(DeckTrim, ShowsInToOutThenEndsOnce)
{
    const auto& c = GetParam();
    CDeck deck = LoadedDeck(c.frames);
    ASSERT_TRUE(deck.Trim(c.in, c.out));
    deck.GoOnAir(false);
    // The first tick shows the in point itself, then one frame per tick.
    std::vector<std::int64_t> shown;
    std::int64_t endedAt = 0;
    for (std::int64_t t = 1; t <= c.frames + 5 && !endedAt; ++t) {
        const auto r = deck.Tick(kPal, false);
        if (r.ended)
            endedAt = t;
        else
            shown.push_back(r.frameShown);
    }
    EXPECT_EQ(endedAt, c.endTick);
    const std::int64_t out = c.out == 0 ? c.frames : c.out;
    ASSERT_EQ(static_cast<std::int64_t>(shown.size()), std::max<std::int64_t>(out - c.in, 1) - (out == c.in ? 1 : 0));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], c.in + static_cast<std::int64_t>(i));
    EXPECT_EQ(deck.Position(), out);
    EXPECT_EQ(deck.State(), DeckState::Ended);
    // Ended stays ended: no second end.
    EXPECT_FALSE(deck.Tick(kPal, false).ended);
}

INSTANTIATE_TEST_SUITE_P(Trims, DeckTrim,
                         ::testing::Values(TrimCase{10, 0, 10, 11},  // whole clip: 10 frames shown
                                           TrimCase{10, 0, 0, 11},   // end 0 means the clip's end
                                           TrimCase{100, 20, 30, 11},
                                           TrimCase{100, 99, 100, 2},
                                           TrimCase{100, 40, 40, 1}));  // empty range: ends at once

TEST(Deck, TrimRefusesStartAfterEndAndCutsEndToClip)
{
    CDeck deck = LoadedDeck(50);
    EXPECT_FALSE(deck.Trim(30, 20));
    EXPECT_FALSE(deck.Trim(-1, 20));
    EXPECT_FALSE(deck.Trim(60, 0));  // start past the clip
    EXPECT_TRUE(deck.Trim(10, 500));
    EXPECT_EQ(deck.OutPoint(), 50);
    CDeck empty;
    EXPECT_FALSE(empty.Trim(0, 0));
}

struct RateCase {
    FrameRate clip, channel;
    std::int64_t ticks;
    std::int64_t position;  // after `ticks` ticks past the first frame
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.clip.num << "/" << c.clip.den << " on " << c.channel.num << "/" << c.channel.den;
}

class DeckRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(DeckRates, PositionFollowsRealTime)
{
    const auto& c = GetParam();
    CDeck deck = LoadedDeck(1'000'000, c.clip);
    deck.GoOnAir(false);
    deck.Tick(c.channel, false);  // the first frame
    for (std::int64_t i = 0; i < c.ticks; ++i)
        deck.Tick(c.channel, false);
    EXPECT_EQ(deck.Position(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeckRates,
                         ::testing::Values(RateCase{{25, 1}, {25, 1}, 250, 250}, RateCase{{50, 1}, {25, 1}, 25, 50},
                                           RateCase{{25, 1}, {50, 1}, 51, 25},
                                           // one hour of 29.97 on a 25 channel: exactly 107892 clip frames
                                           RateCase{{30000, 1001}, {25, 1}, 90'000, 107'892},
                                           RateCase{{30000, 1001}, {30000, 1001}, 1000, 1000}));

TEST(Deck, FrozenDeckNeitherMovesNorEnds)
{
    CDeck deck = LoadedDeck(5);
    deck.GoOnAir(false);
    deck.Tick(kPal, false);
    deck.Tick(kPal, false);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(deck.Tick(kPal, true).ended);
    EXPECT_EQ(deck.Position(), 1);
    EXPECT_EQ(deck.State(), DeckState::Playing);
    EXPECT_EQ(TicksToEnd(deck, kPal, 10), 4);
}

TEST(Deck, FirstFrameHoldPausesAtInPointUntilPlay)
{
    CDeck deck = LoadedDeck(20);
    ASSERT_TRUE(deck.Trim(5, 20));
    deck.GoOnAir(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(deck.Tick(kPal, false).frameShown, 5);
    EXPECT_EQ(deck.State(), DeckState::Paused);
    EXPECT_TRUE(deck.Play());
    EXPECT_EQ(deck.Tick(kPal, false).frameShown, 6);
}

TEST(Deck, SeekKeepsPlayStateAndEndedBecomesPaused)
{
    CDeck deck = LoadedDeck(10);
    deck.GoOnAir(false);
    deck.Tick(kPal, false);
    deck.Tick(kPal, false);
    ASSERT_TRUE(deck.Seek(6, 0));
    // The sought frame goes out on the next tick, then counting goes on.
    EXPECT_EQ(deck.Tick(kPal, false).frameShown, 6);
    EXPECT_EQ(deck.Tick(kPal, false).frameShown, 7);
    EXPECT_EQ(TicksToEnd(deck, kPal, 10), 3);
    EXPECT_TRUE(deck.Play());  // play does not restart an ended clip
    EXPECT_EQ(deck.State(), DeckState::Ended);
    ASSERT_TRUE(deck.Seek(2, 10));
    EXPECT_EQ(deck.State(), DeckState::Paused);
    EXPECT_EQ(deck.Position(), 2);
}

}  // namespace

namespace {

// The decoding stage reads ahead from wherever the deck says it will go next.
struct CueLog final : vexmira::IFrameSource {
    std::vector<std::int64_t> cues;
    void Cue(std::int64_t frame) override { cues.push_back(frame); }
    vexmira::DrawnPicture Draw(std::int64_t, vexmira::BgraImage&) override { return {}; }
};

TEST(Deck, CuesItsSourceWheneverItMoves)
{
    auto source = std::make_shared<CueLog>();
    CDeck deck;
    DeckClip clip;
    clip.facts.rate = kPal;
    clip.facts.frames = 100;
    clip.source = source;
    deck.Load(clip);
    ASSERT_TRUE(deck.Trim(40, 90));
    deck.GoOnAir(false);
    deck.Tick(kPal, false);
    deck.Tick(kPal, false);  // plain playing is no cue
    ASSERT_TRUE(deck.Seek(70, 90));
    EXPECT_EQ(source->cues, (std::vector<std::int64_t>{0, 40, 40, 70}));
}

}  // namespace
