// The group model's schedule pass and playout queries on a 5,000-item mixed list. The engine runs
// them under its list lock after every edit (schedule) and on every item change (next item, and the
// item on air by the clock when it joins a list), so they must stay far below a frame:
//   schedule   CalcStartTimes over every group in list order      goal: under 2 ms
//   next       GetNextPlayable for an item in the last sequence   goal: under 50 us
//              block, after finding the group that holds it by
//              the groups' item counts, as the engine does
//   find       FindAtTime for a time in the last sequence block:  goal: under 50 us
//              the last timing group starting at or before it,
//              then the sequence and timing groups behind it
// Medians of repeated runs; sources are all available (a fake check: no file system in the loop).
// Prints the times and one verdict line, PASS or MISS
// (exit code 2 only when the answers are wrong).
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 5'000;
constexpr int kRepetitions = 201;
constexpr double kScheduleGoalMs = 2.0;
constexpr double kQueryGoalUs = 50.0;

ItemInfo Item(int soleid, int playmode, std::uint32_t lengthMs, std::uint32_t starttime = 0)
{
    ItemInfo item;
    item.soleid = soleid;
    item.playmode = playmode;
    item.outpoint = static_cast<std::int32_t>(MsToTimeCode(lengthMs, 25));
    item.totallen = item.outpoint;
    item.starttime = static_cast<std::int32_t>(starttime);
    item.mediapath = QStringLiteral("MediaMain\\bench\\%1.mxf").arg(soleid);
    return item;
}

// Sequence blocks with two insert points, timed items with two fillers and an insert point, and
// timed inserts with two inserted items, in turn, until kItems items.
std::vector<std::unique_ptr<CProgramObj>> MakeList()
{
    std::vector<std::unique_ptr<CProgramObj>> groups;
    int id = 1;
    int index = 0;
    std::uint32_t planned = 6 * 3'600'000u;
    while (index < kItems) {
        std::unique_ptr<CProgramObj> group;
        switch (groups.size() % 3) {
        case 0: {
            auto seq = std::make_unique<CSequenceGroup>(Item(id++, PLAYMODE_SEQUENCE, 300'000));
            seq->m_items.push_back(Item(id++, PLAYMODE_INSERT_POINT, 0, 60'000));
            seq->m_items.push_back(Item(id++, PLAYMODE_INSERTED, 15'000));
            seq->m_items.push_back(Item(id++, PLAYMODE_INSERT_POINT, 0, 120'000));
            seq->m_items.push_back(Item(id++, PLAYMODE_INSERTED, 15'000));
            planned += 330'200;
            group = std::move(seq);
            break;
        }
        case 1: {
            planned += 60'000;  // the fillers fill a minute before the timed start
            const ItemInfo head = Item(id + 2, PLAYMODE_TIMED, 200'000, planned);
            auto timing = std::make_unique<CTimingGroup>(head);
            timing->m_items = {Item(id, PLAYMODE_FILLER, 20'000), Item(id + 1, PLAYMODE_FILLER, 20'000), head,
                               Item(id + 3, PLAYMODE_INSERT_POINT, 0, 90'000), Item(id + 4, PLAYMODE_INSERTED, 10'000)};
            id += 5;
            planned += 210'080;
            group = std::move(timing);
            break;
        }
        default: {
            // Inside the content before it: it pushes what follows.
            auto insert = std::make_unique<CTimingInsertGroup>(Item(id++, PLAYMODE_TIMED_INSERT, 30'000, planned - 5'000));
            insert->m_items.push_back(Item(id++, PLAYMODE_INSERTED, 10'000));
            insert->m_items.push_back(Item(id++, PLAYMODE_INSERTED, 10'000));
            planned += 50'120;
            group = std::move(insert);
            break;
        }
        }
        const int answer = group->Rebuild(index);
        if (answer != GROUP_OK) {
            std::printf("check FAILED CuefolioGroups_bench: list building failed: group %zu answered %d\n", groups.size(), answer);
            std::exit(2);
        }
        index += static_cast<int>(group->m_items.size());
        groups.push_back(std::move(group));
    }
    return groups;
}

void SchedulePass(std::vector<std::unique_ptr<CProgramObj>>& groups)
{
    std::uint32_t clock = static_cast<std::uint32_t>(groups.front()->m_head.starttime);
    int count = 0;
    for (auto& group : groups)
        group->CalcStartTimes(&count, &clock, group->m_items);
    for (auto& group : groups)
        if (auto* insert = dynamic_cast<CTimingInsertGroup*>(group.get()))
            insert->m_timedState = 1;
}

template <class F>
double MedianMicroseconds(F&& work)
{
    std::vector<double> times;
    times.reserve(kRepetitions);
    for (int r = 0; r < kRepetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRepetitions / 2, times.end());
    return times[kRepetitions / 2];
}

}  // namespace

int main()
{
    playout::SetSourceAvailabilityCheck([](int, const QString&) { return 1; });
    auto groups = MakeList();
    int items = 0;
    for (const auto& group : groups)
        items += static_cast<int>(group->m_items.size());
    SchedulePass(groups);

    const double scheduleUs = MedianMicroseconds([&] { SchedulePass(groups); });

    // The last sequence block's first inserted item is on air: the engine asks the groups in turn.
    CProgramObj* lastSequence = nullptr;
    for (auto& group : groups)
        if (dynamic_cast<CSequenceGroup*>(group.get()) && !dynamic_cast<CTimingGroup*>(group.get()))
            lastSequence = group.get();
    const int onAir = lastSequence->m_items[2].index;
    int nextAnswer = 0;
    ItemInfo out;
    const double nextUs = MedianMicroseconds([&] {
        int first = 0;
        for (auto& group : groups) {
            const int count = static_cast<int>(group->m_items.size());
            if (onAir < first + count) {
                nextAnswer = group->GetNextPlayable(onAir, 0, &out, group->m_items, 0);
                break;
            }
            first += count;
        }
    });

    // A time inside the last sequence block's head, after its first insert.
    const std::uint32_t t = static_cast<std::uint32_t>(lastSequence->m_head.starttime) + 100'000;
    int found = 0;
    const double findUs = MedianMicroseconds([&] {
        found = 0;
        std::size_t from = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (dynamic_cast<CTimingGroup*>(groups[g].get()) &&
                static_cast<std::uint32_t>(groups[g]->m_head.starttime) <= t)
                from = g;
        for (std::size_t g = from; g < groups.size(); ++g) {
            CProgramObj* group = groups[g].get();
            if (!dynamic_cast<CSequenceGroup*>(group))
                continue;  // timed inserts are asked by the engine only inside the window it checks
            if (group->FindAtTime(t, &out, nullptr, static_cast<std::uint32_t>(group->m_head.starttime), 0, 0)) {
                found = 1;
                break;
            }
        }
    });
    playout::SetSourceAvailabilityCheck({});

    const bool correct = nextAnswer == NEXT_FOUND && found == 1 && out.soleid == lastSequence->m_head.soleid;
    const bool pass = scheduleUs / 1000.0 < kScheduleGoalMs && nextUs < kQueryGoalUs && findUs < kQueryGoalUs;
    std::printf("list: %d items in %zu groups\n", items, groups.size());
    std::printf("schedule pass   %8.1f us   (goal < %.0f us)\n", scheduleUs, kScheduleGoalMs * 1000.0);
    std::printf("GetNextPlayable %8.1f us   (goal < %.0f us)\n", nextUs, kQueryGoalUs);
    std::printf("FindAtTime      %8.1f us   (goal < %.0f us)\n", findUs, kQueryGoalUs);
    if (!correct) {
        std::printf("check FAILED CuefolioGroups_bench: queries gave wrong answers (next %d, found %d)\n", nextAnswer, found);
        return 2;
    }
    std::printf("verdict %s CuefolioGroups_bench: schedule pass under %.0f ms, queries under %.0f us\n",
                pass ? "PASS" : "MISS", kScheduleGoalMs, kQueryGoalUs);
    return 0;
}
