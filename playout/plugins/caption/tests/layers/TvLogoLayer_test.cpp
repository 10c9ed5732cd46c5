// The station logo layer: which paths go on air, which are hidden with a message, and the hide of
// a created layer only.
#include "Capsway/layers/TvLogoLayer.h"

#include "support/RecordingRenderLink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using capsway::TvLogoLayer;
using capsway::TvLogoValues;
using capsway_test::RecordingRenderLink;

namespace {

// Checks the station logo layer with a recording link and real files in a temporary folder.
// Fixture::Apply plays the operator: it types a path, gives the change notice and applies. The
// path table then looks only at commands and saves added after its set-up, to tell an update from
// a hide and from no command at all. A missing file also raises a message box, yet still saves and
// commits; a failed send does neither. The last two tests cover the show flag and that failed
// send.
struct Fixture {
    RecordingRenderLink link;
    // Keeps working with the link, so the link has to be declared before it.
    TvLogoLayer layer{link};
    std::vector<TvLogoValues> saved;
    std::vector<std::pair<QString, QString>> boxes;
    QTemporaryDir dir;
    QString logo;
    Fixture()
    {
        layer.save = [this](const TvLogoValues& v) {
            saved.push_back(v);
            return true;
        };
        layer.messageBox = [this](const QString& caption, const QString& text) { boxes.emplace_back(caption, text); };
        logo = dir.filePath(QStringLiteral("logo.TGA"));
        QFile file(logo);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is no picture on purpose of the check: the layer tests that the file exists
        // and leaves its content alone.
        file.write("not really a picture");
    }
    void Apply(const QString& path)
    {
        layer.path.Set(path);
        layer.OnNotice(1);
        layer.UpdateLogo();
    }
};

struct PathCase {
    const char* name;
    // The placeholders are filled in at run time, because the temporary folder has no name yet
    // when the table is built.
    const char* path;  // "$LOGO" the existing file, "$DIR" the temporary folder
    bool createdBefore;
    bool sent;         // an update with this path
    bool hideSent;     // a show command with visible 0
    bool message;
};

class LogoPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LogoPaths, OnAirHiddenOrTold)
{
    const PathCase& c = GetParam();
    Fixture f;
    if (c.createdBefore) {
        f.Apply(f.logo);
        ASSERT_EQ(f.layer.Created(), 1);
    }
    // Leaves out what the set-up apply sent and saved when the layer was created beforehand.
    const size_t sentBefore = f.link.commands.size();
    const size_t savedBefore = f.saved.size();
    QString path = QString::fromUtf8(c.path);
    path.replace(QStringLiteral("$LOGO"), f.logo).replace(QStringLiteral("$DIR"), f.dir.path());
    f.Apply(path);

    const std::vector<capsway_test::RecordingRenderLink::Command> sent(f.link.commands.begin() + long(sentBefore), f.link.commands.end());
    // The last new command decides the outcome. With no new command both flags stay false, which
    // is the expected result for an empty path on a layer never created.
    const bool updated = !sent.empty() && sent.back().index == capsway::kCmdUpdateCgLogo;
    const bool hidden = !sent.empty() && sent.back().index == capsway::kCmdShowLogo;
    EXPECT_EQ(updated, c.sent) << c.name;
    EXPECT_EQ(hidden, c.hideSent) << c.name;
    if (hidden) {
        EXPECT_EQ(sent.back().showId, 1);
        EXPECT_EQ(sent.back().showVisible, 0);
    }
    if (updated) {
        const Logo_Update_Param& d = sent.back().layer;
        EXPECT_EQ(d.id, 1);
        EXPECT_EQ(d.type, 4);
        EXPECT_EQ(d.visible, 1);
        EXPECT_EQ(d.x, 10);
        EXPECT_EQ(d.y, 10);
        // A layer created by the set-up apply gets an update, 2; otherwise this is its create, 1.
        EXPECT_EQ(d.operation, c.createdBefore ? 2 : 1);
        EXPECT_EQ(d.Text(), path);
        EXPECT_EQ(d.Attributes().repeat, 1);
    }
    // Counts the boxes since the fixture was built; the set-up apply uses the existing file and so
    // adds none.
    EXPECT_EQ(f.boxes.size(), c.message ? 1u : 0u) << c.name;
    if (c.message && !f.boxes.empty()) {
        EXPECT_EQ(f.boxes[0].first, QStringLiteral("提示"));
        EXPECT_EQ(f.boxes[0].second, QStringLiteral("台标文件不存在,请检查!"));
    }
    // Shown, hidden or refused by a missing file: the apply saves, commits and puts Apply out.
    EXPECT_EQ(f.saved.size(), savedBefore + 1) << c.name;
    EXPECT_FALSE(f.layer.ApplyEnabled()) << c.name;
}

// The hide depends on the created layer and the message on the missing file, independently of each
// other. An empty path on a created layer hides without a message, a missing file on a new layer
// gives only the message, and a missing file on a created layer gives both. A folder exists on
// disk but is no file, so it counts as missing.
INSTANTIATE_TEST_SUITE_P(Paths, LogoPaths, ::testing::Values(
    PathCase{"existing_tga", "$LOGO", false, true, false, false},
    PathCase{"existing_tga_again", "$LOGO", true, true, false, false},
    PathCase{"empty_path", "", false, false, false, false},
    PathCase{"empty_path_created", "", true, false, true, false},
    PathCase{"missing_file", "$DIR/none.tga", false, false, false, true},
    PathCase{"missing_file_created", "$DIR/none.tga", true, false, true, true},
    // A wildcard would find logo.TGA through a file search; it is a name, and no such file exists.
    PathCase{"wildcard_name", "$DIR/*.TGA", true, false, true, true},
    PathCase{"a_folder", "$DIR", false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvLogoLayer, ShowOffHidesOnlyACreatedLayer)
{
    Fixture f;
    f.layer.show.Set(false);
    f.layer.OnFlagClicked();
    // Nothing was created, so there is nothing to hide, but the cleared flag is still saved.
    EXPECT_EQ(f.layer.UpdateLogo(), TvLogoLayer::ApplyOutcome::NothingSent);
    EXPECT_TRUE(f.link.commands.empty());
    EXPECT_EQ(f.saved.size(), 1u);

    f.layer.show.Set(true);
    f.layer.OnFlagClicked();
    EXPECT_TRUE(f.layer.ApplyEnabled());
    f.Apply(f.logo);
    ASSERT_EQ(f.link.Updates().size(), 1u);
    f.layer.show.Set(false);
    f.layer.OnFlagClicked();
    EXPECT_EQ(f.layer.UpdateLogo(), TvLogoLayer::ApplyOutcome::Hidden);
    EXPECT_EQ(f.link.commands.back().index, capsway::kCmdShowLogo);
    // Shown again: an update of the created layer.
    f.layer.show.Set(true);
    f.layer.UpdateLogo();
    // Hiding does not undo the create: the layer comes back with operation 2, not a second 1.
    EXPECT_EQ(f.link.Updates().back().operation, 2);
    // Passes when ShowLayer returns true, as it must for a created layer.
    EXPECT_FALSE(f.layer.ShowLayer(true) == false);
}

TEST(TvLogoLayer, AFailedSendKeepsTheValuesPending)
{
    Fixture f;
    // Here the send itself fails, unlike a refusal in the reply. The path must stay changed
    // against its committed copy, so that Apply stays lit and the same values can be sent again.
    f.link.sendResult = 1;
    f.Apply(f.logo);
    EXPECT_EQ(f.layer.Created(), 0);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_TRUE(f.layer.ApplyEnabled());
    EXPECT_TRUE(f.layer.path.Changed());
}

}  // namespace
