/*
 * Checks CList's doubly linked behaviour through POSITION handles: adding and removing at both
 * ends, inserting next to a position, searching by value and by index, and removing while walking.
 * Forward and Backward collect the elements with GetNext or GetPrev, which return the element at a
 * position and move the position on, leaving null past the last element. This lets every ordering
 * check cover both link directions.
 */
#include "classlib/CList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <class TYPE, class ARG_TYPE>
std::vector<TYPE> Forward(const CList<TYPE, ARG_TYPE>& list)
{
    std::vector<TYPE> items;
    // The loop ends when GetNext has stepped past the last element and left position null.
    for (POSITION position = list.GetHeadPosition(); position;)
        items.push_back(list.GetNext(position));
    return items;
}

template <class TYPE, class ARG_TYPE>
std::vector<TYPE> Backward(const CList<TYPE, ARG_TYPE>& list)
{
    std::vector<TYPE> items;
    for (POSITION position = list.GetTailPosition(); position;)
        items.push_back(list.GetPrev(position));
    return items;
}

TEST(CListTest, AddWalkAndRemoveAtBothEnds)
{
    CList<int, int> list;
    EXPECT_TRUE(list.IsEmpty());
    // An empty list has no head position, so walks over it do nothing.
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Forward(list));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Backward(list));
    EXPECT_EQ(1, list.GetHead());
    EXPECT_EQ(3, list.GetTail());
    EXPECT_EQ(1, list.RemoveHead());
    EXPECT_EQ(3, list.RemoveTail());
    EXPECT_EQ((std::vector<int>{2}), Forward(list));
    EXPECT_EQ(2, list.RemoveTail());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetTailPosition());
    list.AddHead(9);   // an emptied list works again
    EXPECT_EQ((std::vector<int>{9}), Forward(list));
}

TEST(CListTest, InsertFindAndRemoveInTheMiddle)
{
    CList<int, int> list;
    POSITION two = list.AddTail(2);
    list.InsertBefore(two, 1);
    POSITION four = list.InsertAfter(two, 4);
    list.InsertBefore(four, 3);
    list.InsertAfter(four, 5);
    list.InsertBefore(nullptr, 0);   // NULL: at the head
    list.InsertAfter(nullptr, 6);    // NULL: at the tail
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), Forward(list));
    EXPECT_EQ((std::vector<int>{6, 5, 4, 3, 2, 1, 0}), Backward(list));

    // A second 3 at index 7 gives Find something to skip past.
    list.AddTail(3);
    POSITION firstThree = list.Find(3);
    ASSERT_NE(nullptr, firstThree);
    // The search starts after the given position, so it passes over the first 3.
    POSITION secondThree = list.Find(3, firstThree);
    ASSERT_NE(nullptr, secondThree);
    EXPECT_NE(firstThree, secondThree);
    EXPECT_EQ(nullptr, list.Find(3, secondThree));
    EXPECT_EQ(nullptr, list.Find(42));
    EXPECT_EQ(list.FindIndex(7), secondThree);
    // Indexes run from 0 to 7, so 8 is past the end.
    EXPECT_EQ(nullptr, list.FindIndex(8));

    list.SetAt(firstThree, 33);
    EXPECT_EQ(33, list.GetAt(firstThree));
    // Removing while walking: step on first, then remove the element just passed.
    for (POSITION position = list.GetHeadPosition(); position;) {
        POSITION current = position;
        // GetNext has already moved position past current, so removing current leaves the walk on
        // a live node. The even values 0, 2, 4 and 6 are removed this way.
        if (list.GetNext(position) % 2 == 0)
            list.RemoveAt(current);
    }
    EXPECT_EQ((std::vector<int>{1, 33, 5, 3}), Forward(list));
    EXPECT_EQ((std::vector<int>{3, 5, 33, 1}), Backward(list));
    EXPECT_EQ(4, list.GetCount());
    list.RemoveAll();
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
}

TEST(CListTest, ListOfPointersDoesNotOwnThem)
{
    int items[3] = {10, 20, 30};
    {
        CList<int*, int*> visible;
        for (int& item : items)
            visible.AddTail(&item);
        POSITION position = visible.GetHeadPosition();
        visible.GetNext(position);
        *visible.GetNext(position) += 1;
    }
    // After the list is destroyed, the array still holds the incremented value, so the list left
    // the pointed-to ints alone.
    EXPECT_EQ(21, items[1]);
}

}  // namespace
