// The static text layer: the caption built from the on-air path, what an item start sends, saves
// and commits, and the descriptor's fields.
#include "Capsway/layers/StextLayer.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

using capsway::StextLayer;
using capsway::StextValues;
using capsway_test::RecordingRenderLink;

namespace {

// Checks the static text layer against a recording link, without a render service or a settings
// file. The pure steps come first: cutting the extension, building the caption from the program
// path, and filling the descriptor. The stateful tests then drive one layer through SetProgramName
// and UpdateLogo and compare the recorded commands with the values handed to the save callback. An
// apply takes the edited values, saves and commits them; an item start sends only committed values
// and saves nothing. Whether the layer was already created decides between operation 1 and
// operation 2.
struct TextCase {
    const char* path;  // the program path (extension already dropped)
    const char* containing;
    int type;
    const char* expected;
};

class DisplayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayText, FromTheProgramPath)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(StextLayer::BuildDisplayText(QString::fromUtf8(c.path), QString::fromUtf8(c.containing), c.type),
              QString::fromUtf8(c.expected))
        << c.path << " type " << c.type;
}

// The type picks parts from the end of the path. For /Media/News/Evening/clip01, 0 is the file
// name, 1 its folder, 2 the parent folder, 3 parent and folder, and 4 folder and file name. If a
// needed part is missing the whole text is empty, not half filled: /Media/clip with type 3 gives
// "" rather than "Media". The containing text is looked for in the path before any of this counts.
INSTANTIATE_TEST_SUITE_P(Types, DisplayText, ::testing::Values(
    TextCase{"/Media/News/Evening/clip01", "", 0, "clip01"},
    TextCase{"/Media/News/Evening/clip01", "", 1, "Evening"},
    TextCase{"/Media/News/Evening/clip01", "", 2, "News"},
    TextCase{"/Media/News/Evening/clip01", "", 3, "News Evening"},
    TextCase{"/Media/News/Evening/clip01", "", 4, "Evening clip01"},
    TextCase{"/Media/News/Evening/clip01", "", -1, ""},          // no selection
    TextCase{"clip01", "", 0, ""},                                // no separator at all
    TextCase{"/clip", "", 0, "clip"},                             // a file in the root
    TextCase{"/clip", "", 1, ""},                                 // the root names no folder
    TextCase{"/clip", "", 4, ""},
    TextCase{"/Media/clip", "", 1, "Media"},
    TextCase{"/Media/clip", "", 2, ""},                           // no parent folder
    TextCase{"/Media/clip", "", 3, ""},
    TextCase{"/Media/News/Evening/clip01", "Sport", 0, ""},       // filter not found
    TextCase{"/Media/News/Evening/clip01", "news", 0, ""},        // the filter is case-sensitive
    TextCase{"/Media/News/Evening/clip01", "News", 0, "clip01"},
    TextCase{"/新闻/晚间/片段", "", 4, "晚间 片段"}));

TEST(StextLayer, DropsTheExtensionOfTheFileNameOnly)
{
    // Only the last dot after the last slash starts an extension, so clip.v2.mxf loses .mxf and
    // keeps .v2.
    const struct { const char* in; const char* out; } cases[] = {
        {"/Media/News/Evening/clip01.mxf", "/Media/News/Evening/clip01"},
        {"/a.b/clip", "/a.b/clip"},        // a dot in a folder name is no extension
        {"/a.b/clip.v2.mxf", "/a.b/clip.v2"},
        {"/clip.mxf", "/clip"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StextLayer::StripExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

struct Fixture {
    RecordingRenderLink link;
    // Built on the link above it, so the link has to be declared first and destroyed last.
    StextLayer layer{link};
    std::vector<StextValues> saved;
    Fixture()
    {
        // The face list has to be filled before an entry is selected; index 0 then stands for the
        // first of the two names.
        layer.fontFaces = {QStringLiteral("黑体"), QStringLiteral("Arial")};
        layer.font.Select(0);
        // Records each save and reports success. The lambda holds this, so a Fixture must not be
        // copied or moved after construction.
        layer.save = [this](const StextValues& v) {
            saved.push_back(v);
            return true;
        };
        layer.SetShow(true);
    }
};

TEST(StextLayer, DescriptorGoldenFields)
{
    StextValues v;
    v.show = true;
    v.horizontal = true;
    v.x = 100;
    v.y = 50;
    v.fontFace = QStringLiteral("黑体");
    // Size and edge width are list positions, not measures. Position 49 comes out as lfHeight 50,
    // while edge position 3 comes out as width 3, so the two lists do not start at the same
    // number.
    v.fontSize = 49;   // "50"
    v.edgeWidth = 3;   // "3"
    v.textAlpha = 255;
    v.edgeAlpha = 7;
    v.bgAlpha = 128;
    v.bgColour = capsway::Rgb(0, 0, 255);
    const Logo_Update_Param d = StextLayer::BuildDescriptor(v, QStringLiteral("晚间新闻"), 1);
    // The layer's fixed id; the show command in the hide test below carries the same 7.
    EXPECT_EQ(d.id, 7);
    EXPECT_EQ(d.type, 8);
    EXPECT_EQ(d.operation, 1);
    EXPECT_EQ(d.visible, 1);
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.y, 50);
    EXPECT_EQ(d.Text(), QStringLiteral("晚间新闻"));
    const FontAtrribute a = d.Attributes();
    EXPECT_EQ(a.font.lfHeight, 50);
    EXPECT_EQ(a.font.FaceName(), QStringLiteral("黑体"));
    // The text and edge colours were not set above, so these are the defaults of StextValues:
    // magenta text and a white edge.
    EXPECT_EQ(a.textColor, capsway::Rgb(255, 0, 255));
    EXPECT_EQ(a.edgeColor, 0x00FFFFFFu);
    EXPECT_EQ(a.edgeAlpha, 7);
    EXPECT_EQ(a.edgeWidth, 3);
    // Rgb(0, 0, 255) puts blue in the third byte, 0x00FF0000; alpha 128 is 0x80 and goes on top,
    // giving 0x80FF0000. The alpha is also sent separately in bkAlpha.
    EXPECT_EQ(a.bkColor, 0x80FF0000u);  // blue with the background alpha in the top byte
    EXPECT_EQ(a.bkAlpha, 128);
    EXPECT_EQ(a.repeat, 1);
    v.horizontal = false;
    v.show = false;  // a cleared show box still sends the layer, with visible 0
    const Logo_Update_Param vertical = StextLayer::BuildDescriptor(v, QStringLiteral("x"), 2);
    // The direction is carried by the type: 8 for horizontal text, 9 for vertical.
    EXPECT_EQ(vertical.type, 9);
    EXPECT_EQ(vertical.visible, 0);
    EXPECT_EQ(vertical.operation, 2);
}

TEST(StextLayer, ApplySendsSavesAndCommitsThenUpdates)
{
    Fixture f;
    f.layer.SetProgramName(QStringLiteral("/Media/News/Evening/clip01.mxf"));  // pending: only kept
    EXPECT_TRUE(f.link.commands.empty());
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::Sent);
    ASSERT_EQ(f.link.Updates().size(), 1u);
    // Operation 1 creates the layer in the renderer and 2 updates an existing one, so the second
    // apply below has to send 2.
    EXPECT_EQ(f.link.Updates()[0].operation, 1);
    EXPECT_EQ(f.link.Updates()[0].Text(), QStringLiteral("clip01"));
    EXPECT_EQ(f.saved.size(), 1u);
    EXPECT_FALSE(f.layer.ApplyEnabled());
    EXPECT_FALSE(f.layer.tracker.Pending());

    f.layer.x.Set(QStringLiteral("40"));
    // Setting a value does not go through the dialog, so the change notice is given by hand to
    // have the Apply state worked out again.
    f.layer.OnNotice(1);
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::Sent);
    EXPECT_EQ(f.link.Updates().back().operation, 2);
    EXPECT_EQ(f.link.Updates().back().x, 40);
}

TEST(StextLayer, ARefusedSendCommitsNothingAndKeepsApplyLit)
{
    Fixture f;
    f.layer.SetProgramName(QStringLiteral("/News/clip.mxf"));
    // A non-zero reply makes the link answer the update with a refusal. Created, the saved values
    // and the committed copies must all stay as they were, or the retry would go out as an update
    // of a layer that does not exist.
    f.link.replyStatus = 1;
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::Failed);
    EXPECT_EQ(f.layer.Created(), 0);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_TRUE(f.layer.tracker.Pending());
    f.link.replyStatus = 0;
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::Sent);
    EXPECT_EQ(f.link.Updates().back().operation, 1);  // still a create: the first never took
}

// An item start, by whether the layer was sent before and whether edits are pending.
struct ItemStartCase {
    const char* name;
    bool created;
    bool pending;
    size_t updatesSent;     // by the item start
    const char* textSent;
    int xSent;
};

class ItemStart : public ::testing::TestWithParam<ItemStartCase> {};

TEST_P(ItemStart, FollowsTheItemWithCommittedValuesOnly)
{
    const ItemStartCase& c = GetParam();
    Fixture f;
    f.layer.x.Set(QStringLiteral("30"));
    // The start-up push (not for a layer never applied): with no item yet the text is empty, so
    // nothing is created unless an item was already on air.
    if (c.created) f.layer.SetProgramName(QStringLiteral("/Media/Morning/a.mxf"));
    if (c.created || !c.pending) {
        // An apply with an empty text sends nothing but still commits x = 30. That is why the
        // not_created_clean item start can later create the layer by itself, with x 30 and
        // operation 1.
        ASSERT_EQ(f.layer.UpdateLogo(),
                  c.created ? StextLayer::ApplyOutcome::Sent : StextLayer::ApplyOutcome::NothingSent);
    }
    // Both counts are taken after the set-up apply, so the checks below measure the item start
    // alone.
    const size_t before = f.link.Updates().size();
    const size_t savesBefore = f.saved.size();
    if (c.pending) {
        f.layer.x.Set(QStringLiteral("99"));  // a half-made edit
        f.layer.OnNotice(1);
    }
    f.layer.SetProgramName(QStringLiteral("/Media/Evening/clip02.mxf"));
    const auto updates = f.link.Updates();
    // Has to be an ASSERT: with no update recorded, back() below would read from an empty vector.
    ASSERT_EQ(updates.size() - before, c.updatesSent) << c.name;
    if (c.updatesSent > 0) {
        EXPECT_EQ(updates.back().Text(), QString::fromUtf8(c.textSent)) << c.name;
        EXPECT_EQ(updates.back().x, c.xSent) << c.name;
        EXPECT_EQ(updates.back().operation, c.created ? 2 : 1) << c.name;
    }
    EXPECT_EQ(f.saved.size(), savesBefore) << c.name << ": an item start saves nothing";
    EXPECT_EQ(f.layer.ApplyEnabled(), c.pending) << c.name;
    EXPECT_EQ(f.layer.x.Changed(), c.pending) << c.name << ": pending edits stay pending";
    // The new path is remembered even when nothing was sent, so the next apply builds its text
    // from this item.
    EXPECT_EQ(f.layer.ProgramPath(), QStringLiteral("/Media/Evening/clip02"));
}

// With created_pending the new text goes out next to the committed x 30, not the typed 99. With
// not_created_pending there are no committed values to send, so the last two columns are not read.
INSTANTIATE_TEST_SUITE_P(CreatedAndPending, ItemStart, ::testing::Values(
    ItemStartCase{"created_clean", true, false, 1, "clip02", 30},
    ItemStartCase{"created_pending", true, true, 1, "clip02", 30},
    ItemStartCase{"not_created_clean", false, false, 1, "clip02", 30},
    ItemStartCase{"not_created_pending", false, true, 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StextLayer, AnEmptyTextHidesOnlyACreatedShownLayer)
{
    Fixture f;
    // Acts as a filter on the path: an item without "News" in it gives an empty text.
    f.layer.containingText.Set(QStringLiteral("News"));
    // Not created: an item outside the filter sends nothing.
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::NothingSent);
    EXPECT_TRUE(f.link.commands.empty());
    EXPECT_EQ(f.saved.size(), 1u);  // the apply still saves and commits

    // No apply is needed here: the earlier one left the layer with committed values and nothing
    // pending, so this matching item creates it.
    f.layer.SetProgramName(QStringLiteral("/News/a.mxf"));
    ASSERT_EQ(f.link.Updates().size(), 1u);
    f.layer.SetProgramName(QStringLiteral("/Sport/b.mxf"));
    // The two commands are the create for a.mxf and the hide for b.mxf. An empty text on a layer
    // that is on air is sent as a show command with visible 0, not as an update with an empty
    // caption.
    ASSERT_EQ(f.link.commands.size(), 2u);
    EXPECT_EQ(f.link.commands[1].index, capsway::kCmdShowLogo);
    EXPECT_EQ(f.link.commands[1].showId, 7);
    EXPECT_EQ(f.link.commands[1].showVisible, 0);
    // This flag is what keeps the following unmatched item from sending a second hide.
    EXPECT_FALSE(f.layer.Shown());
    // Hidden already: a second unmatched item sends nothing more.
    f.layer.SetProgramName(QStringLiteral("/Sport/c.mxf"));
    EXPECT_EQ(f.link.commands.size(), 2u);
    // The next matching item brings it back.
    f.layer.SetProgramName(QStringLiteral("/News/d.mxf"));
    EXPECT_EQ(f.link.Updates().back().Text(), QStringLiteral("d"));
    EXPECT_TRUE(f.layer.Shown());
}

TEST(StextLayer, ABadNumberKeepsTheLastGoodOneWithAMessage)
{
    Fixture f;
    std::vector<QString> notices;
    f.layer.notice = [&](const QString& n) { notices.push_back(n); };
    f.layer.SetProgramName(QStringLiteral("/a/b.mxf"));
    f.layer.x.Set(QStringLiteral("12"));
    // 300 is above the alpha limit of 255 and "abc" is no number. Each gives one notice and falls
    // back to its last good value, 255 and 0, while the valid x of 12 still goes out in the same
    // update.
    f.layer.textAlpha.Set(QStringLiteral("300"));
    f.layer.y.Set(QStringLiteral("abc"));
    EXPECT_EQ(f.layer.UpdateLogo(), StextLayer::ApplyOutcome::Sent);
    EXPECT_EQ(notices.size(), 2u);
    const FontAtrribute a = f.link.Updates().back().Attributes();
    EXPECT_EQ(f.link.Updates().back().x, 12);
    EXPECT_EQ(f.link.Updates().back().y, 0);
    EXPECT_EQ(a.textAlpha, 255);
}

TEST(StextLayer, ShowLayerOnlyForACreatedLayer)
{
    Fixture f;
    // Before a create there is nothing to show or hide, so the call returns false and the link
    // stays silent.
    EXPECT_FALSE(f.layer.ShowLayer(true));
    EXPECT_TRUE(f.link.commands.empty());
    // Nothing has been applied yet, so this only stores the path; the apply on the next line
    // creates the layer.
    f.layer.SetProgramName(QStringLiteral("/a/b.mxf"));
    f.layer.UpdateLogo();
    EXPECT_TRUE(f.layer.ShowLayer(false));
    EXPECT_EQ(f.link.commands.back().index, capsway::kCmdShowLogo);
}

}  // namespace
