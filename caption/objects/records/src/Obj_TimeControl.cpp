/*
 * Holds the item list with its set flag and defines how both are copied, moved and compared.
 * Copying drops the flag while moving carries it over, and equality includes it, so a copy of a
 * flagged list differs from its source.
 */
#include "Figmora/Obj_TimeControl.h"

#include <utility>

Obj_TimeControl::Obj_TimeControl(const Obj_TimeControl& other) : m_items(other.m_items) {}

Obj_TimeControl& Obj_TimeControl::operator=(const Obj_TimeControl& other)
{
    // Without this test, Clear would wipe the source in a self-assignment.
    if (this != &other) {
        Clear();
        m_items = other.m_items;
    }
    return *this;
}

Obj_TimeControl::Obj_TimeControl(Obj_TimeControl&& other) noexcept
    : m_items(std::move(other.m_items)), m_bSet(std::exchange(other.m_bSet, false))
{
    // A moved-from vector has no promised content, so the source is emptied explicitly.
    other.m_items.clear();
}

Obj_TimeControl& Obj_TimeControl::operator=(Obj_TimeControl&& other) noexcept
{
    if (this != &other) {
        m_items = std::move(other.m_items);
        m_bSet = std::exchange(other.m_bSet, false);
        other.m_items.clear();
    }
    return *this;
}

void Obj_TimeControl::Clear()
{
    m_items.clear();
    m_bSet = false;
}

void Obj_TimeControl::SetSingleItem(const QString& text, int fromFile)
{
    Clear();
    // Set before the null test, so a null text still leaves the flag on.
    m_bSet = true;
    if (text.isNull())
        return;
    Obj_TimeControlItem item;
    item.fromFile = fromFile;
    item.interval = 0;
    item.liveTime = -1;
    item.playCount = 1;
    item.reserved = 1;
    item.text = text;
    m_items.push_back(std::move(item));
}

void Obj_TimeControl::SetItemText(int index, const QString& text)
{
    // A negative index would reach before the array: refuse it as an index past the end is.
    if (Obj_TimeControlItem* item = GetItem(index))
        item->text = text;
}

// The pointer refers into the vector: adding items or clearing the list can invalidate it.
Obj_TimeControlItem* Obj_TimeControl::GetItem(int index) noexcept
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_items[static_cast<std::size_t>(index)];
}

const Obj_TimeControlItem* Obj_TimeControl::GetItem(int index) const noexcept
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_items[static_cast<std::size_t>(index)];
}

// QString's == treats null and empty as equal, so the isNull comparison is what tells "no text"
// from an empty text.
bool operator==(const Obj_TimeControlItem& a, const Obj_TimeControlItem& b)
{
    return a.fromFile == b.fromFile && a.interval == b.interval && a.liveTime == b.liveTime
           && a.playCount == b.playCount && a.reserved == b.reserved && a.text.isNull() == b.text.isNull()
           && a.text == b.text;
}

bool operator==(const Obj_TimeControl& a, const Obj_TimeControl& b)
{
    return a.m_bSet == b.m_bSet && a.m_items == b.m_items;
}
