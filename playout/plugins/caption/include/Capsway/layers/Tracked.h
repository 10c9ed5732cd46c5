#pragma once
// Change tracking of the caption layer dialogs: each value remembers what was last applied to the
// render service (its committed value) beside what the operator has now, so Apply can be lit
// exactly while something differs from what is on air.
//
// Plain values without Qt Widgets: the dialog controls keep one each for their own notices, and
// the layer models keep one per value so the pending test and the Apply rule run in tests without a
// window. One thread at a time (the GUI thread).
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace capsway {

// A colour as the render service takes it: 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF Rgb(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

// A value compared exactly with its committed copy: texts (case-sensitive), colours, the dialogs'
// own flags, a time picker's state. The committed copy starts at the value's zero (an empty text,
// colour 0, a cleared flag), as a control that was never applied holds nothing on air.
template <class T>
class Tracked {
public:
    // The operator's value; answers the changed flag it leaves.
    bool Set(T value)
    {
        m_current = std::move(value);
        m_changed = !(m_current == m_committed);
        return m_changed;
    }
    // Loads a value as settings do: value and committed copy alike, nothing pending for it.
    void Load(T value)
    {
        m_current = value;
        m_committed = std::move(value);
        m_changed = false;
    }
    const T& Commit()
    {
        m_committed = m_current;
        m_changed = false;
        return m_committed;
    }
    const T& Current() const noexcept { return m_current; }
    const T& Committed() const noexcept { return m_committed; }
    bool Changed() const noexcept { return m_changed; }

private:
    T m_current{};
    T m_committed{};
    bool m_changed = false;
};

// A list selection (combo boxes, the font combo): silent until its first commit, because the
// committed index is -1 until then and a dialog's start-up filling must not count as an edit.
class TrackedSelection {
public:
    // The operator picked an item. nullopt (nothing to report, flag untouched) before the first
    // commit; else the changed flag it leaves.
    std::optional<bool> Set(int index)
    {
        m_current = index;
        if (m_committed < 0) return std::nullopt;
        m_changed = index != m_committed;
        return m_changed;
    }
    // Selects without counting as an edit (settings load, language refill).
    void Select(int index) noexcept { m_current = index; }
    // Stores the current selection (which may be -1) as committed; answers it.
    int Commit() noexcept
    {
        m_committed = m_current;
        m_changed = false;
        return m_committed;
    }
    int Current() const noexcept { return m_current; }
    int Committed() const noexcept { return m_committed; }
    bool Changed() const noexcept { return m_changed; }

private:
    int m_current = -1;
    int m_committed = -1;
    bool m_changed = false;
};

// What a notice or a click does to the Apply button.
enum class ApplyAction { Keep, Enable, Disable };

// The dialog side: the pending-changes test over every tracked value of one dialog, the rule that
// turns a notice into an Apply state, and the commit after an apply.
class ChangeTracker {
public:
    // Values live in the dialog's model, which owns this tracker: the references stay valid.
    template <class T>
    void Track(Tracked<T>& value)
    {
        Track([&value] { return value.Changed(); }, [&value] { value.Commit(); });
    }
    void Track(TrackedSelection& value)
    {
        Track([&value] { return value.Changed(); }, [&value] { value.Commit(); });
    }
    // Anything else with a changed flag and a commit (a content grid's modified flag).
    void Track(std::function<bool()> changed, std::function<void()> commit);

    // Yes when never committed, or when any tracked value differs from its committed copy.
    bool Pending() const;
    bool CommittedOnce() const noexcept { return m_committedOnce; }

    // A control notice with its first value (1: now differs from the committed value).
    ApplyAction OnNotice(int differs) const;
    // A click on one of the dialog's own check boxes, the flag already set.
    ApplyAction OnFlag(bool differsFromCommitted) const;

    // After an apply: every tracked value committed; the committed-once flag set unless asked not
    // to (a dialog whose first apply is not yet the layer's real first push).
    enum class Once { Set, Leave };
    void Commit(Once once = Once::Set);

private:
    struct Entry {
        std::function<bool()> changed;
        std::function<void()> commit;
    };
    std::vector<Entry> m_entries;
    bool m_committedOnce = false;
};

// Applies an action to an enabled state.
constexpr bool ApplyEnabledAfter(ApplyAction action, bool enabledBefore) noexcept
{
    return action == ApplyAction::Keep ? enabledBefore : action == ApplyAction::Enable;
}

}  // namespace capsway
