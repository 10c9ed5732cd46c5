// The change tracking every layer dialog uses: values against their committed copies, the
// pending-changes test and the Apply rule.
#include "Capsway/layers/Tracked.h"

#include <gtest/gtest.h>

#include <QString>

using capsway::ApplyAction;
using capsway::ChangeTracker;
using capsway::Tracked;
using capsway::TrackedSelection;

namespace {

// One step on a tracked value and the changed flag it must leave.
struct Step {
    const char* what;
    enum { Set, Commit, Load } op;
    int value;
    bool changedAfter;
};

struct TrackedCase {
    const char* name;
    std::vector<Step> steps;
};

class TrackedValues : public ::testing::TestWithParam<TrackedCase> {};

TEST_P(TrackedValues, ChangedFollowsTheCommittedCopy)
{
    Tracked<int> value;
    for (const Step& s : GetParam().steps) {
        switch (s.op) {
        case Step::Set: value.Set(s.value); break;
        case Step::Commit: value.Commit(); break;
        case Step::Load: value.Load(s.value); break;
        }
        EXPECT_EQ(value.Changed(), s.changedAfter) << GetParam().name << ": " << s.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrackedValues, ::testing::Values(
    // Never applied: the committed copy is the zero value, so the start-up default differs.
    TrackedCase{"fresh", {{"default shown", Step::Set, 10, true}, {"back to zero", Step::Set, 0, false}}},
    TrackedCase{"restore", {{"commit 10", Step::Load, 10, false}, {"typed 11", Step::Set, 11, true},
                            {"restored", Step::Set, 10, false}}},
    TrackedCase{"commit", {{"edit", Step::Set, 5, true}, {"apply", Step::Commit, 0, false},
                           {"same again", Step::Set, 5, false}, {"other", Step::Set, 6, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackedText, ExactCaseSensitiveComparison)
{
    Tracked<QString> text;
    text.Load(QStringLiteral("News"));
    EXPECT_TRUE(text.Set(QStringLiteral("news")));
    EXPECT_TRUE(text.Set(QStringLiteral("News ")));
    EXPECT_FALSE(text.Set(QStringLiteral("News")));
}

TEST(TrackedSelection, SilentUntilItsFirstCommit)
{
    TrackedSelection combo;
    combo.Select(49);                       // the dialog's preset
    EXPECT_FALSE(combo.Set(3).has_value()); // an operator's pick before any apply says nothing
    EXPECT_FALSE(combo.Changed());
    EXPECT_EQ(combo.Commit(), 3);
    EXPECT_EQ(combo.Set(4), std::optional<bool>(true));
    EXPECT_EQ(combo.Set(3), std::optional<bool>(false));
    // A committed "no selection" (-1) keeps the combo silent.
    TrackedSelection empty;
    EXPECT_EQ(empty.Commit(), -1);
    EXPECT_FALSE(empty.Set(0).has_value());
}

struct TrackerFixture {
    Tracked<bool> show;
    Tracked<QString> x;
    TrackedSelection font;
    ChangeTracker tracker;
    TrackerFixture()
    {
        tracker.Track(show);
        tracker.Track(x);
        tracker.Track(font);
    }
};

TEST(ChangeTracker, PendingUntilTheFirstCommitThenWhileAnythingDiffers)
{
    TrackerFixture f;
    EXPECT_TRUE(f.tracker.Pending());                 // never applied: Apply must stay lit
    EXPECT_EQ(f.tracker.OnNotice(0), ApplyAction::Keep);
    f.tracker.Commit();
    EXPECT_FALSE(f.tracker.Pending());
    EXPECT_EQ(f.tracker.OnNotice(0), ApplyAction::Disable);

    f.x.Set(QStringLiteral("12"));
    EXPECT_EQ(f.tracker.OnNotice(1), ApplyAction::Enable);
    f.show.Set(true);
    // The flag set back leaves another difference (the edit): Apply stays lit.
    f.show.Set(false);
    EXPECT_EQ(f.tracker.OnFlag(false), ApplyAction::Keep);
    f.x.Set(QString());
    EXPECT_EQ(f.tracker.OnNotice(0), ApplyAction::Disable);

    f.font.Set(2);
    f.tracker.Commit();
    EXPECT_EQ(f.font.Committed(), 2);
    EXPECT_FALSE(f.tracker.Pending());
}

TEST(ChangeTracker, ACommitThatLeavesTheOnceFlagKeepsThePendingTestYes)
{
    TrackerFixture f;
    f.show.Set(true);
    f.tracker.Commit(ChangeTracker::Once::Leave);
    EXPECT_FALSE(f.show.Changed());
    EXPECT_TRUE(f.tracker.Pending());
    EXPECT_FALSE(f.tracker.CommittedOnce());
}

TEST(ChangeTracker, ApplyActionsLandOnTheButtonState)
{
    EXPECT_TRUE(capsway::ApplyEnabledAfter(ApplyAction::Keep, true));
    EXPECT_FALSE(capsway::ApplyEnabledAfter(ApplyAction::Keep, false));
    EXPECT_TRUE(capsway::ApplyEnabledAfter(ApplyAction::Enable, false));
    EXPECT_FALSE(capsway::ApplyEnabledAfter(ApplyAction::Disable, true));
}

}  // namespace
