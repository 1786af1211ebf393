/*
 * Exercises the hash map template through its public calls: sizing the table, inserting,
 * replacing, looking up, removing and walking entries with a POSITION cursor, using integer, byte
 * and text keys. The last test checks that text keys hash and compare by content, not by buffer
 * address.
 */
#include "classlib/CMap.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Item {
    int id;
};

TEST(CMapTest, IntegerKeysToPointers)
{
    // Values point into items, which lives as long as index, so every stored pointer stays valid
    // through the walk below.
    CMap<int, int, Item*, Item*> index;
    // With only 17 buckets and 100 keys, several keys must share a bucket, so the checks below
    // reach entries that are not alone in theirs.
    index.InitHashTable(17);
    EXPECT_EQ(17u, index.GetHashTableSize());
    Item items[100];
    for (int i = 0; i < 100; ++i) {
        items[i].id = i;
        index.SetAt(i, &items[i]);
    }
    EXPECT_EQ(100, index.GetCount());
    Item* found = nullptr;
    ASSERT_TRUE(index.Lookup(42, found));
    EXPECT_EQ(42, found->id);
    EXPECT_FALSE(index.Lookup(100, found));
    EXPECT_EQ(&items[42], found);   // a failed lookup leaves the value alone

    index.SetAt(42, &items[0]);   // replaces
    EXPECT_EQ(100, index.GetCount());
    EXPECT_EQ(&items[0], index[42]);

    EXPECT_TRUE(index.RemoveKey(42));
    EXPECT_FALSE(index.RemoveKey(42));
    EXPECT_FALSE(index.Lookup(42, found));
    EXPECT_EQ(99, index.GetCount());

    std::map<int, int> seen;   // key -> times visited
    // The loop ends when GetNextAssoc sets position to null after the last entry; counting visits
    // per key catches an entry that is skipped or returned twice.
    for (POSITION position = index.GetStartPosition(); position;) {
        int key = -1;
        Item* value = nullptr;
        index.GetNextAssoc(position, key, value);
        ++seen[key];
        EXPECT_EQ(key, value->id);
    }
    EXPECT_EQ(99u, seen.size());
    for (const auto& entry : seen)
        EXPECT_EQ(1, entry.second) << "key " << entry.first;

    index.RemoveAll();
    EXPECT_TRUE(index.IsEmpty());
    EXPECT_EQ(nullptr, index.GetStartPosition());
    EXPECT_FALSE(index.Lookup(1, found));
}

TEST(CMapTest, SubscriptAddsADefaultValue)
{
    CMap<BYTE, BYTE, int, int> counts;
    EXPECT_EQ(0, counts[7]);
    counts[7] += 2;
    counts[200] = 5;
    EXPECT_EQ(2, counts.GetCount());
    int value = 0;
    EXPECT_TRUE(counts.Lookup(7, value));
    EXPECT_EQ(2, value);
}

TEST(CMapTest, TextKeysAreComparedByContent)
{
    CMap<CString, LPCWSTR, int, int> byName;
    byName[L"MBR"] = 1;
    byName.SetAt(CString(L"GPT"), 2);
    CString key(L"GP");
    key += L'T';   // same text, another buffer
    int value = 0;
    ASSERT_TRUE(byName.Lookup(key, value));
    EXPECT_EQ(2, value);
    EXPECT_FALSE(byName.Lookup(L"gpt", value));   // case matters
    EXPECT_TRUE(byName.RemoveKey(key));
    EXPECT_EQ(1, byName.GetCount());
    EXPECT_EQ(HashKey(L"abc"), HashKey(CString(L"abc")));
}

}  // namespace
