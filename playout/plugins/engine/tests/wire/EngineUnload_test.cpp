// Closing the playlist with an item on air, as the plug-in's unload does it: the grid's shutdown
// over the real controller and engine, a real play logger, and the stepped card playing a clip.
// The as-run entry of the item on air must be closed as an unload, and the working copy of the
// list the next start resumes must never be overwritten by the emptied list.
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "CuefolioTesting/QuietPlayLogHost.h"
#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/grid/QXCuefolioCtrl.h"
#include "Cuefolio/wire/EngineWire.h"
#include "TestClips.h"
#include "edit/EditFakes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
using engine_test::EngineParts;
using engine_test::MakeItem;

namespace {

// Every value of one element in every day file of the as-run folder.
QStringList AsRunColumn(const QString& root, const QString& element)
{
    QStringList out;
    const QDir folder(root + QStringLiteral("/Log/Playlog"));
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(element));
        for (auto it = re.globalMatch(text); it.hasNext();)
            out << it.next().captured(1);
    }
    return out;
}

TEST(EngineUnload, ClosesTheEntryOnAirAndNeverSavesTheEmptiedList)
{
    EngineParts parts;
    const std::filesystem::path media = std::filesystem::path(parts.folder.toStdString()) / "media";
    std::filesystem::create_directories(media);
    {
        std::lock_guard lock(parts.host->m_csConfig);
        parts.host->m_strMediaDir = QString::fromStdString(media.string());
    }
    parts.host->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<engine_test::QuietPlayLogHost>(parts.folder), parts.wall));
    std::vector<ItemInfo> items;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mkv";
        vexmira_test::WriteVideoClip(media / name, 250, 25, 1);
        ItemInfo item = MakeItem(i + 1, PLAYMODE_SEQUENCE);
        item.mediapath = QStringLiteral("MediaMain\\") + QString::fromStdString(name);
        item.totallen = static_cast<std::int32_t>(playout::PackTimeCode(0, 0, 10, 0));
        item.outpoint = item.totallen;
        items.push_back(item);
    }
    parts.SetList(items);

    playout::EditEngineBridge bridge(*parts.engine);
    edit_test::FakeHost host;
    edit_test::FakeProbe probe;
    CFaceObj face(bridge, host, probe);
    playout::grid::GridTexts texts;
    texts.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
    texts.switcherName = texts.captureName = [](unsigned) { return QString(); };
    texts.displayPath = [](const QString& p) { return p; };
    playout::grid::QXCuefolioCtrl grid(face, bridge, texts, {});
    grid.InitCtrl(20, QStringLiteral("Sans"));  // starts the controller and the engine's workers
    ASSERT_TRUE(edit_test::WaitIdle(face));
    ASSERT_TRUE(parts.pacer.WaitIdle());

    parts.engine->PlayProgramFromBegin();
    ASSERT_TRUE(parts.pacer.WaitIdle());
    for (int frame = 0; frame < 75; ++frame) {  // three seconds into the first clip
        parts.AdvanceCard(1);
        ASSERT_TRUE(parts.pacer.Advance(40ms)) << "frame " << frame;
    }
    ASSERT_EQ(parts.engine->m_nOnAirIndex.load(), 0) << "the first clip is on air";
    parts.store.ClearJournal();

    grid.UnloadCtrl();
    // The plug-in's frame unloads the engine once more after the grid; time passes in between, in
    // which an automatic save may fall due.
    ASSERT_TRUE(parts.pacer.Advance(3000ms, 100ms));
    parts.engine->LogicUnload();
    bridge.Detach();
    parts.host->AdoptPlayLogger(std::unique_ptr<CPlayLogger>());  // joins its writer

    const QStringList journal = parts.store.Journal();
    const qsizetype cleared = journal.indexOf(QStringLiteral("ClearItems()"));
    ASSERT_GE(cleared, 0) << journal.join('\n').toStdString();
    for (qsizetype i = cleared; i < journal.size(); ++i)
        EXPECT_FALSE(journal[i].startsWith(QStringLiteral("SaveFile("))) << "the emptied list was saved: " << journal[i].toStdString();

    const QStringList types = AsRunColumn(parts.folder, QStringLiteral("BreakType"));
    EXPECT_TRUE(types.contains(QStringLiteral("11"))) << "no unload entry; break types: " << types.join(',').toStdString();
}

}  // namespace
