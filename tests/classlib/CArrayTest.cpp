/*
 * Exercises the CArray template with HandleRecord, which owns a Windows event handle and counts
 * its own constructions and destructions, and also with a plain struct, int and CString elements.
 * The replaced global new and delete overwrite each block as it is freed, so a reference left
 * pointing into a buffer the array has released reads back as garbage instead of the old values.
 * The fixture resets HandleRecord's static counters before each test. The tests then compare
 * Alive() and s_destroyedIds with the elements the array should still hold, so an extra, missing
 * or doubled destructor call shows up as a count mismatch.
 */
#include "classlib/CArray.h"
#include "classlib/CString.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

// Freed memory is overwritten in this test program, so that reading an element through a
// reference into a block the array has already released shows up as garbage.
void* operator new(size_t size)
{
    // A zero-byte request still gets its own one-byte block, and a null from malloc becomes
    // std::bad_alloc as operator new requires.
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    if (p) {
        // _msize gives the size of the whole heap block, so every byte of the released storage is
        // overwritten before free.
        memset(p, 0xDD, _msize(p));
        free(p);
    }
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// A record that owns a Windows handle, as the program's disk and file records do. It counts
// every construction and destruction and notes which ids were destroyed.
struct HandleRecord {
    static int s_constructed;
    static int s_destroyed;
    // Only records that still hold a handle are counted here, so default-constructed records with
    // id -1 never appear.
    static std::map<int, int> s_destroyedIds;   // id -> times destroyed

    int id;
    HANDLE handle;
    CString name;

    HandleRecord() : id(-1), handle(nullptr) { ++s_constructed; }
    ~HandleRecord()
    {
        ++s_destroyed;
        if (handle) {
            ++s_destroyedIds[id];
            CloseHandle(handle);
        }
    }
    // Each copy gets its own duplicate of the source handle, so each record closes exactly one
    // handle in its destructor. The target's old handle is closed first, and a null source leaves
    // the target with a null handle.
    HandleRecord& operator=(const HandleRecord& other)
    {
        if (this != &other) {
            if (handle)
                CloseHandle(handle);
            id = other.id;
            name = other.name;
            handle = nullptr;
            if (other.handle)
                DuplicateHandle(GetCurrentProcess(), other.handle, GetCurrentProcess(), &handle, 0, FALSE,
                                DUPLICATE_SAME_ACCESS);
        }
        return *this;
    }
    // With copy construction deleted, these tests only compile if the array creates elements by
    // default construction and fills them through operator=.
    HandleRecord(const HandleRecord&) = delete;

    void Open(int newId)
    {
        if (handle)
            CloseHandle(handle);
        id = newId;
        name.Format(L"record %d", newId);
        // The event is manual-reset and created signalled, so it stays signalled and HandleIsOpen
        // can test it any number of times with a zero wait.
        handle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    bool HandleIsOpen() const
    {
        DWORD flags = 0;
        // A closed handle or a garbage value fails either GetHandleInformation or the wait, so
        // this answers false for a record read from overwritten memory.
        return handle && GetHandleInformation(handle, &flags) && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }
};
int HandleRecord::s_constructed = 0;
int HandleRecord::s_destroyed = 0;
std::map<int, int> HandleRecord::s_destroyedIds;

class CArrayRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HandleRecord::s_constructed = 0;
        HandleRecord::s_destroyed = 0;
        HandleRecord::s_destroyedIds.clear();
    }
    typedef CArray<HandleRecord, HandleRecord&> RecordArray;

    static void OpenRecords(RecordArray& records, int count)
    {
        records.SetSize(count);
        for (int i = 0; i < count; ++i)
            records[i].Open(i);
    }
    static std::vector<int> Ids(const RecordArray& records)
    {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < records.GetSize(); ++i)
            ids.push_back(records[i].id);
        return ids;
    }
    static void ExpectAllOpen(const RecordArray& records)
    {
        for (INT_PTR i = 0; i < records.GetSize(); ++i) {
            // Id -1 marks default-filled slots, which hold no handle, so they are skipped.
            if (records[i].id >= 0) {
                EXPECT_TRUE(records[i].HandleIsOpen()) << "record " << records[i].id;
                CString expected;
                expected.Format(L"record %d", records[i].id);
                EXPECT_STREQ(expected, records[i].name);
            }
        }
    }
    // Every record comes from the default constructor, since copying is deleted, so this
    // difference is the number of records alive.
    static int Alive() { return HandleRecord::s_constructed - HandleRecord::s_destroyed; }
};

TEST_F(CArrayRecordTest, GrowingNeverDestroysALiveElement)
{
    RecordArray records;
    OpenRecords(records, 3);
    HandleRecord blank;
    for (int i = 0; i < 300; ++i)   // many reallocations
        records.Add(blank);
    EXPECT_EQ(303, records.GetSize());
    // Reallocation must move the three opened records without destroying any copy that still holds
    // a handle. Copies of blank have no handle and are not counted.
    EXPECT_TRUE(HandleRecord::s_destroyedIds.empty());
    ExpectAllOpen(records);
    EXPECT_EQ(303 + 1, Alive());   // the array's elements and `blank`
}

TEST_F(CArrayRecordTest, InsertShiftsWithoutDestroying)
{
    RecordArray records;
    OpenRecords(records, 5);
    HandleRecord extra;
    extra.Open(10);
    records.InsertAt(2, extra, 3);
    EXPECT_EQ((std::vector<int>{0, 1, 10, 10, 10, 2, 3, 4}), Ids(records));
    records.InsertAt(0, extra);
    records.InsertAt(records.GetSize(), extra);
    EXPECT_EQ((std::vector<int>{10, 0, 1, 10, 10, 10, 2, 3, 4, 10}), Ids(records));
    // The size is 10, so indexes 10 and 11 are default-constructed with id -1 and extra is copied
    // into index 12, giving 13 elements.
    records.InsertAt(12, extra);   // past the end: the gap is filled with fresh elements
    EXPECT_EQ((std::vector<int>{10, 0, 1, 10, 10, 10, 2, 3, 4, 10, -1, -1, 10}), Ids(records));
    EXPECT_TRUE(HandleRecord::s_destroyedIds.empty());
    ExpectAllOpen(records);
    EXPECT_EQ(13 + 1, Alive());
}

TEST_F(CArrayRecordTest, RemoveDestroysEachRemovedElementOnce)
{
    RecordArray records;
    OpenRecords(records, 6);
    records.RemoveAt(1, 2);
    EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), Ids(records));
    EXPECT_EQ((std::map<int, int>{{1, 1}, {2, 1}}), HandleRecord::s_destroyedIds);
    ExpectAllOpen(records);
    records.RemoveAt(3);
    EXPECT_EQ((std::vector<int>{0, 3, 4}), Ids(records));
    EXPECT_EQ(3, Alive());
    // Index 2 plus a count of 2 reaches past the size of 3. The failed calls must throw without
    // removing anything.
    EXPECT_THROW(records.RemoveAt(2, 2), std::out_of_range);
    EXPECT_THROW(records.RemoveAt(-1), std::out_of_range);
    EXPECT_EQ(3, records.GetSize());

    records.RemoveAll();
    EXPECT_EQ((std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}), HandleRecord::s_destroyedIds);
    EXPECT_EQ(0, Alive());
}

TEST_F(CArrayRecordTest, ShrinkingAndDestructionDestroyOnce)
{
    {
        RecordArray records;
        OpenRecords(records, 5);
        records.SetSize(2);
        // Shrinking from 5 to 2 destroys the three tail records; leaving the scope then destroys
        // ids 0 and 1.
        EXPECT_EQ((std::map<int, int>{{2, 1}, {3, 1}, {4, 1}}), HandleRecord::s_destroyedIds);
        ExpectAllOpen(records);
    }
    EXPECT_EQ((std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}), HandleRecord::s_destroyedIds);
    EXPECT_EQ(0, Alive());
}

TEST_F(CArrayRecordTest, AddingAnElementOfTheSameArrayWhileItGrows)
{
    RecordArray records;
    OpenRecords(records, 1);
    for (int i = 0; i < 100; ++i)
        records.Add(records[0]);
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        ASSERT_EQ(0, records[i].id) << "element " << i;
    ExpectAllOpen(records);

    // Shrinking from 101 to 4 destroys the surplus copies, then slots 0 to 3 are reopened with
    // those ids.
    OpenRecords(records, 4);
    records.InsertAt(1, records[2], 2);   // the source moves up as the gap opens
    // Two copies of id 2 go in at index 1, and the old elements 1, 2 and 3 move to indexes 3, 4
    // and 5.
    EXPECT_EQ((std::vector<int>{0, 2, 2, 1, 2, 3}), Ids(records));
    ExpectAllOpen(records);
}

struct PlainRecord {
    int number;
    void* pointer;
    ULONGLONG size;
};

TEST(CArrayTest, NewPlainRecordsStartAsZeros)
{
    CArray<PlainRecord, PlainRecord&> records;
    records.SetSize(4);
    for (INT_PTR i = 0; i < 4; ++i) {
        records[i].number = 7;
        records[i].pointer = &records;
        records[i].size = 9;
    }
    records.SetSize(1);
    // Indexes 1 to 3 once held 7, a pointer and 9, so after shrinking to one and growing to 50
    // they must read as zeros like the rest.
    records.SetSize(50);
    for (INT_PTR i = 1; i < 50; ++i) {
        EXPECT_EQ(0, records[i].number);
        EXPECT_EQ(nullptr, records[i].pointer);
        EXPECT_EQ(0u, records[i].size);
    }
    EXPECT_EQ(7, records[0].number);
}

TEST(CArrayTest, SizeIndexesAndData)
{
    CArray<int, int> numbers;
    EXPECT_TRUE(numbers.IsEmpty());
    EXPECT_EQ(-1, numbers.GetUpperBound());
    EXPECT_EQ(0, numbers.Add(5));
    EXPECT_EQ(1, numbers.Add(6));
    EXPECT_EQ(2, numbers.GetCount());
    EXPECT_EQ(1, numbers.GetUpperBound());
    numbers.SetAt(0, 50);
    numbers.ElementAt(1) += 10;
    EXPECT_EQ(50, numbers.GetAt(0));
    EXPECT_EQ(16, numbers[1]);
    EXPECT_EQ(50, numbers.GetData()[0]);
    // SetAtGrow past the end makes the size index plus one, here 5, and the skipped indexes 2 and
    // 3 read as zero.
    numbers.SetAtGrow(4, 9);
    EXPECT_EQ(5, numbers.GetSize());
    EXPECT_EQ(0, numbers[3]);
    EXPECT_THROW(numbers.GetAt(5), std::out_of_range);
    EXPECT_THROW(numbers[-1], std::out_of_range);
    EXPECT_THROW(numbers.SetAt(5, 1), std::out_of_range);
    numbers.FreeExtra();
    EXPECT_EQ(9, numbers[4]);
}

TEST(CArrayTest, AppendAndCopy)
{
    CArray<CString, const CString&> a, b;
    a.Add(L"a1");
    a.Add(L"a2");
    b.Add(L"b1");
    // Append returns the index where the first appended element lands, which is the old size.
    EXPECT_EQ(2, a.Append(b));
    ASSERT_EQ(3, a.GetSize());
    EXPECT_STREQ(L"b1", a[2]);
    EXPECT_EQ(3, a.Append(a));   // appending itself doubles it
    ASSERT_EQ(6, a.GetSize());
    // The source grows while it is being read, yet exactly its three original elements are copied
    // once, to indexes 3 to 5.
    EXPECT_STREQ(L"a1", a[3]);
    EXPECT_STREQ(L"b1", a[5]);

    b.Copy(a);
    ASSERT_EQ(6, b.GetSize());
    b[0] = L"changed";
    EXPECT_STREQ(L"a1", a[0]);   // a deep copy
    b.Copy(b);
    EXPECT_EQ(6, b.GetSize());

    CArray<CString, const CString&> c;
    c.Add(L"c1");
    c.Add(L"c2");
    // Inserting c at index 1 shifts a2 and every later element up by two, taking the size from 6
    // to 8.
    a.InsertAt(1, &c);
    EXPECT_STREQ(L"a1", a[0]);
    EXPECT_STREQ(L"c1", a[1]);
    EXPECT_STREQ(L"c2", a[2]);
    EXPECT_STREQ(L"a2", a[3]);
    EXPECT_EQ(8, a.GetSize());
}

TEST(CArrayTest, ExplicitGrowthStep)
{
    CArray<int, int> numbers;
    // The size is zero and the grow step is 100, so 1000 adds cross ten growth steps and each
    // reallocation must keep the earlier values.
    numbers.SetSize(0, 100);
    for (int i = 0; i < 1000; ++i)
        numbers.Add(i);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i, numbers[i]);
}

}  // namespace
