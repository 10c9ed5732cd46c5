/*
 * Checks the steps that take a prepared layer to the render service and then settle the dialog's
 * state. A push writes the content list first and sends the descriptor after it; a hide sends a
 * command only for a layer that was created. The outcome then decides whether the settings are
 * saved and committed and whether Apply stays lit. A recording link supplies the failures, and
 * counters behind the hooks show which steps ran.
 */
#include "Capsway/layers/LayerApplyRoad.h"

#include "Figmora/ContentListBlock.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

using namespace capsway;
using capsway_test::RecordingRenderLink;

namespace {

// What the dialog and the view saw of one apply.
struct Seen {
    int saves = 0;
    int commits = 0;
    int messages = 0;
    int notices = 0;
    int applyEnabled = -1;  // -1 untouched
};

// The hooks hold a reference to seen, so it must outlive the road; each test declares it first.
// The save result is captured by value because the parameter is gone once this function returns.
ApplyRoadHooks HooksFor(Seen& seen, bool saveWorks = true)
{
    ApplyRoadHooks hooks;
    hooks.save = [&seen, saveWorks] { ++seen.saves; return saveWorks; };
    hooks.commit = [&seen] { ++seen.commits; };
    hooks.setApplyEnabled = [&seen](bool on) { seen.applyEnabled = on ? 1 : 0; };
    hooks.message = [&seen](const QString&) { ++seen.messages; };
    hooks.notice = [&seen](const QString&) { ++seen.notices; };
    return hooks;
}

// The operation is left unset, so the values found in the recorded commands come from the road
// itself.
Logo_Update_Param Descriptor(int logoId)
{
    Logo_Update_Param d;
    d.id = logoId;
    d.type = 1;
    d.visible = 1;
    return d;
}

Obj_TimeControl OneRow(const QString& text)
{
    Obj_TimeControl list;
    Obj_TimeControlItem item;
    item.playCount = -1;
    item.text = text;
    list.AddItem(item);
    return list;
}

FontAtrribute Attributes(const Logo_Update_Param& d)
{
    return FontAtrribute::FromBytes(d.attributes);
}

TEST(LayerApplyRoad, HidingALayerNeverPushedSendsNothingAndSaves)
{
    RecordingRenderLink link;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen));
    EXPECT_EQ(road.Hide(5), ApplyOutcome::Saved);
    EXPECT_TRUE(link.commands.empty());
    EXPECT_EQ(seen.saves, 1);
    EXPECT_EQ(seen.commits, 1);
    // With nothing on air to take down, the hide counts as fully applied: the values are committed
    // and Apply goes out.
    EXPECT_EQ(seen.applyEnabled, 0);
}

TEST(LayerApplyRoad, CreatesThenUpdatesThenHides)
{
    RecordingRenderLink link;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen));
    EXPECT_EQ(road.Push(Descriptor(5), OneRow("a")), ApplyOutcome::OnAir);
    EXPECT_EQ(road.Push(Descriptor(5), OneRow("b")), ApplyOutcome::OnAir);
    EXPECT_EQ(road.Hide(5), ApplyOutcome::Hidden);
    ASSERT_EQ(link.commands.size(), 3u);
    EXPECT_EQ(link.commands[0].index, kCmdUpdateCgLogo);
    EXPECT_EQ(link.commands[0].layer.operation, 1);
    EXPECT_EQ(link.commands[1].layer.operation, 2);
    // Reads 2 after two pushes on air, and the hide leaves it as it was. The failure tests see 0
    // until a push succeeds.
    EXPECT_EQ(road.Created(), 2);
    // Each update goes out with the flag, over a list of its own.
    ASSERT_EQ(link.contentLists.size(), 2u);
    EXPECT_EQ(link.contentLists[1].GetItem(0)->text, "b");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Attributes(link.commands[i].layer).HasContentListFlag());
    EXPECT_EQ(link.commands[2].index, kCmdShowLogo);
    EXPECT_EQ(link.commands[2].showId, 5);
    EXPECT_EQ(link.commands[2].showVisible, 0);
    // The recorded commands hold copies with the flag set, while the live staging is shared by
    // later commands. The road therefore has to clear the flag there after sending.
    EXPECT_FALSE(Attributes(link.LayerStaging()).HasContentListFlag()) << "flag left set for a later command";
    EXPECT_EQ(seen.commits, 3);
}

// A failed or refused first push is no create: the next apply must create again, or the layer would
// be sent as an update the service refuses and never appear.
struct FailureCase {
    const char* name;
    int sendResult;
    int replyStatus;
};

class LayerApplyRoadFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs a failing push and then a good one on the same road, so any state left behind by the
// failure would show in the second command.
TEST_P(LayerApplyRoadFailure, SavesButKeepsApplyLitAndCreatesAgain)
{
    RecordingRenderLink link;
    // A nonzero send result means that the transfer itself failed. A refusal by the service needs
    // a send result of 0 with a nonzero reply status; both must end the same way.
    link.sendResult = GetParam().sendResult;
    link.replyStatus = GetParam().replyStatus;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl2", HooksFor(seen));

    EXPECT_EQ(road.Push(Descriptor(8), OneRow("a")), ApplyOutcome::NotOnAir);
    EXPECT_EQ(road.Created(), 0);
    EXPECT_EQ(seen.saves, 1) << "the operator's values are kept";
    EXPECT_EQ(seen.commits, 0);
    EXPECT_EQ(seen.applyEnabled, 1);
    EXPECT_EQ(seen.notices, 1);

    link.sendResult = 0;
    link.replyStatus = 0;
    EXPECT_EQ(road.Push(Descriptor(8), OneRow("a")), ApplyOutcome::OnAir);
    ASSERT_EQ(link.commands.size(), 2u);
    // Operation 1 again: the failed push did not count as a create.
    EXPECT_EQ(link.commands[1].layer.operation, 1);
    EXPECT_EQ(road.Created(), 1);
    EXPECT_EQ(seen.commits, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LayerApplyRoadFailure, ::testing::Values(
    FailureCase{"transferFailed", 5, 0},
    FailureCase{"noConnection", 1, 0},
    FailureCase{"serviceRefused", 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerApplyRoad, NoBlockSendsNothing)
{
    RecordingRenderLink link;
    // The link reports that no block is available, so the list cannot be written and the
    // descriptor must not follow.
    link.contentListResult = ContentListWrite::NoBlock;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen));
    EXPECT_EQ(road.Push(Descriptor(5), OneRow("a")), ApplyOutcome::NotOnAir);
    EXPECT_TRUE(link.commands.empty()) << "the service would air the stale list";
    EXPECT_EQ(seen.notices, 1);
    EXPECT_EQ(seen.commits, 0);
    EXPECT_EQ(seen.applyEnabled, 1);
    EXPECT_EQ(road.Created(), 0);
}

TEST(LayerApplyRoad, ListOverTheBlockIsRefusedBeforeAnything)
{
    RecordingRenderLink link;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen));
    // 12 + 24 + 4 + 2 x 1,048,575 = 2,097,190 bytes: 38 over the block.
    EXPECT_EQ(road.Push(Descriptor(5), OneRow(QString(1'048'575, QChar(u'x')))), ApplyOutcome::Refused);
    // The size is checked before the list is written, and a refusal brings a message without a
    // save, unlike a failed send, which keeps the operator's values.
    EXPECT_EQ(link.contentLists.size(), 0u);
    EXPECT_TRUE(link.commands.empty());
    EXPECT_EQ(seen.messages, 1);
    EXPECT_EQ(seen.saves, 0);
    EXPECT_EQ(seen.commits, 0);
    EXPECT_EQ(seen.applyEnabled, -1);
    // The largest list that fits goes.
    EXPECT_EQ(road.Push(Descriptor(5), OneRow(QString(1'048'556, QChar(u'x')))), ApplyOutcome::OnAir);
    ASSERT_EQ(link.contentLists.size(), 1u);
    // 40 bytes of header, record and length plus 2 x 1,048,556 make 2,097,152, exactly the block
    // size. The limit is therefore inclusive.
    EXPECT_EQ(figmora::ContentListBlockBytes(link.contentLists.back()), ICgRenderLink::kContentListBlockBytes);
}

TEST(LayerApplyRoad, UnsavedSettingsStayPending)
{
    RecordingRenderLink link;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen, false));
    // The layer is on air although the save fails. The outcome reports the air state, while the
    // missing commit and the lit Apply keep the settings pending.
    EXPECT_EQ(road.Push(Descriptor(5), OneRow("a")), ApplyOutcome::OnAir);
    EXPECT_EQ(road.Created(), 1);
    EXPECT_EQ(seen.commits, 0);
    EXPECT_EQ(seen.applyEnabled, 1);
    EXPECT_EQ(seen.notices, 1);
}

TEST(LayerApplyRoad, FailedHideKeepsApplyLit)
{
    RecordingRenderLink link;
    Seen seen;
    CLayerApplyRoad road(link, "Crawl", HooksFor(seen));
    ASSERT_EQ(road.Push(Descriptor(5), OneRow("a")), ApplyOutcome::OnAir);
    link.sendResult = 5;
    EXPECT_EQ(road.Hide(5), ApplyOutcome::NotOnAir);
    // The one commit belongs to the earlier push; the failed hide adds none.
    EXPECT_EQ(seen.commits, 1);
    EXPECT_EQ(seen.applyEnabled, 1);
}

}  // namespace
