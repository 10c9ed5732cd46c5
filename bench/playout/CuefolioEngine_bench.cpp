// The playout engine's passes that run all day long, and its list edits, which hold the list lock:
//   time code   one time-code pass on the software card, the deck one frame on   goal: under 50 us
//   auto-save   one pass with nothing changed on a 2,000-item store             goal: under 100 us
//               (fingerprint, and the break point written)
//   insert, delete, update   one edit of a 2,000-row mixed list, with the list's  goal: under 1 ms each
//               notice, a no-op owner and a recording store
//   list        a whole 2,000-row list from the editing station (UpdateCuefolio)  goal: under 20 ms
// Medians of repeated runs, sources all available (a fake check). Each result is checked first
// (exit code 2 when one is wrong); then one verdict line per goal.
#include "BenchVerdict.h"

#include "CuefolioTesting/EngineFixture.h"
#include "TestClips.h"

#include "Corestead/card/PackedTimeCode.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

namespace {

constexpr int kRows = 2'000;
constexpr int kRounds = 301;

class NoOwner final : public playout::IEngineOwner {
public:
    void QueueLoadList(const QString&, int) override {}
    void SynLogicData(int, const std::vector<ItemInfo>&, int, const QString&, int) override {}
    void SetPendingCommand(int) override {}
};

std::vector<ItemInfo> MixedList()
{
    std::vector<ItemInfo> items;
    std::int32_t timed = 6 * 3'600'000;
    for (int i = 0; items.size() < static_cast<std::size_t>(kRows); ++i) {
        switch (i % 4) {
        case 0:
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_SEQUENCE, 60'000));
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_INSERT_POINT, 5'000, 20'000));
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_INSERTED, 5'000));
            break;
        case 1:
            timed += 600'000;
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_FILLER, 20'000));
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_TIMED, 120'000, timed));
            break;
        case 2:
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_TIMED_INSERT, 30'000, timed + 60'000));
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_INSERTED, 10'000));
            break;
        default:
            items.push_back(engine_test::MakeItem(static_cast<int>(items.size()) + 1, PLAYMODE_SEQUENCE, 30'000));
            break;
        }
    }
    items.resize(kRows);
    return items;
}

std::vector<double> Micros(std::vector<double> ms)
{
    for (double& v : ms)
        v *= 1000.0;
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Verdicts verdicts("CuefolioEngine_bench");
    playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });

    // ---- time code
    {
        engine_test::EngineParts parts;
        CQXLogicControl& e = *parts.engine;
        e.m_nConsultState = 2;
        const auto clip = std::filesystem::path(parts.folder.toStdString()) / "bench.mkv";
        vexmira_test::WriteVideoClip(clip, 2 * kRounds + 50, 25, 1);
        unsigned id = 0;
        parts.host->m_card.MediaNextOpenEx(vexmira_test::Wide(clip).c_str(), id);
        parts.host->m_card.MediaSwitch();
        {
            std::lock_guard lock(e.m_csOnAir);
            e.m_onAir = engine_test::MakeItem(1, PLAYMODE_SEQUENCE, 60'000);
            e.m_onAir.index = 0;
            e.m_nOnAirIndex = 0;
            e.m_onAirInfo = e.BuildProgramInfo(e.m_onAir);
        }
        std::vector<double> samples;
        for (int i = 0; i < kRounds; ++i) {
            parts.AdvanceCard(1);
            samples.push_back(bench::TimeMs([&] { e.TimeCodePass(); }));
            parts.host->ClearRecords();
        }
        const bool reported = !parts.store.JournalOf(QStringLiteral("SetTimeStamp")).isEmpty();
        if (verdicts.CheckResult(reported, "the time-code pass reports the deck's position"))
            verdicts.Judge("time-code pass (us)", Micros(samples), bench::Better::Lower, 50.0);
    }

    // ---- auto-save with nothing changed
    {
        engine_test::EngineParts parts(engine_test::LocalTime(2026, 3, 2, 10), false);
        CQXLogicControl& e = *parts.engine;
        parts.store.SetItems(MixedList());
        e.AutoSaveList();
        parts.pacer.Advance(std::chrono::milliseconds(1'000));
        e.AutoSaveList();  // the first real pass saves
        const int saved = parts.store.SavedCount();
        std::vector<double> samples;
        for (int i = 0; i < kRounds; ++i) {
            parts.pacer.Advance(std::chrono::milliseconds(1'000));
            samples.push_back(bench::TimeMs([&] { e.AutoSaveList(); }));
        }
        if (verdicts.CheckResult(parts.store.SavedCount() == saved, "an unchanged list is not saved again"))
            verdicts.Judge("auto-save pass, no change (us)", Micros(samples), bench::Better::Lower, 100.0);
    }

    // ---- edits
    {
        engine_test::EngineParts parts(engine_test::LocalTime(2026, 3, 2, 5), false);
        CQXLogicControl& e = *parts.engine;
        NoOwner owner;
        e.m_pFaceObj = &owner;
        e.m_nConsultState = 2;
        parts.SetList(MixedList());
        std::vector<double> inserts, deletes, updates;
        for (int i = 0; i < kRounds / 3; ++i) {
            const int row = kRows / 2 + (i % 7);
            std::vector<ItemInfo> one{engine_test::MakeItem(0, PLAYMODE_SEQUENCE, 30'000)};
            inserts.push_back(bench::TimeMs([&] { e.InSertData(row, one); }));
            playout::UpdateDataArgs args;
            args.row = row;
            e.GetItemByRow(row, &args.item);
            args.item.remark = QStringLiteral("r%1").arg(i);
            updates.push_back(bench::TimeMs([&] { e.UpdateData(args); }));
            deletes.push_back(bench::TimeMs([&] { e.DeleteData(row); }));
            parts.host->ClearRecords();
            parts.store.ClearJournal();
        }
        if (verdicts.CheckResult(e.GetItemCount() == kRows, "inserts and deletes keep the row count")) {
            verdicts.Judge("insert in 2,000 rows (ms)", inserts, bench::Better::Lower, 1.0);
            verdicts.Judge("delete in 2,000 rows (ms)", deletes, bench::Better::Lower, 1.0);
            verdicts.Judge("update in 2,000 rows (ms)", updates, bench::Better::Lower, 1.0);
        }

        std::vector<double> lists;
        bool applied = true;
        for (int i = 0; i < 21; ++i) {
            std::vector<ItemInfo> received = MixedList();
            lists.push_back(bench::TimeMs([&] { applied = applied && e.UpdateCuefolio(received) == playout::kUpdateApplied; }));
            parts.host->ClearRecords();
            parts.store.ClearJournal();
        }
        if (verdicts.CheckResult(applied && e.GetItemCount() == kRows, "a whole list is applied"))
            verdicts.Judge("whole list of 2,000 rows (ms)", lists, bench::Better::Lower, 20.0);
    }
    playout::SetSourceAvailabilityCheck({});
    return verdicts.ExitCode();
}
