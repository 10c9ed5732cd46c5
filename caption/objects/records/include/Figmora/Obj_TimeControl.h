#pragma once
// The content list of a caption object: the texts, text files or pictures it shows one after the
// other. Every caption object holds one; editors and the page renderer copy lists between each
// other, and the render service receives them through the content-list block (ContentListBlock.h).
//
// Plain value type: no locking; one thread at a time per list.
#include <QString>

#include <cstdint>
#include <vector>

struct Obj_TimeControlItem {
    std::int32_t fromFile = 0;   // nonzero: text is the path of a text file or picture
    std::int32_t interval = 0;   // seconds the object waits, background hidden, before this item
    std::int32_t liveTime = 0;   // seconds the item shows (objects stepping by live time)
    std::int32_t playCount = 0;  // passes of the item (stepping by count); negative endless, 0 skipped
    std::int32_t reserved = 0;   // 1 from SetSingleItem; copied, never read
    QString text;                // null: the item has no text (distinct from an empty text)
};

class Obj_TimeControl {
public:
    Obj_TimeControl() = default;
    ~Obj_TimeControl() = default;
    // Copies count, items and texts; the set flag of the copy stays 0, as after Clear.
    Obj_TimeControl(const Obj_TimeControl& other);
    Obj_TimeControl& operator=(const Obj_TimeControl& other);
    Obj_TimeControl(Obj_TimeControl&& other) noexcept;
    Obj_TimeControl& operator=(Obj_TimeControl&& other) noexcept;

    // Drops every item; count 0, set flag 0.
    void Clear();
    // A null text leaves the list empty with only the set flag 1; any other text makes the list
    // one item {fromFile, interval 0, live time -1, play count 1, reserved 1, text}, set flag 1.
    void SetSingleItem(const QString& text, int fromFile);
    // Replaces the text of item index; an index outside 0..count-1 changes nothing.
    void SetItemText(int index, const QString& text);

    void AddItem(const Obj_TimeControlItem& item) { m_items.push_back(item); }
    int GetCount() const noexcept { return static_cast<int>(m_items.size()); }
    bool IsSet() const noexcept { return m_bSet; }
    const std::vector<Obj_TimeControlItem>& Items() const noexcept { return m_items; }
    // Null for an index outside the list.
    Obj_TimeControlItem* GetItem(int index) noexcept;
    const Obj_TimeControlItem* GetItem(int index) const noexcept;

    friend bool operator==(const Obj_TimeControl& a, const Obj_TimeControl& b);

private:
    std::vector<Obj_TimeControlItem> m_items;
    bool m_bSet = false;  // nothing in the library reads it; kept for the list's users
};

bool operator==(const Obj_TimeControlItem& a, const Obj_TimeControlItem& b);
