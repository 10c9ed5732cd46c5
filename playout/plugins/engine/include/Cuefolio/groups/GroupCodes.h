#pragma once
// Numbers the group model shares with the engine: play modes of list items, the answers of the
// structural and index-addressed group operations, and the answers of GetNextPlayable.
#include <cstdint>

// Play modes (`playmode` of ItemInfo).
inline constexpr int PLAYMODE_TIMED = 0;         // starts at its own time of day; heads a CTimingGroup
inline constexpr int PLAYMODE_TIMED_INSERT = 1;  // interrupts what plays at its time; heads a CTimingInsertGroup
inline constexpr int PLAYMODE_INSERTED = 2;      // plays at the insert point before it
inline constexpr int PLAYMODE_SEQUENCE = 3;      // starts when the content before it ends; heads a CSequenceGroup
inline constexpr int PLAYMODE_FILLER = 4;        // loops while the timed item after it waits
inline constexpr int PLAYMODE_INSERT_POINT = 5;  // cuts the head clip at the offset in its starttime

// `enablestate` of ItemInfo.
inline constexpr int ENABLE_ON = 0;         // takes part in playout
inline constexpr int ENABLE_MISPLACED = 1;  // cannot be placed where it stands
inline constexpr int ENABLE_USER_OFF = 2;   // disabled by the user: grouping skips it

// `playstate` of ItemInfo.
inline constexpr int PLAYSTATE_ON_AIR = 0;
inline constexpr int PLAYSTATE_WAITING = 1;
inline constexpr int PLAYSTATE_PLAYED = 2;
inline constexpr int PLAYSTATE_NOT_PLAYED = 3;

// Answers of the structural and index-addressed operations.
inline constexpr int GROUP_NOT_FOUND = 0;     // UpdateItem and GetItem: the index is not an item of the group
inline constexpr int GROUP_OK = 1;            // done; the structure holds
inline constexpr int GROUP_REBUILD = 2;       // take the items out, delete the group, regroup them
inline constexpr int GROUP_AFTER = 3;         // the index lies behind; running index moved past; ask the next
inline constexpr int GROUP_BEFORE = 4;        // the index lies before this object (MoveItem: it is the first item)
inline constexpr int GROUP_REBUILD_REST = 5;  // a timed item changed: regroup this group and all behind it
inline constexpr int GROUP_BAD_POSITION = -1; // MoveItem: the position is not inside the group

// Answers of GetNextPlayable.
inline constexpr int NEXT_FOUND = 11;     // the next item is in `out`
inline constexpr int NEXT_END = 12;       // nothing further here: go on behind (or resume the head clip)
inline constexpr int NEXT_NOT_HERE = 13;  // the current item is not here, or nothing here can play
