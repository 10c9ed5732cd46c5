// A timed clip goes on air on its own frame whatever the engine's threads are doing at that moment:
// its switch is armed on the card ahead of time, and the card, whose frame clock knows the frames,
// makes it just before the first frame at or after the planned start. Noticing the time after the
// fact (a pass every 20 ms, then the switch path) put about a quarter of timed starts a frame late,
// and more under load.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <mutex>

using playout::engine::Log;

namespace {

// How long before its start a timed clip's switch is armed: several frames, so the arm is in place
// even when the forward pass runs late. The clip is open on the next deck by then (from 3 s, or from
// half a second for a timed item found by the timed-item pass).
constexpr std::int64_t kArmLeadMs = 240;

}  // namespace

void CQXLogicControl::ArmTimedSwitchLocked(std::int64_t plannedMs, bool watchingStart)
{
    if (IsBackup())
        return;
    CDCBaseOutFrame* host = playout::GetHostFrame();
    if (host == nullptr)
        return;
    // An arm for another item than the waiting one is dropped: the list changed under it. One that
    // took place already is the card's to complete on the next switch (a cancel leaves it).
    const bool stale = m_nArmedSoleId >= 0 &&
                       (m_nWaitIndex.load() < 0 || m_waiting.soleid != m_nArmedSoleId || m_nArmedPlannedMs != plannedMs);
    if (stale) {
        host->m_card.MediaCancelSwitch();
        Log("CQXLogicControl::ArmTimedSwitch", QString::fromUtf8("取消预约切换:SoleID_%1").arg(m_nArmedSoleId.load()));
        m_nArmedSoleId = -1;
        m_nArmedPlannedMs = -1;
    }
    if (!watchingStart || m_nArmedSoleId >= 0 || m_waiting.mediatype != playout::kMediaTypeClip ||
        m_waiting.StopLineState == 1 || m_nWaitIndex.load() < 0)
        return;
    const std::int64_t ahead = plannedMs - GetPlayClockMs();
    if (ahead < 0 || ahead > kArmLeadMs)
        return;  // past: the time-reached switch takes it at once
    // The next deck must hold this item's clip, with no open in flight (the next pass looks again).
    std::unique_lock deckOpen(m_csDeckOpen, std::try_to_lock);
    if (!deckOpen.owns_lock())
        return;
    {
        std::lock_guard opened(m_csOpened);
        if (m_nOpenedSoleId != m_waiting.soleid)
            return;
    }
    std::int64_t tick = 0;
    if (host->m_card.MediaSwitchAt(static_cast<std::uint32_t>(ahead), tick) != 0)
        return;  // a card that cannot arm: the time-reached switch does it
    m_nArmedSoleId = m_waiting.soleid;
    m_nArmedPlannedMs = plannedMs;
    Log("CQXLogicControl::ArmTimedSwitch",
        QString::fromUtf8("预约定时切换:SoleID_%1,第%2帧,提前%3 ms").arg(m_waiting.soleid).arg(tick).arg(ahead));
}
