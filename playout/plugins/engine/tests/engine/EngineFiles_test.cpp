// List files: saving (and what a failed save must not tell anybody), the backup's save folder, an
// unreadable list, the resume after a restart and old relay rows.
#include "OnAirTestSupport.h"

#include "Cuefolio/groups/GroupCodes.h"

#include <QDir>
#include <QFile>

using namespace onair_test;

namespace {

// Adds to the base fixture a real list folder and six one-byte clip files, clip0.mxf to clip5.mxf,
// under the test's own folder, so paths can be checked against files that exist.
class EngineFiles : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Cuefolio")));
        for (int i = 0; i < 6; ++i)
            Touch(m_dir.path() + QStringLiteral("/clip%1.mxf").arg(i));
    }
    // Leaves a file holding the single byte x, truncating an earlier one. The QFile closes when it
    // goes out of scope, so the byte is on disk on return. A failed ASSERT in here ends only this
    // helper; the calling test runs on with the failure recorded.
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QString ListFolder() const { return m_dir.path() + QStringLiteral("/Cuefolio"); }
};

// State 2 takes the path that announces a save and mirrors it to the store as SaveList. The backup
// cases below run in state 3, where the store sees SaveFile instead.
TEST_F(EngineFiles, ASavedListIsAnnouncedAndMirrored)
{
    m_engine->m_nConsultState = 2;
    const QString path = ListFolder() + QStringLiteral("/Morning.ply");
    EXPECT_EQ(m_engine->SaveCuefolio(path), 1);
    // The whole vector is compared, so a second notice, or another one beside it, fails the test
    // too.
    EXPECT_EQ(m_host->SentIds(QStringLiteral("Dupliq.dll")), std::vector<short>{CUEFOLIO_LIST_SAVED});
    EXPECT_EQ(m_engine->m_strListName, QStringLiteral("Morning.ply"));
    EXPECT_EQ(m_engine->m_strListPath, path);
    EXPECT_TRUE(m_engine->m_batWorker->Event().IsSet()) << "the save hook runs on the saved list";
    // The mirrored call carries the bare file name, while m_strListPath keeps the full path.
    EXPECT_EQ(m_store.CallsStartingWith("SaveList"), std::vector<std::string>{"SaveList Morning.ply"});
}

// The same call as in the test above, but the store reports failure. The return value turns to 0
// and each effect that a good save has must be absent: notice, save hook, mirrored call and new
// list name.
TEST_F(EngineFiles, AFailedSaveTellsNobody)
{
    m_engine->m_nConsultState = 2;
    m_store.m_saveResult = false;
    // Taken before the call, because the name must stay that of the list that was last in force,
    // whatever the fixture set it to.
    const QString before = m_engine->m_strListName;
    EXPECT_EQ(m_engine->SaveCuefolio(ListFolder() + QStringLiteral("/Morning.ply")), 0);
    EXPECT_TRUE(m_host->SentIds(QStringLiteral("Dupliq.dll")).empty());
    EXPECT_FALSE(m_engine->m_batWorker->Event().IsSet());
    EXPECT_TRUE(m_store.CallsStartingWith("SaveList").empty());
    EXPECT_EQ(m_engine->m_strListName, before);
}

struct BackupSaveCase {
    const char* name;  // relative to the list folder when it starts with '@'
    // Decides both the return value and whether exactly one SaveFile call or none is expected.
    bool saved;
    const char* why;
};

// Uses WithParamInterface rather than TestWithParam, because EngineFiles already brings in the
// test base class and a second copy of it would be ambiguous.
class EngineFilesBackupSave : public EngineFiles, public ::testing::WithParamInterface<BackupSaveCase> {};

TEST_P(EngineFilesBackupSave, TheBackupSavesOnlyIntoItsListFolder)
{
    const BackupSaveCase& c = GetParam();
    m_engine->m_nConsultState = 3;
    QString path = QString::fromUtf8(c.name);
    // The test folder is not known when the case table is built, so '@' stands for it until here.
    // "@../x.ply" becomes the list folder followed by "/../x.ply": the text starts with the list
    // folder although the file lies outside it, so comparing prefixes would not be enough to
    // refuse it.
    if (path.startsWith(QLatin1Char('@')))
        path = ListFolder() + QLatin1Char('/') + path.mid(1);
    EXPECT_EQ(m_engine->SaveCuefolio(path), c.saved ? 1 : 0) << c.why;
    const auto saves = m_store.CallsStartingWith("SaveFile");
    if (c.saved) {
        // Must be an ASSERT, as the next line reads the first element.
        ASSERT_EQ(saves.size(), 1u) << c.why;
        // Both accepted names have to reach the store as the same full path: "Evening.ply" is
        // completed with the list folder, and the dispatcher's full path stays as it is.
        EXPECT_EQ(saves[0], "SaveFile " + (ListFolder() + QStringLiteral("/Evening.ply")).toStdString());
    } else {
        EXPECT_TRUE(saves.empty()) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EngineFilesBackupSave,
    ::testing::Values(BackupSaveCase{"@Evening.ply", true, "the dispatcher's path in the list folder"},
                      BackupSaveCase{"Evening.ply", true, "a plain name"},
                      BackupSaveCase{"..\\x.ply", false, "a name leaving the folder"},
                      BackupSaveCase{"/tmp/x.ply", false, "an absolute name elsewhere"},
                      BackupSaveCase{"@../x.ply", false, "a path out of the list folder"}));

// The values set before the load stand for a list that is already running. A load that fails must
// return 0 and leave the row on air, the list name and the host's play state as they were.
TEST_F(EngineFiles, AnUnreadableListChangesNothing)
{
    m_engine->m_nConsultState = 2;
    const QString path = ListFolder() + QStringLiteral("/Broken.ply");
    // The file exists, so the refusal comes from the store failing to read it and not from a
    // missing file.
    Touch(path);
    m_store.m_loadResult = false;
    m_engine->m_nOnAirIndex = 4;
    m_engine->m_strListName = QStringLiteral("Morning.ply");
    m_host->m_nCuefolioPlayState = playout::kHostPlaying;
    EXPECT_EQ(m_engine->LoadCuefolio(path, 0, 0), 0);
    EXPECT_EQ(m_engine->m_nOnAirIndex, 4);
    EXPECT_EQ(m_engine->m_strListName, QStringLiteral("Morning.ply"));
    EXPECT_EQ(m_host->m_nCuefolioPlayState, playout::kHostPlaying);
    EXPECT_TRUE(m_host->SentIds(QStringLiteral("Dupliq.dll")).empty());
    EXPECT_TRUE(m_store.CallsStartingWith("ResetCuefolio").empty()) << "the backup is not sent the old list again";
}

// The row on air has to be found again by its state and id, not by its old position. Item 11 was
// at row 1 of 10, 11, 12; with 50 inserted in front it is at row 2, and that is the index
// expected.
TEST_F(EngineFiles, ARestartResumesTheItemOnAirAtItsBreakPoint)
{
    m_engine->m_nConsultState = 2;
    // The running list had ids 10, 11, 12; an item (id 50) was inserted before them, and 11 was on
    // air. The store numbers the items 0..3 when it reads the file again.
    ItemInfo inserted = Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo a = Clip(1, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo onAir = Clip(2, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo b = Clip(3, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    inserted.soleid = 50;
    a.soleid = 10;
    onAir.soleid = 11;
    b.soleid = 12;
    a.playstate = PLAYSTATE_PLAYED;
    onAir.playstate = PLAYSTATE_ON_AIR;
    // The rows come from here; the file touched below holds only a placeholder byte.
    m_store.m_fileItems = {inserted, a, onAir, b};
    Touch(m_dir.path() + QStringLiteral("/TempList.ply"));
    // The break point is filed under id 11, so it still fits after the rows have shifted. It lies
    // 20 seconds and 5 frames into the clip.
    m_engine->SaveBreakPoint(QString(), 11, Tc(0, 0, 20, 5));

    EXPECT_EQ(m_engine->LoadCuefolio(QString(), 0, 0), 1);
    EXPECT_EQ(m_engine->m_onAir.index, 2);
    EXPECT_EQ(m_engine->m_onAir.breakpoint, static_cast<std::int32_t>(Tc(0, 0, 20, 5)));
    EXPECT_EQ(m_card->CallCount("PLAY_MediaNextSeek"), 1u) << "the clip opens at its break point";
    EXPECT_EQ(m_card->CallCount("PLAY_MediaSwitch"), 1u);
}

// The card refuses to open the clip of the row that the file marks as on air. The engine must then
// not claim that it is playing, neither in its own index nor to the store or the host.
TEST_F(EngineFiles, AnItemThatCannotBePutOnAirIsNotAnnounced)
{
    m_engine->m_nConsultState = 2;
    ItemInfo onAir = Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    onAir.playstate = PLAYSTATE_ON_AIR;
    m_store.m_fileItems = {onAir, Clip(1, 0, 100, 100)};
    Touch(m_dir.path() + QStringLiteral("/TempList.ply"));
    m_card->SetResult("PLAY_MediaNextOpenEx", 3);
    // Still 1, because the list itself was loaded; only putting the item on air failed.
    EXPECT_EQ(m_engine->LoadCuefolio(QString(), 0, 0), 1);
    EXPECT_EQ(m_engine->m_nOnAirIndex, -1);
    EXPECT_TRUE(m_store.CallsStartingWith("SetInPlay 0").empty()) << "nothing is mirrored as on air";
    EXPECT_NE(m_host->m_nCuefolioPlayState, playout::kHostPlaying);
}

struct RelayCase {
    const char* path;
    int mediatype;
    // Equal to path when the row must be left alone.
    const char* converted;
};

class RelayListItem : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayListItem, OldRelayRowsBecomeLiveSources)
{
    const RelayCase& c = GetParam();
    ItemInfo item = Clip(0, 0, 100, 100);
    item.mediapath = QString::fromUtf8(c.path);
    const bool converted = playout::ConvertRelayListItem(item);
    // The function must return true exactly when it changed the path, so the expected result
    // follows from comparing the two table columns.
    EXPECT_EQ(converted, QString::fromUtf8(c.path) != QString::fromUtf8(c.converted)) << c.path;
    EXPECT_EQ(item.mediatype, c.mediatype) << c.path;
    EXPECT_EQ(item.mediapath, QString::fromUtf8(c.converted)) << c.path;
}

// Relay numbers 1, 3 and 8 become switcher inputs counted from zero: 0, 2 and 7. Numbers 9 and 10
// start again at zero as capture inputs 0 and 1. Number 12 and a suffix that is no number stay
// clips with their path unchanged.
INSTANTIATE_TEST_SUITE_P(Numbers, RelayListItem,
                         ::testing::Values(RelayCase{"转播1", playout::kMediaTypeSwitcher, "0"},
                                           RelayCase{"转播3", playout::kMediaTypeSwitcher, "2"},
                                           RelayCase{"转播8", playout::kMediaTypeSwitcher, "7"},
                                           RelayCase{"转播9", playout::kMediaTypeCapture, "0"},
                                           RelayCase{"转播10", playout::kMediaTypeCapture, "1"},
                                           RelayCase{"转播12", playout::kMediaTypeClip, "转播12"},
                                           RelayCase{"转播x", playout::kMediaTypeClip, "转播x"}));

}  // namespace
