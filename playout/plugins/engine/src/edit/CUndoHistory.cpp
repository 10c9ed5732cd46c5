/*
 * Keeps a bounded queue of undo steps, newest at the back, under one lock. A caller opens a step
 * with BeginStep, then fills it through AddSnapshot or SetNewestTime, which do nothing if the
 * history is empty or the newest step is of another kind. TakeNewest removes a step and hands it
 * over, while PeekNewest returns a copy and leaves it in place.
 */
#include "Cuefolio/edit/CUndoHistory.h"

CUndoHistory::~CUndoHistory()
{
    Clear();
}

int CUndoHistory::BeginStep(int kind)
{
    auto step = std::make_unique<UndoStep>();
    step->m_kind = kind;
    std::lock_guard lock(m_lock);
    // Checked and dropped under the same lock as the append, so the bound holds for concurrent
    // callers too.
    while (m_steps.size() >= kMaxSteps)
        m_steps.pop_front();
    m_steps.push_back(std::move(step));
    return 0;
}

int CUndoHistory::AddSnapshot(int kind, const ItemInfo& item)
{
    std::lock_guard lock(m_lock);
    if (!m_steps.empty() && m_steps.back()->m_kind == kind)
        m_steps.back()->m_items.push_back(item);
    return 0;
}

std::optional<UndoStep> CUndoHistory::PeekNewest() const
{
    std::lock_guard lock(m_lock);
    if (m_steps.empty())
        return std::nullopt;
    return *m_steps.back();
}

std::optional<UndoStep> CUndoHistory::TakeNewest()
{
    std::unique_ptr<UndoStep> step;
    {
        std::lock_guard lock(m_lock);
        if (m_steps.empty())
            return std::nullopt;
        // Only the pointer moves under the lock; the contents are moved out after its release.
        step = std::move(m_steps.back());
        m_steps.pop_back();
    }
    return std::move(*step);
}

void CUndoHistory::SetNewestTime(int kind, const platform::OleDate& time)
{
    std::lock_guard lock(m_lock);
    if (!m_steps.empty() && m_steps.back()->m_kind == kind)
        m_steps.back()->m_time = time;
}

void CUndoHistory::DropNewest()
{
    std::lock_guard lock(m_lock);
    if (!m_steps.empty())
        m_steps.pop_back();
}

void CUndoHistory::DropOldest()
{
    std::lock_guard lock(m_lock);
    if (!m_steps.empty())
        m_steps.pop_front();
}

void CUndoHistory::Clear()
{
    std::lock_guard lock(m_lock);
    while (!m_steps.empty())
        m_steps.pop_front();
    m_steps.shrink_to_fit();
}

int CUndoHistory::GetCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_steps.size());
}
