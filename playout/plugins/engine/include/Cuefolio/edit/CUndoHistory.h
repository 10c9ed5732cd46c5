#pragma once
// The editing controller's undo history: at most kMaxSteps recorded edits, oldest dropped first,
// newest taken back first.
//
// Threads: every operation may be called from any thread; the queue of steps and its count are
// touched only under m_lock. No step is handed out by reference: a list change on an engine thread
// may clear the history while the command thread takes a step back, so the command thread takes
// the step out whole (TakeNewest) and works on its own copy.
//
// Steps address rows by index, so a step taken back on another list would insert, delete or
// overwrite the wrong rows: the controller clears the history whenever its list is replaced (new,
// loaded or received list).
#include "Cuefolio/edit/UndoStep.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

class CUndoHistory {
public:
    static constexpr std::size_t kMaxSteps = 10;

    CUndoHistory() = default;
    ~CUndoHistory();
    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    // Opens a new step of that kind at the newest end, dropping the oldest when kMaxSteps are held.
    // 0.
    int BeginStep(int kind);
    // Appends a copy of item to the newest step when that step has this kind; otherwise nothing. 0.
    int AddSnapshot(int kind, const ItemInfo& item);
    // A copy of the newest step, or none when the history is empty; the step stays in the history.
    std::optional<UndoStep> PeekNewest() const;
    // Removes the newest step and hands it over, in one hold of the lock; none when empty.
    std::optional<UndoStep> TakeNewest();
    // Sets the time of the newest step when it has this kind (the old base date of kind 5).
    void SetNewestTime(int kind, const platform::OleDate& time);
    // Deletes the newest step with its copies; nothing when empty.
    void DropNewest();
    // Deletes the oldest step with its copies; nothing when empty.
    void DropOldest();
    // Deletes every step, oldest first.
    void Clear();
    // The number of steps held.
    int GetCount() const;

private:
    mutable std::mutex m_lock;
    std::deque<std::unique_ptr<UndoStep>> m_steps;  // oldest first; guarded by m_lock
};
