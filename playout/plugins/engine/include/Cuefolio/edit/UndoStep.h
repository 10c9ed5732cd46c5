#pragma once
// One recorded list edit: its kind, copies of the items as they were before the edit, and a time
// (when the step was made; for a base-date change the old base date).
//
// Threads: a step in the history is touched by the editing controller's command thread only.
#include "Corestead/playlist/ItemInfo.h"
#include "PlatformOs/OleDate.h"

#include <deque>

// Kinds the editing controller records.
inline constexpr int UNDO_INSERT = 0;     // copies: each inserted item with its index
inline constexpr int UNDO_DELETE = 1;     // copies: each deleted item with its index
inline constexpr int UNDO_MOVE_UP = 2;    // copy: the moved item
inline constexpr int UNDO_MOVE_DOWN = 3;  // copy: the moved item
inline constexpr int UNDO_UPDATE = 4;     // copies: each row before the update
inline constexpr int UNDO_BASE_DATE = 5;  // no copies; m_time holds the old base date

class UndoStep {
public:
    // Kind 0, no copies, time = now by the module's wall clock.
    UndoStep();

    // Moves the newest copy into out (FALSE when there is none). A copy never brings back the
    // on-air or waiting state: such an item returns as not played, and the engine sets the real
    // states again.
    int PopItem(ItemInfo& out);
    void ClearItems() { m_items.clear(); }

    int m_kind = 0;
    std::deque<ItemInfo> m_items;  // in the order added; taken back newest first
    platform::OleDate m_time;
};
