/*
 * Watches a set of fields through pairs of callbacks and tells whether apply should be enabled,
 * disabled or left alone.
 */
#include "Capsway/layers/Tracked.h"

#include <algorithm>

namespace capsway {

void ChangeTracker::Track(std::function<bool()> changed, std::function<void()> commit)
{
    m_entries.push_back(Entry{std::move(changed), std::move(commit)});
}

bool ChangeTracker::Pending() const
{
    // Until a commit made with Once::Set, everything counts as pending, even if no field differs.
    if (!m_committedOnce) return true;
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.changed(); });
}

ApplyAction ChangeTracker::OnNotice(int differs) const
{
    if (differs == 1) return ApplyAction::Enable;
    // One field returning to its committed value disables apply only if no other field still
    // differs.
    return Pending() ? ApplyAction::Keep : ApplyAction::Disable;
}

ApplyAction ChangeTracker::OnFlag(bool differsFromCommitted) const
{
    if (differsFromCommitted) return ApplyAction::Enable;
    return Pending() ? ApplyAction::Keep : ApplyAction::Disable;
}

void ChangeTracker::Commit(Once once)
{
    for (Entry& e : m_entries) e.commit();
    if (once == Once::Set) m_committedOnce = true;
}

}  // namespace capsway
