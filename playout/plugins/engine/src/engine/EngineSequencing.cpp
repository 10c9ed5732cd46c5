// Choosing the waiting item, the time base (play clock and base date), group results, the marks of
// idle gaps before timed blocks, and the two count-downs.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Cuefolio/groups/CSequenceGroup.h"
#include "Cuefolio/groups/CTimingGroup.h"
#include "Cuefolio/groups/CTimingInsertGroup.h"
#include "PlatformOs/FileTime.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

using playout::engine::Log;
using playout::engine::kCapsway;
using playout::engine::kClockrun;

namespace {

// Milliseconds in a day. A start time divided by it gives the day after the base date, and the
// remainder gives the time of day: 90,000,000 is day 1 at 01:00:00.
constexpr std::int64_t kDay = 86'400'000;

// In these two modes the start time is an appointed moment on the play clock.
// PLAYMODE_INSERT_POINT is left out on purpose, because its start time is an offset into the main
// item; see how GetWaitPlay plans it.
bool IsTimedMode(int mode)
{
    return mode == PLAYMODE_TIMED || mode == PLAYMODE_TIMED_INSERT;
}

// Live sources, which have no end of their own. GetWaitPlay therefore lets the next timed item end
// them instead of waiting for an out point.
bool IsRelayType(int mediatype)
{
    return mediatype == playout::kMediaTypeSwitcher || mediatype == playout::kMediaTypeCapture;
}

// Saturates instead of wrapping: -5 becomes 0 and 5,000,000,000 becomes UINT32_MAX. A plain cast
// would turn a slightly negative time into one about 49 days ahead.
std::uint32_t ClampToU32(std::int64_t value)
{
    if (value < 0)
        return 0;
    if (value > static_cast<std::int64_t>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

// A start time of the list (milliseconds after the base date's midnight, unsigned in the record).
std::int64_t StartMs(const ItemInfo& item)
{
    // The step through uint32 matters. Day 25 (2,160,000,000 ms) sits in the signed field as
    // -2,134,967,296, and widening that directly would keep the minus sign and place the item
    // before the base date.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(item.starttime));
}

QString FormatDate(const platform::OleDate& date, bool withTime)
{
    if (withTime)
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(),
                                 date.GetHour(), date.GetMinute(), date.GetSecond());
    return QString::asprintf("%04d-%02d-%02d", date.GetYear(), date.GetMonth(), date.GetDay());
}

// The items of the list in row order, flat items first.
std::vector<ItemInfo> Flatten(const std::vector<ItemInfo>& flat, const std::vector<std::unique_ptr<CProgramObj>>& groups)
{
    // The result is a copy, so a caller can go on reading it after releasing m_csList, as
    // CheckCountDown does. The lock must be held while the copy is made.
    std::vector<ItemInfo> all = flat;
    for (const auto& g : groups)
        if (g)
            g->AppendItems(all);
    return all;
}

// The first and last rows a top-level group holds; false for an empty group.
bool GroupRows(const CProgramObj& group, int* first, int* last)
{
    // Relies on m_items being in row order. For an empty group both outputs stay as they were, so
    // test the result before using them.
    if (group.m_items.empty())
        return false;
    *first = group.m_items.front().index;
    *last = group.m_items.back().index;
    return true;
}

// Milliseconds of a packed remaining time at 40 ms a frame (the count-downs count as the grid does).
std::int64_t RemainingMs(std::uint32_t tc)
{
    // One byte each for hours, minutes, seconds and frames, from the top down. 0x00010203 is 1 min
    // 2 s 3 frames, which gives 62,000 + 120 = 62,120 ms.
    const std::int64_t h = (tc >> 24) & 0xff;
    const std::int64_t m = (tc >> 16) & 0xff;
    const std::int64_t s = (tc >> 8) & 0xff;
    const std::int64_t f = tc & 0xff;
    return ((h * 3600 + m * 60 + s) * 1000) + f * 40;
}

}  // namespace

// ---- play clock and time base ---------------------------------------------------------------------------

void CQXLogicControl::GetPlayClock(platform::LocalCalendarTime* out)
{
    if (out == nullptr)
        return;
    // When the clock value has no calendar form, the caller's struct keeps its old content, so it
    // should be initialised before the call.
    if (auto calendar = platform::CalendarFromLocalFileTime(PlayClockNow()))
        *out = *calendar;
}

// Milliseconds from the base date's midnight to the play clock, the same scale as the start times
// of the list. With base 1 June and a clock of 2 June 01:00 the result is 86,400,000 + 3,600,000 =
// 90,000,000. Without storage it is 0.
std::int64_t CQXLogicControl::GetPlayClockMs()
{
    if (m_pStorage == nullptr)
        return 0;
    // A tick is 100 ns, so 10,000 of them make a millisecond.
    const std::int64_t clockTicks = m_pStorage->GetPlaybackTime().ticks;
    const std::int64_t clockMs = clockTicks / 10'000;
    // The second modulo keeps the time of day within 0 to kDay - 1 for a negative clock value too:
    // -1 ms gives 86,399,999, where a single modulo would give -1.
    const std::int64_t timeOfDay = ((clockMs % kDay) + kDay) % kDay;
    platform::OleDate base;
    {
        std::lock_guard lock(m_csBaseDate);
        base = m_baseDate;
    }
    const auto baseTime = base.DateOnly().ToLocalFileTime();
    // Without a usable base date there is no day to count from, so the clock falls back to the
    // time of day, as if the list began today.
    if (!base.IsValid() || !baseTime)
        return timeOfDay;
    // Local file time counts whole days from a local midnight, so the day difference is exact.
    const std::int64_t clockDay = (clockMs - timeOfDay) / kDay;
    const std::int64_t baseDay = (baseTime->ticks / 10'000) / kDay;
    if (clockDay < baseDay)
        return 0;  // before its day nothing in the list is late
    return (clockDay - baseDay) * kDay + timeOfDay;
}

// The way back from GetPlayClockMs: turns a start time of the list into a calendar date by adding
// it to the base date. 90,061,500 ms splits into 1 day and 3,661 s, hence 1 h 1 min and 1.5 s
// after midnight of the base date.
void CQXLogicControl::StartTimeToDate(platform::OleDate* out, std::int64_t ms)
{
    if (out == nullptr)
        return;
    // A negative start would land on the day before the base date; it is taken as the base date's
    // midnight.
    if (ms < 0)
        ms = 0;
    const std::int64_t days = ms / kDay;
    const std::int64_t seconds = (ms % kDay) / 1000;
    const std::int64_t millis = ms % 1000;
    platform::OleDate base;
    {
        std::lock_guard lock(m_csBaseDate);
        base = m_baseDate;
    }
    // The milliseconds stay: a start later in the current second cut to the whole second would
    // compare as already passed, and a timed item planned there would be skipped.
    *out = base + platform::OleDateSpan::FromDhms(static_cast<double>(days), static_cast<double>(seconds / 3600),
                                                  static_cast<double>(seconds / 60 % 60),
                                                  static_cast<double>(seconds % 60) + static_cast<double>(millis) / 1000.0);
}

// Distance in whole seconds regardless of which date is later, with half a second rounded up. A
// caller that needs the direction has to compare the dates itself, as CalTimingProgramCountDown
// does before calling.
int CQXLogicControl::SecondsBetween(const platform::OleDate& a, const platform::OleDate& b)
{
    const double days = (a - b).GetTotalDays();
    // Whole microseconds first: a date near today carries about a microsecond of double noise, which
    // must not decide whether half a second rounds up.
    const long long micro = std::llround(std::fabs(days) * 86400.0 * 1e6);
    // Adding half a second before the integer division does the rounding: 1,500,000 µs gives 2 s,
    // 1,499,999 µs gives 1 s.
    return static_cast<int>((micro + 500'000) / 1'000'000);
}

void CQXLogicControl::FormatClockCompare(QString* out, const platform::OleDate* planned, const platform::OleDate* clock)
{
    // On a null argument the text is left unchanged, not emptied.
    if (out == nullptr || planned == nullptr || clock == nullptr)
        return;
    *out = QString::fromUtf8("播放时间") + FormatDate(*planned, true) + QString::fromUtf8(",系统时间") +
           FormatDate(*clock, true);
}

// ---- base date ------------------------------------------------------------------------------------------

void CQXLogicControl::ResetStartData(int fromStore)
{
    // Takes the base date from storage when fromStore is set, otherwise from today's play clock.
    // If fromStore is set but there is no storage, today is used as well.
    platform::OleDate date;
    {
        std::lock_guard lock(m_csBaseDate);
        if (fromStore && m_pStorage != nullptr) {
            const platform::OleDate stored = m_pStorage->GetBaseDate();
            // An invalid stored date is kept as invalid and not replaced by today; GetPlayClockMs
            // then counts from the current midnight.
            date = stored.IsValid() ? stored.DateOnly() : platform::OleDate::MakeInvalid();
        } else {
            date = platform::OleDate::FromLocalFileTime(PlayClockNow()).DateOnly();
        }
        m_baseDate = date;
    }
    WakeTimingPass();  // the play clock counts from the new day
    // A date that was asked for from the store is not written back. A new one is marked as set and
    // pushed to storage before the list is saved.
    if (!fromStore) {
        m_bBaseDateSet = 1;
        PushBaseDate();
        if (m_pStorage != nullptr)
            SaveTempList();
    }
    Log("CQXLogicControl::ResetStartData", QString::fromUtf8("重置基准时间:") + FormatDate(date, false));
}

void CQXLogicControl::GetStartDate(platform::OleDate* out)
{
    if (out == nullptr)
        return;
    std::lock_guard lock(m_csBaseDate);
    *out = m_baseDate;
}

void CQXLogicControl::SetStartDate(platform::OleDate date, int refresh)
{
    // The base date has to be a midnight, because StartTimeToDate adds times of day to it and
    // GetPlayClockMs counts whole days from it. Callers may therefore pass a date with a time, as
    // ResetLoopPlayDate does.
    const platform::OleDate midnight = date.IsValid() ? date.DateOnly() : platform::OleDate::MakeInvalid();
    {
        std::lock_guard lock(m_csBaseDate);
        m_baseDate = midnight;
    }
    WakeTimingPass();  // the play clock counts from the new day
    Log("CQXLogicControl::SetStartDate", QString::fromUtf8("设置基准时间:") + FormatDate(midnight, false));
    m_bBaseDateSet = 1;
    PushBaseDate();
    if (m_pStorage != nullptr)
        SaveTempList();
    // Runs after the new date is stored, so whatever the list change recomputes already sees it.
    // m_csBaseDate has been released by then, which keeps the order of locks: m_csList first,
    // m_csBaseDate inside it.
    if (refresh) {
        std::lock_guard lock(m_csList);
        DealListChange({playout::kListChanged, 0, true, true, QString(), 0, false});
    }
}

void CQXLogicControl::PushBaseDate()
{
    // A backup engine does not write to the storage; the same test guards the other storage writes
    // of the list and the waiting item.
    if (IsBackup() || m_pStorage == nullptr)
        return;
    platform::OleDate date;
    {
        std::lock_guard lock(m_csBaseDate);
        date = m_baseDate;
    }
    // A day count of zero or less means no real base date was set, so the current play clock goes
    // out instead. It carries its time of day, which ResetStartData cuts off when it reads the
    // date back.
    if (date.GetDays() <= 0.0)
        date = platform::OleDate::FromLocalFileTime(PlayClockNow());
    m_pStorage->SetBaseDate(date);
}

// Finds the item that opens the list, separators aside. Flat items come before the groups in row
// order, so a group is consulted just when no flat item qualifies. Returns 0, with out untouched,
// for a list that has neither.
int CQXLogicControl::GetFirstListItem(ItemInfo* out)
{
    std::lock_guard lock(m_csList);
    for (const ItemInfo& item : m_flatItems) {
        if (item.mediatype != playout::kMediaTypeSeparator) {
            *out = item;
            return 1;
        }
    }
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        auto* timing = dynamic_cast<CTimingGroup*>(group.get());
        // Fillers play ahead of the timed head of their group, so the first filler group, when
        // there is one, holds the opening item.
        if (timing != nullptr && !timing->m_fillers.empty() && timing->m_fillers.front())
            timing->m_fillers.front()->GetHeadItem(out);
        else
            group->GetHeadItem(out);
        return 1;
    }
    return 0;
}

// Moves whole days out of the start times and into the base date, so the planned calendar moments
// stay the same. A first item at 176,400,000 ms (2 days and 1 hour) becomes 3,600,000 ms and the
// base date advances by 2 days.
void CQXLogicControl::RectifyStartDate(int refresh)
{
    ItemInfo first;
    if (!GetFirstListItem(&first))
        return;
    const std::int64_t days = StartMs(first) / kDay;
    if (days <= 0)
        return;
    Log("CQXLogicControl::RectifyStartDate", QString::fromUtf8("第一条相对时间天数:%1").arg(days));
    // The items are shifted before SetStartDate runs, because that call saves the list and may
    // refresh it. In the other order both would see the new date with the old start times, two
    // days off in the example.
    ShiftStartTimes(static_cast<int>(days));
    platform::OleDate base;
    GetStartDate(&base);
    SetStartDate(base + platform::OleDateSpan(static_cast<double>(days)), refresh);
}

// Takes the given number of days off the first item and off the timed items, regroups if a group
// head moved, and writes the changed items to storage. Returns 1 if something was shifted, 0
// otherwise.
int CQXLogicControl::ShiftStartTimes(int days)
{
    if (days <= 0)
        return 0;
    const std::int64_t shift = static_cast<std::int64_t>(days) * kDay;
    // Gives the new start time, or nothing when the item lies within the first day and needs no
    // change.
    auto shifted = [shift](std::int32_t start) -> std::optional<std::int32_t> {
        const std::int64_t st = static_cast<std::uint32_t>(start);
        if (st >= shift)
            return static_cast<std::int32_t>(st - shift);
        // The item lies beyond day 0 but not as far as the shift, so subtracting would go below
        // zero. It keeps its time of day: with a shift of 2 days, 90,000,000 becomes 3,600,000.
        if (st >= kDay)
            return static_cast<std::int32_t>(st % kDay);
        return std::nullopt;
    };
    std::vector<ItemInfo> storeUpdates;
    // Held from the first shift to the last storage write, so no other thread meets a list with
    // start times half moved or with its groups taken apart.
    std::lock_guard lock(m_csList);
    bool flatChanged = false;
    bool firstSeen = false;
    for (ItemInfo& item : m_flatItems) {
        if (item.mediatype == playout::kMediaTypeSeparator)
            continue;
        // The list's first item moves with the base date whatever it is; after it only timed items
        // keep a day of their own.
        const bool candidate = !firstSeen || IsTimedMode(item.playmode);
        firstSeen = true;
        if (!candidate)
            continue;
        if (auto value = shifted(item.starttime)) {
            item.starttime = *value;
            flatChanged = true;
            storeUpdates.push_back(item);
        }
    }
    bool groupChanged = false;
    // True when the flat part held no item except separators. The first group then opens the list
    // and moves with the base date even if its head is not timed.
    bool firstGroup = !flatChanged && !firstSeen;
    for (auto& group : m_groups) {
        if (!group)
            continue;
        const bool candidate = firstGroup || IsTimedMode(group->m_head.playmode);
        firstGroup = false;
        if (!candidate)
            continue;
        if (auto value = shifted(group->m_head.starttime)) {
            group->m_head.starttime = *value;
            // m_head is a copy of one of the rows, so the row has to be updated along with it. The
            // regrouping below is built from the rows and would otherwise bring back the old start
            // time.
            for (ItemInfo& item : group->m_items) {
                if (item.index == group->m_head.index) {
                    item.starttime = group->m_head.starttime;
                    item.playtime = group->m_head.playtime;
                }
            }
            groupChanged = true;
            storeUpdates.push_back(group->m_head);
        }
    }
    if (!flatChanged && !groupChanged)
        return 0;
    if (groupChanged) {
        // A timed head with another day may belong elsewhere now: regroup the whole list.
        std::vector<ItemInfo> all;
        for (auto& group : m_groups) {
            if (!group)
                continue;
            // The rows are copied out before the groups are destroyed; after the clear, this
            // vector is the one place that still has them.
            group->AppendItems(all);
            group->ClearChildren();
        }
        m_groups.clear();
        m_flatItems.insert(m_flatItems.end(), all.begin(), all.end());
        // -1 says that no group stands before the run, and 0 that it begins at the first row, so
        // the grouping starts from scratch.
        BuildGroups(-1, &m_flatItems, 0);
    }
    // The updates are copies taken while shifting, so they remain valid although the groups they
    // came from may be gone.
    if (!IsBackup() && m_pStorage != nullptr)
        for (const ItemInfo& item : storeUpdates)
            m_pStorage->UpdateItem(item);
    return 1;
}

// Chooses the base date for a new round of a looped list: today, or tomorrow if the first usable
// timed start has already passed today. With the clock at 20:00 and a first timed start at 08:00,
// the list is dated tomorrow.
void CQXLogicControl::ResetLoopPlayDate()
{
    const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    const platform::OleDate today = now.DateOnly();
    int extra = 0;
    {
        std::lock_guard lock(m_csList);
        for (const auto& group : m_groups) {
            if (!group || !IsTimedMode(group->m_head.playmode) || !RefreshGroupHeadSource(group.get()))
                continue;
            const std::int64_t ms = StartMs(group->m_head);
            const std::int64_t seconds = (ms % kDay) / 1000;
            // Built on today and not through StartTimeToDate, which would use the base date that
            // is about to be replaced.
            const platform::OleDate start =
                today + platform::OleDateSpan::FromDhms(static_cast<double>(ms / kDay), static_cast<double>(seconds / 3600),
                                                        static_cast<double>(seconds / 60 % 60),
                                                        static_cast<double>(seconds % 60));
            if (start.IsValid() && start < now) {
                Log("ResetLoopPlayDate", QString::fromUtf8("循环播第一条日期+1天"));
                extra = 1;
            }
            // The first timed group with an available source decides; later ones do not matter.
            break;
        }
    }
    // SetStartDate cuts the time of day off. It is called after m_csList is released and without a
    // refresh of the list.
    SetStartDate(now + platform::OleDateSpan(static_cast<double>(extra)), 0);
}

// ---- waiting item ---------------------------------------------------------------------------------------

int CQXLogicControl::GetWaitPlay(ItemInfo* out, int listStart)
{
    // Chooses the item to play next and notes its planned start in m_lastPlanned for
    // SetWaitPrgInfo. Hold m_csList across both calls, as UpdateWaitPrg does, or another thread
    // could replace the note in between. Judge the outcome by the return value, since out may have
    // been written even when it is 0.
    if (out == nullptr)
        return 0;
    std::lock_guard listLock(m_csList);
    const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    const int onAirIndex = m_nOnAirIndex.load();
    // Flat items occupy the first rows, so an index below their count is a flat item and an index
    // from there on belongs to a group. A negative index means nothing is on air.
    if (onAirIndex < 0 || onAirIndex < static_cast<int>(m_flatItems.size())) {
        // Case A: nothing of a group is on air; the first group that can start.
        for (const auto& group : m_groups) {
            if (!group || group->m_head.playstate == PLAYSTATE_PLAYED)
                continue;
            if (!RefreshGroupHeadSource(group.get())) {
                // One missing source must not stop the list: try the group after it.
                Log("CQXLogicControl::GetWaitPlay",
                    QString::fromUtf8("节目%1素材不可用，跳过").arg(group->m_head.index));
                continue;
            }
            const ItemInfo& head = group->m_head;
            platform::OleDate planned;
            StartTimeToDate(&planned, StartMs(head));
            QString compare;
            // Without a list start, an untimed group has nothing to set it off while no group item
            // is on air, so just timed heads qualify here.
            if (!listStart) {
                if (!IsTimedMode(head.playmode))
                    continue;
                // A start exactly equal to the clock still counts as ahead; a group is passed over
                // when its time is strictly earlier.
                if (!(planned < now)) {
                    m_bTimedWaitPending = 1;
                    WakeForwardPass();
                    group->GetHeadItem(out);
                    // A play time equal to the start time tells SetWaitPrgInfo that this item
                    // starts by the clock and does not follow the item on air.
                    out->playtime = head.starttime;
                    m_lastPlanned = std::make_pair(out->soleid, StartMs(head));
                    return 1;
                }
                FormatClockCompare(&compare, &planned, &now);
                Log("CQXLogicControl::GetWaitPlay",
                    QString::fromUtf8("节目%1定时时间已过:").arg(head.index) + compare);
                continue;
            }
            group->GetHeadItem(out);
            auto* timing = dynamic_cast<CTimingGroup*>(group.get());
            // Groups of the other kinds start at once when the list is started, so the clock is
            // not compared for them.
            if (timing == nullptr) {
                m_lastPlanned = std::make_pair(out->soleid, static_cast<std::int64_t>(out->playtime));
                return 1;
            }
            // The timed head is still ahead. A playable filler bridges the time until then;
            // without one the head itself waits for its moment.
            if (!(planned < now)) {
                ItemInfo filler;
                if (timing->GetFirstPlayableInsert(&filler) == NEXT_FOUND) {
                    *out = filler;
                    m_lastPlanned = std::make_pair(out->soleid, static_cast<std::int64_t>(out->playtime));
                } else {
                    out->playtime = head.starttime;
                    m_lastPlanned = std::make_pair(out->soleid, StartMs(head));
                }
                return 1;
            }
            FormatClockCompare(&compare, &planned, &now);
            Log("CQXLogicControl::GetWaitPlay",
                QString::fromUtf8("打开待播播表，节目%1定时时间已过:").arg(head.index) + compare);
        }
        return 0;
    }

    // Case B: an item of a group is on air.
    const int candidate = GetBestTimingProgram(out, 0);
    bool found = candidate == NEXT_FOUND;
    bool resume = false;
    // -1 stands for an unknown planned start; a real one is in milliseconds from the base date's
    // midnight.
    std::int64_t plannedMs = -1;
    std::int64_t onAirStart = m_nOnAirStartMs.load();
    int onAirType = 0;
    {
        // Taken while m_csList is held, and m_csBaseDate is taken inside both further down. Other
        // nested uses follow the same order, list first; reversing it can deadlock.
        std::lock_guard onAirLock(m_csOnAir);
        const int fps = m_onAir.mediafps;
        onAirType = m_onAir.mediatype;
        const int mode = m_onAir.playmode;
        const int resumeSoleId = m_nResumeSoleId.load();
        // Decides whether the interrupted main item may go ahead of the candidate. It may when
        // there is no candidate or when the candidate is timed, in sequence or a filler. In
        // another mode, such as a further insert point, the candidate goes first.
        const bool candidateAllowsResume =
            !found || out->playmode == PLAYMODE_TIMED || out->playmode == PLAYMODE_TIMED_INSERT ||
            out->playmode == PLAYMODE_SEQUENCE || out->playmode == PLAYMODE_FILLER;
        // An inserted item is on air and a resume point was remembered, so the main item it cut
        // into is continued, provided it is still in the list, enabled and its source is there.
        if ((mode == PLAYMODE_TIMED_INSERT || mode == PLAYMODE_INSERT_POINT || mode == PLAYMODE_INSERTED) &&
            candidateAllowsResume && resumeSoleId != -1) {
            ItemInfo item;
            if (FindItemBySoleId(resumeSoleId, &item) && IsItemSourceAvailable(item.mediatype, item.mediapath) &&
                item.enablestate == ENABLE_ON) {
                *out = item;
                // Playback continues where the main item was cut, not at its in point.
                out->breakpoint = static_cast<std::int32_t>(m_nResumePoint.load());
                // The resumed item begins when the one on air ends: its start plus what lies
                // between its break point and out point. With a start of 36,000,000 and 30 s left
                // to play, that is 36,030,000.
                plannedMs = onAirStart + TimeCodeDurationMs(static_cast<std::uint32_t>(m_onAir.outpoint),
                                                            static_cast<std::uint32_t>(m_onAir.breakpoint),
                                                            static_cast<unsigned>(fps));
                found = true;
                resume = true;
            }
        }
        if (found && !resume) {
            if (out->playmode == PLAYMODE_INSERT_POINT) {
                // What the main item has played, frame-exact: the 40 ms carry of item lengths would
                // cut in one frame early.
                const std::int64_t playedMs =
                    static_cast<std::int64_t>(TimeCodeToMs(static_cast<std::uint32_t>(m_onAir.breakpoint), fps)) -
                    static_cast<std::int64_t>(TimeCodeToMs(static_cast<std::uint32_t>(m_onAir.inpoint), fps));
                // The insert's start time is an offset from the main item's beginning, so what was
                // played before the present start is taken off first. A main item resumed at
                // 36,600,000 after 600,000 ms played, with an insert at 900,000, gives 36,900,000.
                plannedMs = onAirStart - playedMs + WrapToOneDay(static_cast<std::uint32_t>(out->starttime));
            } else if (IsTimedMode(out->playmode)) {
                plannedMs = StartMs(*out);
            } else {
                // Untimed items follow directly on the end of the item on air.
                plannedMs = onAirStart + TimeCodeDurationMs(static_cast<std::uint32_t>(m_onAir.outpoint),
                                                            static_cast<std::uint32_t>(m_onAir.breakpoint),
                                                            static_cast<unsigned>(fps));
            }
        }
    }
    ItemInfo next;
    const bool hasNext = GetDueTimingProgram(&next, out->soleid) != 0;
    if (hasNext) {
        std::lock_guard onAirLock(m_csOnAir);
        bool takeNext = false;
        if (!found) {
            // With no other candidate, the next timed item is taken however far ahead it is.
            takeNext = true;
        } else if (!m_bReturnedByCounter.load() && IsRelayType(onAirType) && !IsTimedMode(out->playmode) &&
                   out->playmode != PLAYMODE_INSERT_POINT) {
            takeNext = true;  // a relay has no end of its own: the next timed item ends it
        } else {
            platform::OleDate base;
            GetStartDate(&base);
            // The timed item displaces the candidate if it is due no later than the candidate
            // would start; on a tie the timed one wins. Before the base date has begun, the
            // candidate stays.
            takeNext = !(now < base) && StartMs(next) <= plannedMs;
        }
        if (takeNext) {
            *out = next;
            out->playtime = next.starttime;
            plannedMs = StartMs(next);
            found = true;
        }
    }
    if (found) {
        // A negative plan leaves the item's own play time in place. The clamp fits the value to
        // the 32-bit field, while m_lastPlanned keeps it in full.
        if (plannedMs >= 0)
            out->playtime = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClampToU32(plannedMs)));
        m_lastPlanned = std::make_pair(out->soleid, plannedMs);
    }
    return found ? 1 : 0;
}

// Looks for the follower in list order: first inside the group that holds the on-air row, then
// among the groups after it. GetWaitPlay weighs the answer against the next due timed item.
int CQXLogicControl::GetBestTimingProgram(ItemInfo* out, int /*unused*/)
{
    if (out == nullptr)
        return NEXT_END;
    std::lock_guard listLock(m_csList);
    const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
    const std::int64_t clockMs = GetPlayClockMs();
    std::uint32_t played = 0;
    const int onAirIndex = m_nOnAirIndex.load();
    {
        std::lock_guard onAirLock(m_csOnAir);
        // How much of the on-air item has run, from its in point to the current position. The
        // group needs it to judge insert points inside that item.
        played = TimeCodeDurationMs(m_nPlayPos, static_cast<std::uint32_t>(m_onAir.inpoint),
                                    static_cast<unsigned>(m_onAir.mediafps));
    }
    // Starts at the end, so the second loop has nothing to do when the on-air row lies behind the
    // last group.
    std::size_t from = m_groups.size();
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        CProgramObj* group = m_groups[i].get();
        int first = 0;
        int last = 0;
        if (group == nullptr || !GroupRows(*group, &first, &last))
            continue;
        if (onAirIndex > last)
            continue;
        if (onAirIndex >= first) {
            const int answer = group->GetNextPlayable(onAirIndex, played, out, group->m_items, ClampToU32(clockMs));
            if (answer == NEXT_NOT_HERE)
                continue;
            // NEXT_END means this group has nothing more, and the search moves to the groups
            // behind it. Other answers are handed on unchanged, so a caller must test for
            // NEXT_FOUND and not merely for a nonzero value.
            if (answer != NEXT_END)
                return answer;
        }
        from = i + 1;
        break;
    }
    for (std::size_t i = from; i < m_groups.size(); ++i) {
        CProgramObj* group = m_groups[i].get();
        if (group == nullptr || group->m_head.playstate == PLAYSTATE_PLAYED)
            continue;
        // Timed insert groups do not take a turn in the sequence; they cut in at their own time,
        // and GetWaitPlay brings timed items in through GetDueTimingProgram.
        if (!RefreshGroupHeadSource(group) || dynamic_cast<CTimingInsertGroup*>(group) != nullptr)
            continue;
        if (auto* timing = dynamic_cast<CTimingGroup*>(group)) {
            platform::OleDate planned;
            StartTimeToDate(&planned, StartMs(group->m_head));
            // Both dates are checked first, so an invalid one does not cause the group to be
            // skipped as late.
            if (planned.IsValid() && now.IsValid() && planned < now) {
                QString compare;
                FormatClockCompare(&compare, &planned, &now);
                Log("CQXLogicControl::GetBestTimingProgram",
                    QString::fromUtf8("节目%1定时时间已过:").arg(group->m_head.index) + compare);
                continue;
            }
            ItemInfo filler;
            // A filler fills the time up to the head; without one the head is offered with its own
            // start as play time, which marks it as bound to the clock.
            if (timing->GetFirstPlayableInsert(&filler) == NEXT_FOUND) {
                *out = filler;
            } else {
                group->GetHeadItem(out);
                out->playtime = group->m_head.starttime;
            }
            return NEXT_FOUND;
        }
        if (dynamic_cast<CSequenceGroup*>(group) != nullptr) {
            group->GetHeadItem(out);
            return NEXT_FOUND;
        }
    }
    return NEXT_END;
}

void CQXLogicControl::UpdateWaitPrg(int noLoop, int listStart)
{
    // Both flags describe the choice about to be made. They are cleared first because GetWaitPlay
    // and GetLoopFirstItem set them again while choosing.
    m_bLoopWrapped = 0;
    m_bTimedWaitPending = 0;
    ItemInfo item;
    bool found = false;
    {
        // Spans the choice and SetWaitPrgInfo, so the list cannot change between them and the
        // planned start noted by the choice is the one taken over.
        std::lock_guard listLock(m_csList);
        found = GetWaitPlay(&item, listStart) != 0;
        // The list wraps to its beginning just when nothing else can follow, looping is on and the
        // caller has not forbidden it.
        if (!found && !noLoop && m_bLoop.load() && GetLoopFirstItem(&item)) {
            Log("CQXLogicControl::UpdateWaitPrg", QString::fromUtf8("待播为循环播第一条有效节目"));
            found = true;
        }
        if (found) {
            SetWaitPrgInfo(item);
            return;
        }
    }
    Log("CQXLogicControl::UpdateWaitPrg", QString::fromUtf8("获取待播信息失败"));
    // Nothing can follow: index and planned start go back to -1, and the displays get the number 0
    // with a host text as the name.
    m_nWaitIndex = -1;
    {
        std::lock_guard waitingLock(m_csWaiting);
        m_nWaitPlannedMs = -1;
    }
    // A local copy, so m_mtxWaitInfo is free again before the plug-in and the host are called. The
    // plug-in receives its address, which is valid until this function returns.
    ProgramInfo info;
    {
        std::lock_guard lock(m_mtxWaitInfo);
        m_waitInfo.number = 0;
        m_waitInfo.name = LoadHostString(17058);
        info = m_waitInfo;
    }
    SendToPlugIn(kClockrun, CUEFOLIO_WAITING_INFO, reinterpret_cast<long>(&info), 0);
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->UpdateWaitProgramInfo(info);
}

void CQXLogicControl::SetWaitPrgInfo(ItemInfo item)
{
    const int number = GetDisplayNumber(item.index);
    // The play time field is 32 bits wide and -1 in it means unknown, so negative values are read
    // as no plan. A real time too large for the signed field is recovered from m_lastPlanned
    // below.
    std::int64_t plannedMs = item.playtime < 0 ? -1 : static_cast<std::int64_t>(static_cast<std::uint32_t>(item.playtime));
    {
        std::lock_guard listLock(m_csList);
        // The note counts if it belongs to this item. It is dropped in either case, so that an old
        // plan cannot attach itself to a later choice.
        if (m_lastPlanned && m_lastPlanned->first == item.soleid)
            plannedMs = m_lastPlanned->second;
        m_lastPlanned.reset();
    }
    {
        // Item, index and planned start change together under one lock. The opened flag is cleared
        // with them, because it referred to the previous waiting item.
        std::lock_guard lock(m_csWaiting);
        m_bWaitOpened = 0;
        m_waiting = item;
        m_nWaitIndex = item.index;
        m_nWaitPlannedMs = plannedMs;
    }
    ProgramInfo info;
    {
        std::lock_guard lock(m_mtxWaitInfo);
        m_waitInfo = BuildProgramInfo(item);
        m_waitInfo.number = number;
        info = m_waitInfo;
    }
    SendToPlugIn(kClockrun, CUEFOLIO_WAITING_INFO, reinterpret_cast<long>(&info), 0);
    if (CDCBaseOutFrame* host = playout::GetHostFrame())
        host->UpdateWaitProgramInfo(info);
    // 1 lets the start move along with the item on air; 0 is for starts fixed by the clock or by
    // an insert point.
    int track = 1;
    if (item.playmode == PLAYMODE_TIMED_INSERT || item.playmode == PLAYMODE_INSERT_POINT) {
        track = 0;
    } else if (item.playmode == PLAYMODE_TIMED) {
        // A timed item whose play time differs from its start time is one being continued after an
        // interruption, for example planned at 36,000,000 and resumed at 36,600,000. It follows
        // the item on air, and its resume point is stored again in case it is interrupted once
        // more.
        if (item.playtime == -1 || item.playtime == item.starttime) {
            track = 0;
        } else {
            m_nResumeSoleId = item.soleid;
            m_nResumePoint = static_cast<std::uint32_t>(item.breakpoint);
        }
    }
    m_bTrackWaitTime = track;
    WakeForwardPass();  // to open it ahead or watch its start
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->SetWaitPlay(item.index);
    Log("CQXLogicControl::SetWaitPrgInfo", QString::fromUtf8("待播节目：%1").arg(number));
}

std::int64_t CQXLogicControl::GetWaitPlannedMs()
{
    // The index, the item and this value are set under the same lock; -1 means no planned start is
    // known.
    std::lock_guard lock(m_csWaiting);
    return m_nWaitPlannedMs;
}

// Picks where a looped list begins again: the first group whose head source is available. Groups
// already played and times already passed are not excluded, because a new round is starting.
int CQXLogicControl::GetLoopFirstItem(ItemInfo* out)
{
    if (out == nullptr)
        return 0;
    std::lock_guard listLock(m_csList);
    for (const auto& group : m_groups) {
        if (!group || !RefreshGroupHeadSource(group.get()))
            continue;
        group->GetHeadItem(out);
        std::int64_t plannedMs = out->playtime;
        if (group->m_head.playmode == PLAYMODE_SEQUENCE) {
            std::lock_guard onAirLock(m_csOnAir);
            // A sequence group follows on the item on air, so its start is that item's start plus
            // the length from in point to out point.
            plannedMs = m_nOnAirStartMs.load() +
                        TimeCodeDurationMs(static_cast<std::uint32_t>(m_onAir.outpoint),
                                           static_cast<std::uint32_t>(m_onAir.inpoint),
                                           static_cast<unsigned>(m_onAir.mediafps));
            out->playtime = static_cast<std::int32_t>(ClampToU32(plannedMs));
        } else if (auto* timing = dynamic_cast<CTimingGroup*>(group.get())) {
            ItemInfo filler;
            if (timing->GetFirstPlayableInsert(&filler) == NEXT_FOUND) {
                *out = filler;
                plannedMs = out->playtime;
            } else {
                out->playtime = group->m_head.starttime;
                plannedMs = StartMs(group->m_head);
                // With nothing on air, the engine is now waiting purely for the clock to reach
                // this head.
                if (m_nOnAirIndex.load() < 0)
                    m_bTimedWaitPending = 1;
            }
        }
        m_lastPlanned = std::make_pair(out->soleid, plannedMs);
        m_bLoopWrapped = 1;
        WakeForwardPass();
        return 1;
    }
    return 0;
}

void CQXLogicControl::SetLoopPlay(int on)
{
    // Reduced to 0 or 1 first, so that 2 and 1 compare as equal and an unchanged setting does not
    // set off a pass over the list.
    on = on ? 1 : 0;
    if (m_bLoop.load() == on)
        return;
    m_bLoop = on;
    std::lock_guard lock(m_csList);
    DealListChange({playout::kListChanged, 0, false, true, QString(), 0, false});
}

// ---- group results and small queries -----------------------------------------------------------------------

int CQXLogicControl::ApplyGroupResult(int code, CProgramObj* group, int position, int /*count*/)
{
    // Carries out what a group answered about a change: nothing, or a regrouping of this group
    // alone or from this group on. The result is 0 for GROUP_AFTER and 1 in the remaining cases.
    if (code == GROUP_AFTER)
        return 0;
    if (code != GROUP_REBUILD && code != GROUP_REBUILD_REST)
        return 1;
    std::lock_guard lock(m_csList);
    // The position is checked against the pointer before something is taken apart; if the list has
    // changed meanwhile and another group stands there, nothing is done.
    if (position < 0 || position >= static_cast<int>(m_groups.size()) || m_groups[position].get() != group)
        return 1;
    // The rows before the group, where the regrouped run starts.
    int firstRow = static_cast<int>(m_flatItems.size());
    // With 3 flat items and 4 rows in the group before, the run for position 1 starts at row 7.
    for (int k = 0; k < position; ++k)
        if (m_groups[k])
            firstRow += static_cast<int>(m_groups[k]->m_items.size());
    std::vector<ItemInfo> gathered;
    // No group stands between the flat items and this one, so the flat items join the regrouping
    // and the run starts at row 0.
    if (position == 0) {
        gathered = std::move(m_flatItems);
        m_flatItems.clear();
        firstRow = 0;
    }
    if (code == GROUP_REBUILD) {
        // Ownership moves out of the list before the slot is erased, which keeps the group alive
        // until its rows are copied. It is destroyed at the end of this block, so the caller must
        // not use its group pointer afterwards.
        std::unique_ptr<CProgramObj> owned = std::move(m_groups[position]);
        m_groups.erase(m_groups.begin() + position);
        owned->AppendItems(gathered);
        owned->ClearChildren();
    } else {
        TakeGroupsFrom(position, gathered);
    }
    // The group before the run is given as the place to continue from; it is -1 when the run
    // stands at the front.
    BuildGroups(position - 1, &gathered, firstRow);
    return 1;
}

int CQXLogicControl::GetItemCount()
{
    std::lock_guard lock(m_csList);
    // Separators count here, since they occupy rows. For the number shown to the user see
    // GetDisplayNumber.
    std::size_t count = m_flatItems.size();
    for (const auto& group : m_groups)
        if (group)
            count += group->m_items.size();
    return static_cast<int>(count);
}

// The number shown for a row: how many items stand up to and including it, leaving separators out.
// With item, separator, item, row 2 shows 2 and row 1 shows 1, the number of the item before it. A
// row that is not found yields the total.
int CQXLogicControl::GetDisplayNumber(int row)
{
    if (row < 0)
        return 0;
    std::lock_guard lock(m_csList);
    int number = 0;
    auto visit = [&](const ItemInfo& item) {
        if (item.mediatype != playout::kMediaTypeSeparator)
            ++number;
        return item.index == row;
    };
    for (const ItemInfo& item : m_flatItems)
        if (visit(item))
            return number;
    for (const auto& group : m_groups) {
        if (!group)
            continue;
        for (const ItemInfo& item : group->m_items)
            if (visit(item))
                return number;
    }
    return number;
}

// Checks the source of the group's head afresh and returns 1 if it is available. A changed state
// is written to the head and to its row in m_items, so both copies agree; callers rely on this
// before they offer the group.
int CQXLogicControl::RefreshGroupHeadSource(CProgramObj* group)
{
    if (group == nullptr)
        return 0;
    const int available = IsItemSourceAvailable(group->m_head.mediatype, group->m_head.mediapath) ? 1 : 0;
    if (group->m_head.fileexist != available) {
        group->m_head.fileexist = available;
        SetItemFileExist(group->m_head.index, available, group->m_items);
    }
    return available;
}

ProgramInfo CQXLogicControl::BuildProgramInfo(const ItemInfo& item) const
{
    ProgramInfo info;
    // For switcher and capture items the path field holds a source number, not a file. Text that
    // is not a number reads as 0.
    if (item.mediatype == playout::kMediaTypeSwitcher) {
        info.name = GetSwitcherSourceName(item.mediapath.trimmed().toUInt());
    } else if (item.mediatype == playout::kMediaTypeCapture) {
        info.name = GetCaptureSourceName(item.mediapath.trimmed().toUInt());
    } else {
        // Both kinds of slash are accepted and the later one counts, so the file name remains.
        // With no slash the position is -1 and the whole path is used as the name.
        const qsizetype cut = std::max(item.mediapath.lastIndexOf(QLatin1Char('\\')),
                                       item.mediapath.lastIndexOf(QLatin1Char('/')));
        info.name = cut < 0 ? item.mediapath : item.mediapath.mid(cut + 1);
    }
    // The time code is the distance from in point to break point, so it is zero for an item that
    // starts at its beginning; the length is the full distance from in point to out point.
    info.timeCode = SubtractTimeCode(static_cast<std::uint32_t>(item.breakpoint), static_cast<std::uint32_t>(item.inpoint),
                                     item.mediafps);
    info.length = SubtractTimeCode(static_cast<std::uint32_t>(item.outpoint), static_cast<std::uint32_t>(item.inpoint),
                                   item.mediafps);
    info.playMode = item.playmode;
    return info;
}

// ---- gaps before timed blocks ---------------------------------------------------------------------------------

std::uint32_t CQXLogicControl::SumInsertLengths(std::uint32_t from, std::uint32_t to)
{
    std::lock_guard lock(m_csList);
    // The end moves back by each insert counted, since the block is interrupted for that long. A
    // block ending at 36,600,000 with a 120,000 ms insert inside ends at 36,720,000, so an insert
    // at 36,650,000 later in the list counts too.
    std::int64_t end = to;
    std::int64_t total = 0;
    for (const auto& group : m_groups) {
        if (!group || dynamic_cast<CTimingInsertGroup*>(group.get()) == nullptr)
            continue;
        const std::int64_t start = StartMs(group->m_head);
        if (start > from && start < end) {
            const std::int64_t length = group->GetEndTime(0);
            total += length;
            end += length;
        }
    }
    return ClampToU32(total);
}

// Marks a timed group with 2 when idle time is left before it, otherwise 0. The end of the block
// before it is measured, including the timed inserts that prolong that block, and compared with
// the group's start.
void CQXLogicControl::MarkTimedGroupGaps()
{
    std::lock_guard lock(m_csList);
    CProgramObj* previous = nullptr;
    CProgramObj* earlier = nullptr;  // the last earlier group whose head is not a timed insert
    for (const auto& owned : m_groups) {
        CProgramObj* group = owned.get();
        if (group == nullptr)
            continue;
        int mark = 0;
        auto* timing = dynamic_cast<CTimingGroup*>(group);
        ItemInfo filler;
        // A playable filler covers the gap, so the measuring is done just for groups without one.
        // The first group has nothing before it to measure from.
        if (timing != nullptr && previous != nullptr && timing->GetFirstPlayableInsert(&filler) == NEXT_END) {
            const std::int64_t start = StartMs(group->m_head);
            CProgramObj* measured = previous;
            bool leave = false;
            // A timed insert interrupts the block before it, so its own end says little about when
            // the list runs dry. Unless it reaches the timed start itself, the block it cut into
            // is measured instead.
            if (dynamic_cast<CTimingInsertGroup*>(previous) != nullptr) {
                const std::int64_t insertEnd = StartMs(previous->m_head) + previous->GetEndTime(0);
                if (insertEnd >= start || earlier == nullptr)
                    leave = true;
                else
                    measured = earlier;
            }
            if (leave)
                continue;  // neither marked nor the previous group for the next one
            const std::uint32_t blockStart = static_cast<std::uint32_t>(measured->m_head.starttime);
            const std::uint32_t blockEnd = measured->GetEndTime(blockStart);
            // A block from 36,000,000 to 39,000,000 with 300,000 ms of inserts ends at 39,300,000.
            // If the timed start is 39,600,000, five minutes are idle and the group gets its mark.
            const std::int64_t end = static_cast<std::int64_t>(blockEnd) + SumInsertLengths(blockStart, blockEnd);
            mark = end < start ? 2 : 0;
        }
        // A value of 1 is a different finding and is kept. Head and row are checked separately,
        // because each is a copy with its own value.
        if (group->m_head.timeerror != 1) {
            group->m_head.timeerror = mark;
            for (ItemInfo& item : group->m_items)
                if (item.index == group->m_head.index && item.timeerror != 1)
                    item.timeerror = mark;
        }
        // Must come before previous moves on: the group that was previous becomes the earlier one,
        // unless it is a timed insert.
        if (previous != nullptr && previous->m_head.playmode != PLAYMODE_TIMED_INSERT)
            earlier = previous;
        previous = group;
    }
}

// Gives the length of the idle gap before the timed group whose head is at the row, and shows it
// in the host. The text is empty when the row is no such head or there is no gap.
void CQXLogicControl::GetTimingGapText(QString& out, int row)
{
    out.clear();
    {
        std::lock_guard lock(m_csList);
        CProgramObj* previous = nullptr;
        CProgramObj* earlier = nullptr;
        for (const auto& owned : m_groups) {
            CProgramObj* group = owned.get();
            if (group == nullptr)
                continue;
            if (group->m_head.index == row) {
                if (dynamic_cast<CTimingGroup*>(group) != nullptr && previous != nullptr) {
                    CProgramObj* measured = previous;
                    // If the insert begins before the earlier block would have ended, it cuts into
                    // that block, and the prolonged block is measured. Otherwise the insert stands
                    // alone and its own end counts.
                    if (dynamic_cast<CTimingInsertGroup*>(previous) != nullptr && earlier != nullptr &&
                        StartMs(previous->m_head) <
                            static_cast<std::int64_t>(earlier->GetEndTime(static_cast<std::uint32_t>(earlier->m_head.starttime))))
                        measured = earlier;
                    const std::int64_t start = StartMs(measured->m_head);
                    std::int64_t end = 0;
                    if (dynamic_cast<CTimingInsertGroup*>(measured) != nullptr) {
                        // Called with 0, GetEndTime yields the plain length, which is added to the
                        // start in 64 bits. The other branch passes the start and gets the end
                        // directly.
                        end = start + measured->GetEndTime(0);
                    } else {
                        const std::uint32_t blockEnd = measured->GetEndTime(static_cast<std::uint32_t>(start));
                        end = static_cast<std::int64_t>(blockEnd) +
                              SumInsertLengths(static_cast<std::uint32_t>(start), blockEnd);
                    }
                    const std::int64_t timedStart = StartMs(group->m_head);
                    if (end < timedStart)
                        out = FormatDuration(1, ClampToU32(timedStart - end));
                }
                break;
            }
            if (previous != nullptr && previous->m_head.playmode != PLAYMODE_TIMED_INSERT)
                earlier = previous;
            previous = group;
        }
    }
    // Done without a gap as well, so that the text of a previously selected row does not stay on
    // display. m_csList has been released before the host's lock is taken.
    if (CDCBaseOutFrame* host = playout::GetHostFrame()) {
        const QString text = LoadHostString(17066) + out;
        std::lock_guard lock(host->m_csConfig);
        host->m_strProgramText[1] = text;
    }
}

// ---- caption count-down --------------------------------------------------------------------------------------

void CQXLogicControl::CheckCountDownState()
{
    // Derives the count-down mark of the rows from their states: 3 is a single item, 1 opens a
    // range and 2 closes it. States 0, 1, 0, 2, 0 give the marks 0, 1, 1, 1, 0. The work is done
    // on copies, and rows whose mark changed are written back at the end.
    std::lock_guard lock(m_csList);
    const std::vector<ItemInfo> all = Flatten(m_flatItems, m_groups);
    std::vector<int> marks(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        marks[i] = all[i].IsCountDown;
    auto clear = [&marks](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < marks.size(); ++k)
            marks[k] = 0;
    };
    std::optional<std::size_t> rangeStart;
    std::size_t settled = 0;  // rows before this are decided
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int state = all[i].CountDownState;
        if (state == 3) {
            // A single item; 1 marks of a range that it interrupts are stale.
            clear(rangeStart.value_or(settled), i);
            marks[i] = 1;
            rangeStart.reset();
            settled = i + 1;
        } else if (state == 1) {
            // A second opening replaces the first. The rows from the abandoned opening up to the
            // new one are cleared once the range is closed.
            rangeStart = i;
        } else if (state == 2) {
            if (rangeStart) {
                clear(settled, *rangeStart);
                for (std::size_t k = *rangeStart; k <= i; ++k)
                    marks[k] = 1;
            } else {
                // A closing mark without an opening forms no range, so it and the undecided rows
                // before it are cleared.
                clear(settled, i + 1);
            }
            rangeStart.reset();
            settled = i + 1;
        }
    }
    // Nothing after the last closed mark counts down, an unclosed range included.
    clear(settled, all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (marks[i] != all[i].IsCountDown)
            SetItemIsCountDown(all[i].index, marks[i]);
    Log("CheckCountDownState", QString::fromUtf8("检查倒计时状态"));
}

void CQXLogicControl::SetItemIsCountDown(int row, int value)
{
    std::lock_guard lock(m_csList);
    if (row < 0)
        return;
    // Flat items stand first in the list, so their row number is also their position in the
    // vector.
    if (row < static_cast<int>(m_flatItems.size())) {
        m_flatItems[row].IsCountDown = value;
        return;
    }
    for (const auto& group : m_groups) {
        int first = 0;
        int last = 0;
        // Only the group that holds the row is told: the groups assume a row of their own.
        if (group && GroupRows(*group, &first, &last) && row >= first && row <= last) {
            for (ItemInfo& item : group->m_items)
                if (item.index == row)
                    item.IsCountDown = value;
            group->SetCountDown(row, value);  // the heads of the group and its inner groups
            return;
        }
    }
}

// Returns the seconds left until the count-down range ends, or 0 if the item on air does not count
// down. With send set, the captions are told as well. Unless forced, it answers just for an item
// that begins a range or is a single one, so a running count-down is not restarted inside its
// range.
int CQXLogicControl::CheckCountDown(int force, int send)
{
    const int onAirIndex = m_nOnAirIndex.load();
    if (onAirIndex < 0)
        return 0;
    std::vector<ItemInfo> all;
    {
        // The list is copied so that m_csList is free before m_csOnAir is taken and the plug-in is
        // called.
        std::lock_guard lock(m_csList);
        all = Flatten(m_flatItems, m_groups);
    }
    if (onAirIndex >= static_cast<int>(all.size()))
        return 0;
    const ItemInfo& onAir = all[static_cast<std::size_t>(onAirIndex)];
    if (onAir.IsCountDown == 0) {
        if (send)
            EndCountDown();
        return 0;
    }
    if (!force && onAir.CountDownState != 1 && onAir.CountDownState != 3)
        return 0;
    std::uint32_t remainingWord = 0;
    {
        std::lock_guard lock(m_csOnAir);
        remainingWord = m_onAirInfo.timeCode;
    }
    std::int64_t total = RemainingMs(remainingWord);
    // A single item or the last of a range ends the count-down itself, so nothing after it is
    // added.
    if (onAir.CountDownState != 2 && onAir.CountDownState != 3) {
        for (std::size_t i = static_cast<std::size_t>(onAirIndex) + 1; i < all.size(); ++i) {
            const ItemInfo& item = all[i];
            if (!item.IsCountDown || item.CountDownState == 3)
                break;
            // Items that will not play add no time: those without a file, disabled ones and those
            // already played.
            if (item.fileexist && item.enablestate == ENABLE_ON && item.playstate != PLAYSTATE_PLAYED)
                total += TimeCodeDurationMs(static_cast<std::uint32_t>(item.outpoint), static_cast<std::uint32_t>(item.inpoint),
                                            static_cast<unsigned>(item.mediafps));
            if (item.CountDownState == 2)
                break;
        }
    }
    // Parts of a second are dropped. With 10 s 5 frames left (10,200 ms) and following items of 20
    // s and 5 s, the total is 35,200 ms and the result 35.
    const int seconds = static_cast<int>(total / 1000);
    if (send)
        StartCountDown(seconds);
    return seconds;
}

void CQXLogicControl::StartCountDown(int seconds)
{
    int value = 0;
    {
        std::lock_guard lock(m_csCountDown);
        // A zero while a count-down is running is ignored, so it does not overwrite the running
        // value.
        if (seconds == 0 && m_bCountDownOn)
            return;
        m_bCountDownOn = 1;
        m_nCountDownSeconds = seconds;
        value = seconds;
    }
    // Sent after the lock is released. The plug-in gets the address of a local variable, which is
    // valid until this function returns.
    SendToPlugIn(kCapsway, CUEFOLIO_COUNTDOWN_START, reinterpret_cast<long>(&value), 0);
    Log("CQXLogicControl::StartCountDown", QString::fromUtf8("开始倒计时%1 s").arg(seconds));
}

void CQXLogicControl::EndCountDown()
{
    {
        // The state is cleared before the message goes out, so a later StartCountDown, even with
        // zero seconds, is accepted again.
        std::lock_guard lock(m_csCountDown);
        m_bCountDownOn = 0;
        m_nCountDownSeconds = 0;
    }
    SendToPlugIn(kCapsway, CUEFOLIO_COUNTDOWN_END, 0, 0);
    Log("CQXLogicControl::StartCountDown", QString::fromUtf8("结束倒计时"));
}

// Tells the clock display how long it is until the next timed item. The waiting item is used if it
// is timed itself; otherwise the next due one is looked up. The message goes out even if none is
// found, with number and length 0, so that an old count does not remain.
void CQXLogicControl::CalTimingProgramCountDown()
{
    ItemInfo waiting;
    {
        std::lock_guard lock(m_csWaiting);
        waiting = m_waiting;
    }
    const bool hasWaiting = m_nWaitIndex.load() >= 0;
    ItemInfo target;
    bool found = false;
    if (hasWaiting && IsTimedMode(waiting.playmode)) {
        target = waiting;
        found = true;
    } else {
        found = GetDueTimingProgram(&target, waiting.soleid) != 0;
    }
    ProgramInfo info = BuildProgramInfo(target);
    info.number = found ? GetDisplayNumber(target.index) : 0;
    // In this message the length field carries whole seconds to the start, not a packed time code
    // as in the waiting item's message. It stays 0 once the start is reached.
    info.length = 0;
    if (found) {
        const platform::OleDate now = platform::OleDate::FromLocalFileTime(PlayClockNow());
        platform::OleDate start;
        StartTimeToDate(&start, StartMs(target));
        // SecondsBetween drops the sign, so without this test a start that has passed would appear
        // as a growing count.
        if (start > now) {
            const int seconds = SecondsBetween(start, now);
            info.length = static_cast<std::uint32_t>(seconds);
            int days = 0, hours = 0, minutes = 0, secs = 0;
            SplitMilliseconds(static_cast<std::uint32_t>(seconds) * 1000u, &days, &hours, &minutes, &secs);
            Log("CQXLogicControl::CalTimingProgramCountDown",
                QString::fromUtf8("定时节目倒计时：%1 s,%2天 %3:%4:%5").arg(seconds).arg(days).arg(hours).arg(minutes).arg(secs));
        }
    }
    SendToPlugIn(kClockrun, CUEFOLIO_TIMED_ITEM_INFO, reinterpret_cast<long>(&info), 0);
}
