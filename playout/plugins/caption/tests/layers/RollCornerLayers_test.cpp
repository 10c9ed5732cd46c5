// The roll and corner-logo models over the content-list road: what an apply sends, saves and
// commits, and when Apply lights.
#include "Capsway/layers/CornerLogoLayer.h"
#include "Capsway/layers/RollLayer.h"
#include "Figmora/ContentListBlock.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace capsway;
using capsway_test::RecordingRenderLink;

namespace {

// The hooks capture this, so a fixture must stay where it was built and not be copied or moved.
// The link is declared before the layer because the layer is constructed with it and must be
// destroyed first.
struct RollFixture {
    RecordingRenderLink link;
    RollLayer layer{kRoll1, link};
    std::vector<TextListRow> grid;
    std::vector<RollValues> saved;
    std::vector<QString> messages;
    RollFixture()
    {
        // The layer takes its fly range from the link's canvas height, which is why the first test
        // expects 1080.
        link.height = 1080;
        layer.fontFaces = {QStringLiteral("宋体")};
        layer.font.Select(0);
        // The rows are fetched through this hook, so a test can fill the grid after the fixture is
        // built.
        layer.rows = [this] { return grid; };
        layer.save = [this](const RollValues& v) {
            saved.push_back(v);
            return true;
        };
        layer.message = [this](const QString& m) { messages.push_back(m); };
    }
};

TEST(RollLayer, ApplyPushesTheRollWithItsListAndCommits)
{
    RollFixture f;
    f.grid = {{QStringLiteral("第一条"), {}, 0}, {QStringLiteral("second"), {}, 2}};
    // Apply is lit before the first push, since nothing has been committed yet.
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_EQ(f.layer.UpdateLogo(), ApplyOutcome::OnAir);
    ASSERT_EQ(f.link.commands.size(), 1u);
    // A reference into the command vector. The next apply may reallocate it, so the checks on it
    // must stay before the second UpdateLogo.
    const Logo_Update_Param& d = f.link.commands[0].layer;
    EXPECT_EQ(d.id, 6);
    EXPECT_EQ(d.type, 6);
    EXPECT_EQ(d.operation, 1);
    EXPECT_EQ(d.flyRange, 1080);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.Attributes().repeat, -1);
    EXPECT_EQ(d.Attributes().speed, 4);
    EXPECT_TRUE(d.Attributes().HasContentListFlag());
    EXPECT_EQ(d.Text(), QStringLiteral("第一条"));
    ASSERT_EQ(f.link.contentLists.back().GetCount(), 2);
    EXPECT_EQ(f.link.contentLists.back().GetItem(0)->playCount, -1);
    EXPECT_EQ(f.saved.size(), 1u);
    EXPECT_FALSE(f.layer.ApplyEnabled());
    EXPECT_FALSE(f.layer.IsModified());

    // A changed direction lights Apply again. The second push must carry the new type 7 and go out
    // as an update, because the first one created the layer.
    f.layer.direction.Set(2);
    f.layer.OnFlagClicked(f.layer.direction.Changed());
    EXPECT_TRUE(f.layer.ApplyEnabled());
    f.layer.UpdateLogo();
    EXPECT_EQ(f.link.commands.back().layer.type, 7);
    EXPECT_EQ(f.link.commands.back().layer.operation, 2);
}

TEST(RollLayer, ABoxHoldingTextStopsTheApply)
{
    RollFixture f;
    f.layer.y.Set(QStringLiteral("abc"));
    EXPECT_EQ(f.layer.UpdateLogo(), ApplyOutcome::Refused);
    EXPECT_TRUE(f.link.commands.empty());
    EXPECT_EQ(f.link.contentLists.size(), 0u);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_EQ(f.messages.size(), 1u);
    // Apply stays lit, so the operator can correct the box and try again.
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_EQ(f.layer.Created(), 0);
}

TEST(RollLayer, EditsLightApplyWithShowSetEvenBackToTheCommittedText)
{
    RollFixture f;
    ASSERT_EQ(f.layer.UpdateLogo(), ApplyOutcome::OnAir);
    ASSERT_FALSE(f.layer.ApplyEnabled());
    f.layer.x.Set(QStringLiteral("10"));  // the committed text again
    // The argument tells whether the text differs from the committed one; with show set, even 0
    // lights Apply.
    f.layer.OnEditOrGridChanged(0);
    EXPECT_TRUE(f.layer.ApplyEnabled());
    // Commits again with show set, so the next apply starts from a created layer with nothing
    // pending.
    f.layer.UpdateLogo();

    // Show cleared: a value back to its committed copy puts Apply out when nothing else differs.
    f.layer.show.Set(false);
    f.layer.OnFlagClicked(true);
    f.layer.UpdateLogo();  // hides the created layer
    // The layer exists by now, so clearing show sends a show command, unlike a layer that was
    // never pushed.
    EXPECT_EQ(f.link.commands.back().index, kCmdShowLogo);
    f.layer.x.Set(QStringLiteral("11"));
    f.layer.OnEditOrGridChanged(1);
    EXPECT_TRUE(f.layer.ApplyEnabled());
    f.layer.x.Set(QStringLiteral("10"));
    f.layer.OnEditOrGridChanged(0);
    EXPECT_FALSE(f.layer.ApplyEnabled());
    // The list interval and the pickers are outside the modified test.
    f.layer.listInterval.Set(QStringLiteral("9"));
    f.layer.startTime.Set(3600);
    EXPECT_FALSE(f.layer.IsModified());
    // The return value tells the two cases apart: -1 when show is cleared, 0 in the next test,
    // where show is set.
    EXPECT_EQ(f.layer.OnDateTimeChanged(), -1) << "show cleared: nothing changes";
}

TEST(RollLayer, PickersSendTheirTimeOnlyWhenChecked)
{
    RollFixture f;
    f.layer.startTime.Set(30615);  // a checked picker at 08:30:15
    EXPECT_EQ(f.layer.OnDateTimeChanged(), 0);
    f.layer.UpdateLogo();
    EXPECT_EQ(f.link.commands.back().layer.startTime, 30615);
    // The end picker was never set, so its time goes out as 0.
    EXPECT_EQ(f.link.commands.back().layer.endTime, 0);
}

// Has no message hook, so the refusal at the end of the rules test also runs without one. As in
// the roll fixture, the hooks capture this and the object must not move.
struct CornerFixture {
    RecordingRenderLink link;
    CornerLogoLayer layer{kCornerLogo2, link};
    std::vector<PictureListRow> grid;
    std::vector<CornerLogoValues> saved;
    CornerFixture()
    {
        layer.rows = [this] { return grid; };
        layer.save = [this](const CornerLogoValues& v) {
            saved.push_back(v);
            return true;
        };
    }
};

TEST(CornerLogoLayer, ApplyWritesThePicturesWithTheirDurations)
{
    CornerFixture f;
    // The middle row has no name and must be dropped, so three grid rows make two items and the
    // second picture becomes item 1.
    f.grid = {{QStringLiteral("first.tga"), QStringLiteral("/cg/first.tga"), 5},
              {QString(), QString(), 0},
              {QStringLiteral("second.png"), QStringLiteral("/gone/second.png"), 0}};
    f.layer.repeat.Set(QStringLiteral("0"));
    EXPECT_EQ(f.layer.UpdateLogo(), ApplyOutcome::OnAir);
    const Logo_Update_Param& d = f.link.commands.back().layer;
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(d.type, 5);
    EXPECT_EQ(d.Text(), QStringLiteral("/cg/first.tga"));
    EXPECT_EQ(d.Attributes().repeat, -1);
    ASSERT_EQ(f.link.contentLists.back().GetCount(), 2);
    EXPECT_EQ(f.link.contentLists.back().GetItem(0)->liveTime, 5);
    // Duration 0 goes out as -1, as in the builder tests.
    EXPECT_EQ(f.link.contentLists.back().GetItem(1)->liveTime, -1);
    EXPECT_EQ(f.link.contentLists.back().GetItem(1)->text, QStringLiteral("/gone/second.png"));
    EXPECT_EQ(f.saved.size(), 1u);
    EXPECT_FALSE(f.layer.ApplyEnabled());
}

TEST(CornerLogoLayer, ApplyRules)
{
    CornerFixture f;
    // Never pushed, show cleared: nothing to send, saved and committed.
    f.layer.show.Set(false);
    f.layer.OnShowClicked();
    EXPECT_EQ(f.layer.UpdateLogo(), ApplyOutcome::Saved);
    EXPECT_TRUE(f.link.commands.empty());
    EXPECT_FALSE(f.layer.ApplyEnabled());
    // With show cleared: a differing box lights Apply, the committed text again puts it out,
    // the interval boxes included (they are committed too, though outside the modified test).
    f.layer.interval.Set(QStringLiteral("3"));
    // The box compares itself with its committed copy, and the layer receives the result as 1 or
    // 0.
    f.layer.OnEditOrGridChanged(f.layer.interval.Changed() ? 1 : 0);
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_FALSE(f.layer.IsModified());
    f.layer.interval.Set(QStringLiteral("0"));
    f.layer.OnEditOrGridChanged(f.layer.interval.Changed() ? 1 : 0);
    EXPECT_FALSE(f.layer.ApplyEnabled());
    // Show set: any edit or grid change lights Apply.
    f.layer.show.Set(true);
    f.layer.OnShowClicked();
    EXPECT_TRUE(f.layer.ApplyEnabled());
    // Show differs from its committed, cleared state, which counts as a modification, whereas the
    // interval box did not.
    EXPECT_TRUE(f.layer.IsModified());
    f.layer.y.Set(QStringLiteral("4x"));
    // The bad Y box is found before anything is sent, so the link still has no command from the
    // whole test.
    EXPECT_EQ(f.layer.UpdateLogo(), ApplyOutcome::Refused);
    EXPECT_TRUE(f.link.commands.empty());
}

}  // namespace
