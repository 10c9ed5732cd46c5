/*
 * Checks the in-memory content list: copying, the single-item form with its set flag, and access
 * by index. The tests start from the same three-item list and change it through the public calls,
 * then look at the items, the count and the flag.
 */
#include "Figmora/Obj_TimeControl.h"

#include <gtest/gtest.h>

namespace {

// Each number field has its own range of ten, so item 2 holds 12, 22, 32 and 42 and a mixed-up
// field is recognisable. AddItem leaves the set flag off.
Obj_TimeControl ThreeItems()
{
    Obj_TimeControl list;
    for (int i = 0; i < 3; ++i) {
        Obj_TimeControlItem item;
        item.fromFile = i % 2;
        item.interval = 10 + i;
        item.liveTime = 20 + i;
        item.playCount = 30 + i;
        item.reserved = 40 + i;
        item.text = QStringLiteral("item %1").arg(i);
        list.AddItem(item);
    }
    return list;
}

TEST(Obj_TimeControl, CopyIsIndependentOfItsSource)
{
    Obj_TimeControl source = ThreeItems();
    source.SetItemText(1, QString());  // a null text copies as null
    Obj_TimeControl copy;
    // The target begins with an item and the flag on, so the assignment has to replace both rather
    // than add to them.
    copy.SetSingleItem(QStringLiteral("old"), 1);
    copy = source;
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_FALSE(copy.IsSet());
    EXPECT_TRUE(copy.GetItem(1)->text.isNull());
    EXPECT_EQ(copy.GetItem(2)->reserved, 42);  // all five number fields travel

    // Changing and then clearing the source would show through if the two lists shared their
    // items.
    source.SetItemText(0, QStringLiteral("changed"));
    source.GetItem(2)->interval = 99;
    EXPECT_EQ(copy.GetItem(0)->text, QStringLiteral("item 0"));
    EXPECT_EQ(copy.GetItem(2)->interval, 12);
    source.Clear();
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetItem(2)->text, QStringLiteral("item 2"));

    Obj_TimeControl constructed(copy);
    EXPECT_EQ(constructed, copy);
    copy = copy;  // self-assignment keeps the list
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(Obj_TimeControl, SetSingleItemAndClear)
{
    Obj_TimeControl list = ThreeItems();
    // A null text makes no item, yet the flag goes on: a list can be set and empty at once, so the
    // count alone does not tell whether it was set.
    list.SetSingleItem(QString(), 1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.IsSet());

    list.SetSingleItem(QString(""), 1);  // an empty text is a text
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.GetItem(0)->text.isNull());

    list.SetSingleItem(QStringLiteral("/media/logo.png"), 1);
    ASSERT_EQ(list.GetCount(), 1);
    const Obj_TimeControlItem& item = *list.GetItem(0);
    EXPECT_EQ(item.fromFile, 1);
    EXPECT_EQ(item.interval, 0);
    EXPECT_EQ(item.liveTime, -1);
    EXPECT_EQ(item.playCount, 1);
    EXPECT_EQ(item.reserved, 1);
    EXPECT_EQ(item.text, QStringLiteral("/media/logo.png"));
    EXPECT_TRUE(list.IsSet());

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.IsSet());
}

TEST(Obj_TimeControl, SetItemTextTouchesOnlyAnItemThatExists)
{
    struct Case { int index; int changed; };  // changed: -1 when no item may change
    // Covers both ends of the valid range, the index just past each end, and the lowest int; an
    // index outside is ignored without adding an item.
    for (const Case& c : {Case{2, 2}, Case{0, 0}, Case{3, -1}, Case{-1, -1}, Case{INT32_MIN, -1}}) {
        Obj_TimeControl list = ThreeItems();
        list.SetItemText(c.index, QStringLiteral("new"));
        ASSERT_EQ(list.GetCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.GetItem(i)->text, i == c.changed ? QStringLiteral("new") : QStringLiteral("item %1").arg(i))
                << "index " << c.index << ", item " << i;
    }
    EXPECT_EQ(ThreeItems().GetItem(-1), nullptr);
    EXPECT_EQ(ThreeItems().GetItem(3), nullptr);
}

}  // namespace
