// As-run entries: every item that goes on air opens an entry in the day's play log, and the entry
// is closed with the point and the kind of its break when the item ends, is broken off or the
// engine unloads.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <mutex>

namespace {

void Log(const QString& text)
{
    WriteInfoLog(1, QStringLiteral("CQXLogicControl::AnalyProgramBreakinfo"), text);
}

}  // namespace

namespace playout {

// The break type of the ending item's entry for a reason of AnalyProgramBreakinfo; for reasons 0
// and 6 the starting item decides.
int AsRunBreakType(int reason, const ItemInfo& starting, int resumeSoleId, bool timedWaitPending)
{
    switch (reason) {
    case 1:
        return 8;
    case 2:
        return 5;
    case 3:
        return 6;
    case 4:
        return 4;
    case 5:
        return 10;
    case 7:
        return 11;
    default:
        break;
    }
    if (starting.index >= 0 && starting.soleid != resumeSoleId) {
        if (starting.playmode == PLAYMODE_TIMED && !timedWaitPending)
            return 1;
        if (starting.playmode == PLAYMODE_TIMED_INSERT && !timedWaitPending)
            return 2;
        if (starting.playmode == PLAYMODE_INSERT_POINT)
            return 3;
    }
    return 9;
}

}  // namespace playout

namespace {

std::int32_t TimeOfDayMs(const platform::LocalFileTime& date)
{
    constexpr std::int64_t kDayMs = 86'400'000;
    return static_cast<std::int32_t>(((date.ticks / 10'000) % kDayMs + kDayMs) % kDayMs);
}

SPlayLogItem FillRecord(const ItemInfo& item, const platform::LocalFileTime& date)
{
    SPlayLogItem record;
    record.inPoint = item.breakpoint;
    record.outPoint = item.outpoint;
    record.frameRate = item.mediafps;
    record.startTime = static_cast<std::int32_t>(WrapToOneDay(static_cast<std::uint32_t>(item.starttime)));
    record.playTime = static_cast<std::int32_t>(WrapToOneDay(static_cast<std::uint32_t>(item.playtime)));
    record.mediaLength = static_cast<std::int32_t>(
        SubtractTimeCode(static_cast<std::uint32_t>(item.outpoint), static_cast<std::uint32_t>(item.inpoint), item.mediafps));
    record.date = date;
    record.playMode = item.playmode;
    if (item.mediatype == playout::kMediaTypeSwitcher)
        record.mediaPath = GetSwitcherSourceName(item.mediapath.trimmed().toUInt());
    else if (item.mediatype == playout::kMediaTypeCapture)
        record.mediaPath = GetCaptureSourceName(item.mediapath.trimmed().toUInt());
    else
        record.mediaPath = item.mediapath;
    record.audioChannel = GetAudioChannelText(item.audiochannel);
    return record;
}

}  // namespace

// Called with no engine lock held: AddItem takes the logger's own lock and may wait for its writer.
int CQXLogicControl::AnalyProgramBreakinfo(ItemInfo ending, ItemInfo starting, std::uint32_t breakPoint, int reason,
                                           int resumeSoleId)
{
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (m_pStorage == nullptr || host == nullptr || host->m_pPlayLogger == nullptr)
        return 0;
    const platform::LocalFileTime date = PlayClockNow();
    if (ending.index >= 0) {
        SPlayLogItem record = FillRecord(ending, date);
        record.breakPoint = static_cast<std::int32_t>(breakPoint);
        record.playedLength = static_cast<std::int32_t>(
            SubtractTimeCode(breakPoint, static_cast<std::uint32_t>(ending.breakpoint), ending.mediafps));
        record.breakType = playout::AsRunBreakType(reason, starting, resumeSoleId, m_bTimedWaitPending.load() != 0);
        Log(QString::fromUtf8("写播出日志前1"));
        host->m_pPlayLogger->AddItem(record, false);
    }
    WriteSkippedAsRun();
    if (starting.index >= 0 && reason != 5 && reason != 7) {
        SPlayLogItem record = FillRecord(starting, date);
        // The time it went on air, by the wall: the item's planned time is not its start (a looped
        // filler keeps the plan of its first pass; the play clock counts 0 while the list's base
        // date lies ahead, as it does while fillers loop for a timed item of the next day).
        record.playTime = TimeOfDayMs(date);
        record.playedLength = 0;
        if (reason == 6) {
            record.inPoint = static_cast<std::int32_t>(breakPoint);
            record.breakPoint = static_cast<std::int32_t>(breakPoint);
        } else {
            record.breakPoint = starting.breakpoint;
        }
        record.breakType = reason == 1 ? 8 : 9;
        Log(QString::fromUtf8("写播出日志前2"));
        host->m_pPlayLogger->AddItem(record, true);
    }
    Log(QString::fromUtf8("写播出日志后"));
    return 1;
}

void CQXLogicControl::WriteSkippedAsRun()
{
    std::vector<ItemInfo> skipped;
    {
        std::lock_guard lock(m_csSkipped);
        skipped.swap(m_skippedAsRun);
    }
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (skipped.empty() || host == nullptr || host->m_pPlayLogger == nullptr)
        return;
    const platform::LocalFileTime date = PlayClockNow();
    for (const ItemInfo& item : skipped) {
        // Opened and closed at once: nothing aired, from its in point.
        SPlayLogItem record = FillRecord(item, date);
        record.playTime = item.playtime;  // when it was due and passed over
        record.breakPoint = item.breakpoint;
        record.playedLength = 0;
        record.breakType = playout::kAsRunSkipped;
        host->m_pPlayLogger->AddItem(record, true);
        host->m_pPlayLogger->AddItem(record, false);
    }
    Log(QString::fromUtf8("写入跳过节目的播出日志:%1条").arg(skipped.size()));
}
