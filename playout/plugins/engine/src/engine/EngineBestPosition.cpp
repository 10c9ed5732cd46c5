// Joining the list at the item the plan puts on air now, at the position the plan has reached.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"

#include <algorithm>
#include <mutex>

using playout::engine::Log;

namespace {

// Limits instead of wrapping: -5 becomes 0, where a plain cast would give a time near the top of
// the range.
std::uint32_t ClampToU32(std::int64_t value)
{
    if (value < 0)
        return 0;
    if (value > static_cast<std::int64_t>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

// Any other answer, including the 0 used when there is no host frame, counts as no.
constexpr long kAnswerYes = 6;
constexpr unsigned int kYesNo = 4;

}  // namespace

// Looks for a timed insert that starts strictly inside the span. From 1000 with a span of 500,
// starts of 1001 to 1499 match, 1000 and 1500 do not. The first match in list order is taken, and
// both arguments keep their values when 0 is returned.
int CQXLogicControl::FindInsertInSpan(std::uint32_t* start, std::uint32_t* span)
{
    if (start == nullptr || span == nullptr)
        return 0;
    // Callers in this code already hold the list lock when they come here, so m_csList has to be
    // recursive.
    std::lock_guard lock(m_csList);
    const std::int64_t from = *start;
    const std::int64_t to = from + *span;  // 64-bit: a span near the top of the range must not wrap
    for (const auto& group : m_groups) {
        if (!group || dynamic_cast<CTimingInsertGroup*>(group.get()) == nullptr)
            continue;
        const std::int64_t s = static_cast<std::uint32_t>(group->m_head.starttime);
        if (s > from && s < to) {
            *start = static_cast<std::uint32_t>(s);
            *span = group->GetEndTime(0);
            return 1;
        }
    }
    return 0;
}

// Finds a timed item that has come due further down the list while an earlier block would still
// claim the clock. It searches from the end, so the last started timed group that covers the
// clock, itself or through the blocks behind it, wins.
int CQXLogicControl::FindLaterStartedTimedGroup(std::uint32_t clockMs, int firstGroup, ItemInfo* out)
{
    std::lock_guard lock(m_csList);
    const int count = static_cast<int>(m_groups.size());
    // firstGroup equals the count when the block already placed is the last one; there is nothing
    // behind it then.
    if (out == nullptr || firstGroup < 0 || firstGroup >= count)
        return 0;
    for (int c = count - 1; c >= firstGroup; --c) {
        CProgramObj* group = m_groups[static_cast<std::size_t>(c)].get();
        if (group == nullptr || dynamic_cast<CTimingGroup*>(group) == nullptr)
            continue;
        const std::uint32_t start = static_cast<std::uint32_t>(group->m_head.starttime);
        // Not due yet. With the clock at 10:00, a group of 11:00 is passed over and one of 09:00
        // further up is tried.
        if (start > clockMs)
            continue;
        // Takes the interrupted item that FindAtTime reports, which this search does not use.
        ItemInfo scratch;
        scratch.index = -1;
        if (group->FindAtTime(clockMs, out, &scratch, start, 0, 0))
            return 1;
        // The clock is past the timed group itself, so the plain sequence groups that follow it
        // are tried. The first group of another kind ends the chain and the whole search.
        for (int k = c + 1; k < count; ++k) {
            CProgramObj* after = m_groups[static_cast<std::size_t>(k)].get();
            if (after == nullptr)
                continue;
            // A timed group is a sequence group too, but it is not a continuation of this block.
            if (dynamic_cast<CSequenceGroup*>(after) == nullptr || dynamic_cast<CTimingGroup*>(after) != nullptr)
                return 0;
            if (after->FindAtTime(clockMs, out, &scratch, static_cast<std::uint32_t>(after->m_head.starttime), 0, 0))
                return 1;
        }
    }
    return 0;
}

int CQXLogicControl::FindBestPositionItem(ItemInfo* found, ItemInfo* interrupted)
{
    // Three steps in a fixed order: the loop position, the day of the list, then the plan at the
    // present clock. The loop comes first because a result of 0 from it also means that the plan
    // applies.
    if (found == nullptr || interrupted == nullptr)
        return 0;
    std::lock_guard lock(m_csList);
    // Once loop play has wrapped, the plan of the list's first pass no longer says what airs now.
    if (FindLoopPosition(found, interrupted))
        return 1;
    const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    platform::OleDate base;
    GetStartDate(&base);
    // Compared with the start of the planned day: tomorrow 00:00 is later than today 23:00, so
    // nothing is found, while today 00:00 lets the search go on. An invalid date skips the check.
    if (now.IsValid() && base.IsValid() && base.DateOnly() > now)
        return 0;  // a list planned for a later day has nothing on air now
    return FindBestPositionAt(ClampToU32(GetPlayClockMs()), found, interrupted);
}

int CQXLogicControl::FindLoopPosition(ItemInfo* found, ItemInfo* interrupted)
{
    // Zero means that the list is in its first pass; PlayProgramFromBegin puts it back to that.
    const std::int64_t loopStart = m_nLoopStartMs.load();
    if (!m_bLoop.load() || loopStart <= 0 || m_groups.empty() || !m_groups.front())
        return 0;
    // The clock counts in units of 100 ns, so 10,000 of them make a millisecond. A negative result
    // means the clock now stands before the wrap, and the plan is used.
    const std::int64_t elapsed = PlayClockNow().ticks / 10'000 - loopStart;
    if (elapsed < 0)
        return 0;
    interrupted->index = -1;
    CProgramObj* first = m_groups.front().get();
    if (auto* timing = dynamic_cast<CTimingGroup*>(first); timing != nullptr) {
        // The list's first item is timed and its time has passed: after the wrap it waits for the
        // same time the next day, and its lead-in fillers play in a loop until then. Once it is
        // due, the list is back on its plan.
        if (GetPlayClockMs() >= static_cast<std::int64_t>(static_cast<std::uint32_t>(timing->m_head.starttime)))
            return 0;
        // Adds up the fillers whose source can be refreshed; the walk below skips the same ones,
        // or the remainder would not fit them.
        std::int64_t span = 0;
        for (const auto& filler : timing->m_fillers)
            if (filler && RefreshGroupHeadSource(filler.get()))
                span += TimeCodeDurationMs(static_cast<std::uint32_t>(filler->m_head.outpoint),
                                           static_cast<std::uint32_t>(filler->m_head.inpoint),
                                           static_cast<unsigned>(filler->m_head.mediafps));
        // No usable filler: the remainder below would divide by zero.
        if (span <= 0)
            return 0;
        // Fillers of 30 s and 20 s make a span of 50 s. After 130 s the remainder is 30 s: it is
        // not below the first length, so 0 s is left and the second filler is found at its start.
        std::int64_t offset = elapsed % span;
        for (const auto& filler : timing->m_fillers) {
            if (!filler || !RefreshGroupHeadSource(filler.get()))
                continue;
            const std::int64_t length = TimeCodeDurationMs(static_cast<std::uint32_t>(filler->m_head.outpoint),
                                                           static_cast<std::uint32_t>(filler->m_head.inpoint),
                                                           static_cast<unsigned>(filler->m_head.mediafps));
            if (offset < length) {
                filler->GetHeadItem(found);
                // The break point is the time already run inside the filler, counted from its in
                // point.
                found->breakpoint = static_cast<std::int32_t>(
                    MsToTimeCode(static_cast<std::uint32_t>(offset), filler->m_head.mediafps));
                Log("FindLoopPosition", QString::fromUtf8("循环垫片位置:第%1条,%2 ms").arg(found->index + 1).arg(offset));
                return 1;
            }
            offset -= length;
        }
        // Reached if a filler counted in the sum could no longer be refreshed during the walk.
        return 0;
    }
    // A list of no timed items runs pass after pass at its own length, each from its first item.
    std::int64_t start = -1;
    std::int64_t end = 0;
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        // One timed group or timed insert anywhere ties the list to the clock, so the pass length
        // says nothing and the plan decides.
        if (dynamic_cast<CTimingGroup*>(group.get()) != nullptr || dynamic_cast<CTimingInsertGroup*>(group.get()) != nullptr)
            return 0;
        if (start < 0)
            start = static_cast<std::uint32_t>(group->m_head.starttime);
        // The pass ends with the latest end among the groups, which need not be that of the last
        // group.
        end = std::max<std::int64_t>(end, group->GetEndTime(0));
    }
    if (start < 0 || end <= start)
        return 0;
    // A list planned from 10:00 to 11:00 that wrapped 90 minutes ago is 30 minutes into a pass, so
    // it is searched as if the clock read 10:30.
    const std::int64_t offset = elapsed % (end - start);
    Log("FindLoopPosition", QString::fromUtf8("循环播放位置:%1 ms").arg(offset));
    return FindBestPositionAt(static_cast<std::uint32_t>(start + offset), found, interrupted);
}

int CQXLogicControl::FindBestPositionAt(std::uint32_t clock, ItemInfo* found, ItemInfo* interrupted)
{
    // Asks the groups in list order and takes the first that has an item at the clock, unless a
    // timed group further down has started since. Returns 0 with nothing placed.
    std::lock_guard lock(m_csList);
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        CProgramObj* group = m_groups[g].get();
        if (group == nullptr)
            continue;
        // Cleared for the next group, so that an interrupted item reported by a group that placed
        // nothing does not survive.
        interrupted->index = -1;
        int placed = 0;
        const std::uint32_t groupStart = static_cast<std::uint32_t>(group->m_head.starttime);
        if (dynamic_cast<CTimingInsertGroup*>(group) != nullptr) {
            placed = group->FindAtTime(clock, found, interrupted, groupStart, 0, 0);
        } else {
            std::int64_t start = groupStart;
            // Fillers run ahead of their timed item, so the block begins with the first of them if
            // that is earlier. An insert that falls among the fillers is then found too.
            if (auto* timing = dynamic_cast<CTimingGroup*>(group); timing != nullptr && !timing->m_fillers.empty() &&
                                                                   timing->m_fillers.front())
                start = std::min<std::int64_t>(start, static_cast<std::uint32_t>(timing->m_fillers.front()->m_head.starttime));
            const std::int64_t end = group->GetEndTime(0);
            std::uint32_t insertStart = static_cast<std::uint32_t>(start);
            std::uint32_t insertLength = ClampToU32(end - start);
            if (FindInsertInSpan(&insertStart, &insertLength)) {
                // The groups place an item by their own schedule only: the timed insert that breaks
                // into this block is applied here. Inside it, the insert is on air and the block's
                // item at the cut is the interrupted one; behind it the block runs late by its length.
                const std::int64_t insertEnd = static_cast<std::int64_t>(insertStart) + insertLength;
                ItemInfo scratch;
                if (clock >= insertStart && clock < insertEnd) {
                    // FindInsertInSpan reports times and not the group, so the group is found
                    // again by its start time.
                    CProgramObj* insert = nullptr;
                    for (const auto& other : m_groups)
                        if (other && dynamic_cast<CTimingInsertGroup*>(other.get()) != nullptr &&
                            static_cast<std::uint32_t>(other->m_head.starttime) == insertStart)
                            insert = other.get();
                    if (insert != nullptr && insert->FindAtTime(clock, found, &scratch, insertStart, 0, 0)) {
                        placed = 1;
                        // The block is asked for its item at the moment of the cut, not at the
                        // clock; that is the item to resume after the insert.
                        if (!group->FindAtTime(insertStart, interrupted, &scratch, groupStart, 0, 0))
                            interrupted->index = -1;
                    }
                } else if (clock >= insertEnd) {
                    placed = group->FindAtTime(clock - insertLength, found, interrupted, groupStart, 0, 0);
                } else {
                    placed = group->FindAtTime(clock, found, interrupted, groupStart, 0, 0);
                }
            } else {
                placed = group->FindAtTime(clock, found, interrupted, groupStart, 0, 0);
            }
        }
        if (placed) {
            ItemInfo later;
            // A block planned from 10:00 that overruns to 11:00 still claims 10:40, but a timed
            // group of 10:30 has cut it off by then. The timed item replaces it, and nothing is
            // left to resume.
            if (FindLaterStartedTimedGroup(clock, static_cast<int>(g) + 1, &later)) {
                *found = later;
                interrupted->index = -1;
            }
            return 1;
        }
    }
    return 0;
}

int CQXLogicControl::PlayBestPositionProgram(ItemInfo item)
{
    // The output is switched before the records change, so a failure leaves the item on air and
    // its as-run entry untouched.
    if (!OpenProgram(item) || !PlayingProgram(item))
        return 0;
    ItemInfo ended;
    std::uint32_t endPoint = 0;
    ItemInfo started;
    {
        std::lock_guard lock(m_csOnAir);
        // With nothing on air, the ended item stays empty and its end point 0.
        if (m_nOnAirIndex.load() >= 0) {
            ended = m_onAir;
            endPoint = m_nPlayPos;
        }
        m_onAir = item;
    }
    PrgStartManage();
    {
        // Read back after PrgStartManage, so the as-run entry gets the item as it stands on air.
        std::lock_guard lock(m_csOnAir);
        started = m_onAir;
    }
    AnalyProgramBreakinfo(ended, started, endPoint, 1, -1);
    m_bEndLogged = 0;
    Log("PlayBestPositionProgram", QString::fromUtf8("最佳位置播放"));
    m_nStuckState = 1;
    m_bAutoSwitch = 0;
    m_timeCodeWorker->Set();
    m_stuckWorker->Set();
    Log("PlayBestPositionProgram", QString::fromUtf8("开始时码"));
    CheckCountDown(1, 1);
    return 1;
}

void CQXLogicControl::MarkBestPositionJoin(ItemInfo* found, ItemInfo* interrupted)
{
    if (found == nullptr)
        return;
    const bool hasInterrupted = interrupted != nullptr && interrupted->index >= 0;
    // Keeps which item the insert broke into and where, for the return to it. Other items leave
    // the stored resume point alone.
    if (found->playmode == PLAYMODE_TIMED_INSERT && hasInterrupted) {
        m_nResumeSoleId = interrupted->soleid;
        m_nResumePoint = static_cast<std::uint32_t>(interrupted->breakpoint);
    }
    // An insert in row 12 that broke into row 7 gives 7: that row is still to be resumed, so the
    // marks must not go by the insert's row.
    const int row = hasInterrupted && interrupted->index < found->index ? interrupted->index : found->index;
    std::lock_guard lock(m_csList);
    // Row numbers run through the flat items first and then the groups. The counter is handed on
    // by pointer, so the groups must be called in list order.
    int running = static_cast<int>(m_flatItems.size());
    for (const auto& group : m_groups)
        if (group)
            group->MarkPlayed(row, -1, &running, group->m_items);
}

// Returns 0 if the operator declines and 1 otherwise, even when no item was found or it could not
// be played.
int CQXLogicControl::FindBestPositionProgramPlay()
{
    // The question is asked with no engine lock held: the answer comes from the GUI thread, which
    // may need the list lock meanwhile.
    CDCBaseOutFrame* host = playout::GetHostFrame();
    const long answer = host != nullptr ? host->OnMessageBox(QStringLiteral("Cuefolio"), LoadHostString(17057), kYesNo) : 0;
    if (answer != kAnswerYes)
        return 0;
    Log("FindBestPositionProgramPlay", QString::fromUtf8("开始查找最佳位置节目"));
    {
        // Held from the search to the list change, so the row found is still the same row when it
        // is played and marked.
        std::lock_guard lock(m_csList);
        ItemInfo found;
        ItemInfo interrupted;
        interrupted.index = -1;
        if (FindBestPositionItem(&found, &interrupted)) {
            if (PlayBestPositionProgram(found)) {
                MarkBestPositionJoin(&found, &interrupted);
                DealListChange({playout::kListChanged, found.index, false, true, QString(), 0, false});
            } else {
                Log("FindBestPositionProgramPlay", QString::fromUtf8("最佳位置节目播放不成功"));
            }
        } else {
            Log("FindBestPositionProgramPlay", QString::fromUtf8("未找到最佳位置节目"));
            if (host != nullptr)
                host->WriteTheNotifyinfo(LoadHostString(17138));
        }
    }
    // A join from a switcher item returns the switcher to the playout route after its delay,
    // waited out with the list released.
    RunPendingLocalPlay();
    return 1;
}

int CQXLogicControl::PlayBestTimeProgramInTempCuefolio()
{
    // The variant without a question, used only when m_bBestRecoveryPoint is set. 1 means that an
    // item is on air; after a 0 the caller has to start something itself.
    if (!m_bBestRecoveryPoint.load())
        return 0;
    ItemInfo found;
    ItemInfo interrupted;
    interrupted.index = -1;
    if (FindBestPositionItem(&found, &interrupted)) {
        if (PlayBestPositionProgram(found)) {
            MarkBestPositionJoin(&found, &interrupted);
            return 1;
        }
        Log("PlayBestTimeProgramInTempCuefolio", QString::fromUtf8("最佳位置节目播放不成功"));
        return 0;
    }
    Log("PlayBestTimeProgramInTempCuefolio", QString::fromUtf8("未找到最佳位置节目"));
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->WriteTheNotifyinfo(LoadHostString(17138));
    return 0;
}
