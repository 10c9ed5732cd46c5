/*
 * Holds one step's time and snapshots, handing the snapshots back last-first with on-air and
 * waiting states reset to not played.
 */
#include "Cuefolio/edit/UndoStep.h"

#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"

UndoStep::UndoStep() : m_time(platform::OleDate::Now(playout::GetWallClock())) {}

int UndoStep::PopItem(ItemInfo& out)
{
    if (m_items.empty())
        return 0;
    out = std::move(m_items.back());
    m_items.pop_back();
    if (out.playstate == PLAYSTATE_ON_AIR || out.playstate == PLAYSTATE_WAITING)
        out.playstate = PLAYSTATE_NOT_PLAYED;
    return 1;
}
