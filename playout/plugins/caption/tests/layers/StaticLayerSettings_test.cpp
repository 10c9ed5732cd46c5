// The static text and station logo saving into a real configuration file: what an apply and an
// item start leave in Airvane.cfg.
#include "Capsway/layers/StaticLayerSettings.h"
#include "Capsway/settings/LayerSettingsIo.h"

#include "support/RecordingRenderLink.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace capsway;
using capsway_test::RecordingRenderLink;

namespace {

// Puts the static text and logo layers on top of a temporary settings file and checks which
// operations reach the disk. SaveThrough ties a layer's save to a LayerSettingsIo, so UpdateLogo
// ends in a write, while SetProgramName has to leave the file's text as it was. ReadBack reloads
// the store and reads into a fresh struct, so a check sees what was stored and not what the layer
// still holds. The later tests cover the conversions between layer values and settings structs,
// and the notice raised when a write fails.
StaticTextSettings ReadBack(capsway_test::TempSettingsFile& file)
{
    file.Reload();
    LayerSettingsIo io(&file.Store());
    StaticTextSettings s;
    io.ReadStextSettings(s);
    return s;
}

// An item start, by whether the layer was on air and whether edits wait: what goes out, what the
// file holds afterwards, and what stays pending.
struct SavedCase {
    const char* name;
    bool created;
    bool pending;
    bool sent;
    int fileX;   // StextX in the file after the item start (-1: never written)
};

class ItemStartFile : public ::testing::TestWithParam<SavedCase> {};

TEST_P(ItemStartFile, SavesNothingAndKeepsPendingEditsPending)
{
    const SavedCase& c = GetParam();
    capsway_test::TempSettingsFile file;
    LayerSettingsIo io(&file.Store());
    RecordingRenderLink link;
    StextLayer layer(link);
    layer.fontFaces = {QStringLiteral("黑体")};
    layer.font.Select(0);
    layer.SetShow(true);
    std::vector<QString> notices;
    SaveThrough(layer, io, [&](const QString& n) { notices.push_back(n); });

    layer.x.Set(QStringLiteral("30"));
    if (c.created) layer.SetProgramName(QStringLiteral("/Media/Morning/a.mxf"));
    // Commits and stores x = 30 in three of the four cases. In not_created_clean no item is known
    // yet, so nothing goes on air, but the apply still saves. In not_created_pending it is skipped
    // and 30 stays uncommitted.
    if (c.created || !c.pending) layer.UpdateLogo();
    if (c.pending) {
        layer.x.Set(QStringLiteral("99"));
        layer.OnNotice(1);
    }
    // Taken after the set-up, so the comparison below covers the item start alone.
    const std::string before = file.Text();
    const size_t sentBefore = link.commands.size();
    layer.SetProgramName(QStringLiteral("/Media/Evening/clip02.mxf"));

    EXPECT_EQ(link.commands.size() > sentBefore, c.sent) << c.name;
    EXPECT_EQ(file.Text(), before) << c.name << ": an item start writes nothing";
    if (c.fileX >= 0) {
        EXPECT_EQ(ReadBack(file).x, c.fileX) << c.name;
    }
    EXPECT_EQ(layer.x.Changed(), c.pending) << c.name;
    EXPECT_EQ(layer.ApplyEnabled(), c.pending) << c.name;
    EXPECT_TRUE(notices.empty());

    // The next apply puts the edits on air and into the file.
    layer.UpdateLogo();
    // With pending edits the typed 99 replaces the stored 30; without them the apply writes 30
    // again.
    EXPECT_EQ(ReadBack(file).x, c.pending ? 99 : 30) << c.name;
    EXPECT_EQ(link.Updates().back().Text(), QStringLiteral("clip02")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(CreatedAndPending, ItemStartFile, ::testing::Values(
    SavedCase{"created_clean", true, false, true, 30},
    SavedCase{"created_pending", true, true, true, 30},
    SavedCase{"not_created_clean", false, false, true, 30},
    SavedCase{"not_created_pending", false, true, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StaticLayerSettings, RoundTripAndDefaultSelectionsKept)
{
    StextValues v;
    v.show = true;
    v.horizontal = true;
    v.x = 12;
    v.y = 34;
    v.font = 2;
    v.fontSize = 40;
    v.containingText = QStringLiteral("新闻");
    v.contentType = 3;
    v.textAlpha = 200;
    v.edgeAlpha = 10;
    v.bgAlpha = 128;
    v.edgeWidth = 5;
    v.textColour = 0x123456;
    v.edgeColour = 0x654321;
    v.bgColour = 0xFF0000;
    // The font travels as its list index, here 2, and the face name is expected to come back
    // empty.
    const StextValues back = FromStaticTextSettings(ToStaticTextSettings(v), StextValues{});
    v.fontFace.clear();
    EXPECT_EQ(back, v);

    StaticTextSettings missing;  // selections the file does not hold
    StextValues current;
    current.font = 4;
    current.fontSize = 49;
    current.contentType = 0;
    current.edgeWidth = 3;
    // The second argument supplies the fallback: a selection missing from the file keeps the
    // current one, including index 0, which must not be taken for "not set".
    const StextValues loaded = FromStaticTextSettings(missing, current);
    EXPECT_EQ(loaded.font, 4);
    EXPECT_EQ(loaded.fontSize, 49);
    EXPECT_EQ(loaded.contentType, 0);
    EXPECT_EQ(loaded.edgeWidth, 3);

    const TvLogoValues logo{false, 7, 8, QStringLiteral("/cg/台标.tga")};
    EXPECT_EQ(FromStationLogoSettings(ToStationLogoSettings(logo)), logo);
}

TEST(StaticLayerSettings, AFailedSaveReachesTheNoticeLine)
{
    capsway_test::TempSettingsFile file;
    LayerSettingsIo io(&file.Store());
    RecordingRenderLink link;
    TvLogoLayer layer(link);
    std::vector<QString> notices;
    SaveThrough(layer, io, [&](const QString& n) { notices.push_back(n); });
    layer.UpdateLogo();  // empty path: hidden, saved
    EXPECT_TRUE(notices.empty());
    file.Reload();
    StationLogoSettings s;
    // A marker the read has to replace: 10 is the logo layer's own x, which this test has not
    // touched before the save.
    s.x = -5;
    io.ReadTvlogoSettings(s);
    EXPECT_EQ(s.x, 10);
    file.MakeUnwritable();
    layer.x.Set(QStringLiteral("20"));
    layer.UpdateLogo();
    // The value was changed to 20 and the write refused, which must give exactly one notice.
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
