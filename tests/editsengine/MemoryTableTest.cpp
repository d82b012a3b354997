/*
 * Exercises the table that hands out the engine's memory as numbered handles: which entry an
 * object gets, how resizing and freeing work, and which failure code a refused request raises.
 * Each test starts on a fresh table and shares its state through the global KZi_ functions. Class
 * 1 objects take the lowest free entry, while the transient classes are searched for from above
 * the last class-1 entry, so expected handle numbers depend on the exact order of calls. Refusals
 * are provoked with KZi_FailNthMemoryRequest and read back through codeOf.
 */
#include "Failure.h"
#include "MemoryTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ketrel;

namespace {

class MemoryTableTest : public ::testing::Test {
protected:
    // This size gives 400 entries; with entry 0 never handed out, handles 1 to 399 are available
    // before the table has to grow.
    void SetUp() override { KZi_CreateTable(8000); }
    void TearDown() override
    {
        // Switches off a refusal that a test may have left armed, so that it cannot hit a later
        // test.
        KZi_FailNthMemoryRequest(0);
        KZi_DestroyTable();
    }

    // The code of a failure raised inside, 0 when none.
    template <class F>
    int32_t codeOf(F&& f)
    {
        // KZi_Catch passes on the callable's own result when nothing is raised, so the fixed 0 is
        // what stands for success.
        return KZi_Catch([&] {
            f();
            return 0;
        });
    }
};

TEST_F(MemoryTableTest, CreatesTheTableAsTheStartedGuard)
{
    EXPECT_EQ(KZi_StartedGuard(), KZi_TABLE_HANDLE);
    EXPECT_EQ(KZi_EntryCount(), 400);
    EXPECT_NE(KZi_Address(KZi_TABLE_HANDLE), nullptr);
    EXPECT_EQ(KZi_Address(0), nullptr);
    // TearDown destroys the table once more, so a second call has to be harmless.
    KZi_DestroyTable();
    EXPECT_EQ(KZi_StartedGuard(), KZi_NOT_STARTED);
}

TEST_F(MemoryTableTest, EngineObjectsTakeTheLowestEntriesAndTransientOnesStartAboveThem)
{
    int32_t a = KZi_alloc(KZi_Class::Engine, 1, false, 10);
    int32_t b = KZi_alloc(KZi_Class::Engine, 2, false, 10);
    int32_t c = KZi_alloc(KZi_Class::Engine, 3, false, 10);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Leaves a hole at 2. The class-3 request passes over it and gets 4, because 3 is still a
    // class-1 entry; the next class-1 request fills the hole.
    KZi_Free(b);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 10), 4) << "class 3 starts above the last class-1 entry";
    EXPECT_EQ(KZi_alloc(KZi_Class::Engine, 3, false, 10), 2) << "class 1 reuses the lowest free entry";
}

TEST_F(MemoryTableTest, ObjectsAreZeroFilledAndResizeKeepsTheirContents)
{
    int32_t h = KZi_alloc(KZi_Class::Engine, 3, false, 16);
    auto* p = KZi_As<unsigned char>(h);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(p[i], 0);
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(KZi_Resize(h, KZi_Class::Engine, 3, false, 4096), h);
    // The handle survives a resize but the address may not, so it is read again.
    p = KZi_As<unsigned char>(h);
    EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
    EXPECT_EQ(p[4095], 0);
    EXPECT_EQ(KZi_SizeOf(h), 4096);

    // Here the object is named by its address and shrunk to two bytes; from now on q must be used
    // instead of p.
    void* q = KZi_ResizeAddress(p, KZi_Class::Engine, 3, 2);
    EXPECT_EQ(std::memcmp(q, "ab", 2), 0);
    // A null address asks for a new object.
    void* fresh = KZi_ResizeAddress(nullptr, KZi_Class::Engine, 4, 8);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, q);
}

// Freed objects may lend their memory to the next object of their size: that
// object must still start zero-filled, and a refused request stays refused.
TEST_F(MemoryTableTest, AnObjectMadeAfterOthersWereFreedIsZeroFilledAndRefusable)
{
    for (const int64_t size : {int64_t{1}, int64_t{532}, int64_t{2000}, int64_t{4096}, int64_t{5000}}) {
        SCOPED_TRACE(size);
        std::vector<int32_t> handles;
        // Forty objects are alive together and filled with 0xA5, so memory handed on without
        // clearing shows up as a nonzero byte in the second round.
        for (int k = 0; k < 40; ++k) {
            const int32_t h = KZi_alloc(KZi_Class::IndexSearch, 46, false, size);
            std::memset(KZi_Address(h), 0xA5, static_cast<size_t>(size));
            handles.push_back(h);
        }
        for (const int32_t h : handles)
            KZi_Free(h);
        for (int k = 0; k < 40; ++k) {
            const int32_t h = KZi_alloc(KZi_Class::IndexSearch, 46, false, size);
            const auto* p = KZi_As<unsigned char>(h);
            ASSERT_EQ(KZi_SizeOf(h), size);
            for (int64_t i = 0; i < size; ++i)
                ASSERT_EQ(p[i], 0) << "byte " << i << " of object " << k;
        }
        KZi_FreeClass(KZi_Class::IndexSearch);

        // Frees one object of this size just before the refusal, so that reusable memory may be at
        // hand. The request must fail all the same, with 31000 plus tag 46.
        const int32_t freed = KZi_alloc(KZi_Class::IndexSearch, 46, false, size);
        KZi_Free(freed);
        KZi_FailNthMemoryRequest(1);
        EXPECT_EQ(codeOf([&] { KZi_alloc(KZi_Class::IndexSearch, 46, false, size); }), 31046);
        KZi_FailNthMemoryRequest(0);
    }
}

TEST_F(MemoryTableTest, GrowsByTenEntriesWhenFull)
{
    // Takes the 399 available entries; the next request has to enlarge the table and gets the
    // first new entry, 400.
    for (int i = 1; i < 400; ++i)
        ASSERT_EQ(KZi_alloc(KZi_Class::Engine, 7, false, 1), i);
    EXPECT_EQ(KZi_alloc(KZi_Class::Engine, 7, false, 1), 400);
    EXPECT_EQ(KZi_EntryCount(), 410);
}

TEST_F(MemoryTableTest, FreeingTheHighestEntryLowersTheMarkPastFreeEntries)
{
    int32_t a = KZi_alloc(KZi_Class::Engine, 1, false, 1);
    int32_t b = KZi_alloc(KZi_Class::Engine, 1, false, 1);
    int32_t c = KZi_alloc(KZi_Class::Engine, 1, false, 1);
    // A hole in the middle leaves the mark at 3. Once 3 is freed as well, the mark skips the free
    // entry 2 and lands on 1.
    KZi_Free(b);
    EXPECT_EQ(KZi_HighestInUse(), c);
    KZi_Free(c);
    EXPECT_EQ(KZi_HighestInUse(), a);
}

TEST_F(MemoryTableTest, FreeingAClassFreesItsBand)
{
    int32_t engine = KZi_alloc(KZi_Class::Engine, 1, false, 1);
    int32_t work = KZi_alloc(KZi_Class::LogicWork, 2, false, 1);
    int32_t table = KZi_alloc(KZi_Class::Table, 35, false, 1);
    int32_t index = KZi_alloc(KZi_Class::IndexSearch, 46, false, 1);
    int32_t block = KZi_alloc(12, 9, false, 1);
    int32_t variable = KZi_alloc(KZi_Class::InterfaceVariable, 9, false, 1);
    int32_t high = KZi_alloc(250, 9, false, 1);

    // The class passed is the lower end of the band: class 12 goes as well, while classes 2 and 3
    // stay.
    KZi_FreeClass(KZi_Class::IndexSearch);  // 5..99
    EXPECT_EQ(KZi_ClassOf(index), 0u);
    EXPECT_EQ(KZi_ClassOf(block), 0u);
    EXPECT_EQ(KZi_ClassOf(table), KZi_Class::Table);
    EXPECT_EQ(KZi_ClassOf(work), KZi_Class::LogicWork);

    KZi_FreeClass(KZi_Class::Engine);  // 1..99
    EXPECT_EQ(KZi_ClassOf(engine), 0u);
    EXPECT_EQ(KZi_ClassOf(table), 0u);
    EXPECT_EQ(KZi_ClassOf(variable), KZi_Class::InterfaceVariable) << "variables survive class 1";

    KZi_FreeClass(KZi_Class::Above200);
    EXPECT_EQ(KZi_ClassOf(high), 0u);
    EXPECT_EQ(KZi_ClassOf(variable), KZi_Class::InterfaceVariable);
    KZi_FreeClass(KZi_Class::InterfaceVariable);
    EXPECT_EQ(KZi_ClassOf(variable), 0u);
    // Every object is gone by now, yet the mark reads 1 and not 0.
    EXPECT_EQ(KZi_HighestInUse(), 1);
}

// A transient object allocated before an engine object took a higher entry
// sits below the later search start; freeing its class must still reach it.
TEST_F(MemoryTableTest, FreeingAClassReachesObjectsBelowTheLastEngineObject)
{
    // The handles come out as 1, 2, 3 and 4. The second engine object takes 3, so a search that
    // began above it would miss early at 2.
    KZi_alloc(KZi_Class::Engine, 1, false, 1);
    int32_t early = KZi_alloc(KZi_Class::IndexSearch, 46, false, 1);
    KZi_alloc(KZi_Class::Engine, 1, false, 1);
    int32_t late = KZi_alloc(KZi_Class::IndexSearch, 46, false, 1);
    ASSERT_LT(early, late);
    KZi_FreeClass(KZi_Class::IndexSearch);
    EXPECT_EQ(KZi_ClassOf(early), 0u);
    EXPECT_EQ(KZi_ClassOf(late), 0u);
}

TEST_F(MemoryTableTest, TagOfAnswersZeroForHandleOneAndBeyondTheTable)
{
    int32_t one = KZi_alloc(KZi_Class::Engine, 15, false, 1);
    int32_t two = KZi_alloc(KZi_Class::Engine, 10, false, 1);
    EXPECT_EQ(one, 1);
    // Handle 1 is live and was given tag 15, but its tag still reads 0.
    EXPECT_EQ(KZi_TagOf(one), 0);
    EXPECT_EQ(KZi_TagOf(two), 10);
    // 400 is the first number past the last entry, 399.
    EXPECT_EQ(KZi_TagOf(400), 0);
    EXPECT_EQ(KZi_TagOf(-5), 0);
    KZi_Free(two);
    EXPECT_EQ(KZi_TagOf(two), 0) << "a freed handle carries no tag";
}

TEST_F(MemoryTableTest, HandlesThatNameNoObjectAreHarmless)
{
    EXPECT_EQ(KZi_Address(12345), nullptr);
    EXPECT_EQ(KZi_Address(-1), nullptr);
    KZi_Free(12345);
    KZi_Free(-1);
    KZi_FreeAddress(nullptr);
    int dummy;
    // The address of a local variable belongs to no entry and must be ignored, not released.
    KZi_FreeAddress(&dummy);
    KZi_FreeClass(0);
    SUCCEED();
}

TEST_F(MemoryTableTest, RefusedMemoryFailsWithTheTagOfTheAllocationSite)
{
    // The argument counts requests from here on: 1 refuses the next one, 0 refuses none.
    KZi_FailNthMemoryRequest(1);
    // The code is 31000 plus the tag, here 3 for a record buffer.
    EXPECT_EQ(codeOf([] { KZi_alloc(KZi_Class::Engine, KZi_Tag::RecordBuffer, false, 10); }), 31003);
    EXPECT_EQ(KZi_ErrorText(), "Failed: Out of memory (needed 10)\n");
    EXPECT_EQ(KZi_ClassOf(1), 0u) << "the refused entry stays free";

    // The no-fail flag covers only a table that cannot grow, not a refused block.
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(codeOf([] { KZi_alloc(KZi_Class::Engine, KZi_Tag::EditSet, true, 10); }), 31010);

    // So does a size no object may have.
    EXPECT_EQ(codeOf([] { KZi_alloc(KZi_Class::Engine, KZi_Tag::Directory, false, int64_t(1) << 40); }), 31015);
    EXPECT_EQ(codeOf([] { KZi_alloc(KZi_Class::Engine, KZi_Tag::Directory, false, -1); }), 31015);
}

TEST_F(MemoryTableTest, ATableThatCannotGrowFailsOrAnswersZero)
{
    // Fills the table, so that the next allocation first asks for memory to enlarge it and the
    // refusal hits that request.
    for (int i = 1; i < 400; ++i)
        KZi_alloc(KZi_Class::Engine, 7, false, 1);
    KZi_FailNthMemoryRequest(1);
    EXPECT_EQ(codeOf([] { KZi_alloc(KZi_Class::Engine, KZi_Tag::NamesBlock, false, 1); }), 31914);
    EXPECT_EQ(KZi_ErrorText(), "Memory full - could not enlarge KZi_alloc\n");
    KZi_FailNthMemoryRequest(1);
    // Starts at -1 so that the 0 below can only come from the call.
    int32_t h = -1;
    EXPECT_EQ(codeOf([&] { h = KZi_alloc(KZi_Class::Engine, KZi_Tag::NamesBlock, true, 1); }), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(KZi_EntryCount(), 400);
}

TEST_F(MemoryTableTest, ARefusedResizeFreesTheObjectAndFailsWith32000PlusTag)
{
    int32_t h = KZi_alloc(KZi_Class::Engine, KZi_Tag::FieldTable, false, 10);
    KZi_FailNthMemoryRequest(1);
    // The old object is lost with the refusal, so a caller must not go on using its handle. The
    // code is 32000 plus tag 2.
    EXPECT_EQ(codeOf([&] { KZi_Resize(h, KZi_Class::Engine, KZi_Tag::FieldTable, false, 100); }), 32002);
    EXPECT_EQ(KZi_ErrorText(), "Failed: Out of memory (needed 100)\n");
    EXPECT_EQ(KZi_ClassOf(h), 0u);
}

TEST_F(MemoryTableTest, ResizeOfNoObjectAllocatesAnew)
{
    KZi_alloc(KZi_Class::Engine, 1, false, 1);
    // Handle 0 names no object, so a new one is made at the lowest free entry, 2. Handle 999 lies
    // beyond the 400 entries and is treated alike.
    int32_t h = KZi_Resize(0, KZi_Class::Engine, 5, false, 8);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(KZi_TagOf(h), 5);
    EXPECT_GT(KZi_Resize(999, KZi_Class::Engine, 5, false, 8), 0);
}

// Where transient objects start follows the last class-1 entry as engine
// objects come and go, however they go: freed, freed with their class, or
// resized into another class.
TEST_F(MemoryTableTest, TransientObjectsStartAboveTheLastEngineObjectAsItMoves)
{
    std::vector<int32_t> engine;
    for (int i = 0; i < 5; ++i)
        engine.push_back(KZi_alloc(KZi_Class::Engine, 1, false, 4));  // 1..5
    KZi_Free(engine[4]);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 4), 5) << "the last engine object is now 4";
    // Entry 4 keeps its place but leaves class 1. The search now starts at 4, finds 4 and 5 taken
    // and ends at 6.
    KZi_Resize(engine[3], KZi_Class::LogicWork, 45, false, 4);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 4), 6) << "4 became transient; 3 is the last engine object";
    KZi_Free(engine[3]);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 4), 4);
    // Frees classes 1 to 99, so the table objects go too and entry 1 is free again.
    KZi_FreeClass(KZi_Class::Engine);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 4), 1) << "no engine object is left";
    // The table object holds 1, so the engine object gets 2 and the search for transient ones
    // starts at 3.
    EXPECT_EQ(KZi_alloc(KZi_Class::Engine, 1, false, 4), 2);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 4), 3);
}

// Freeing a transient class reaches every object of the classes it names,
// wherever they sit, and no other.
TEST_F(MemoryTableTest, FreeingATransientClassFreesExactlyItsBand)
{
    // The classes are mixed on purpose, so that a band does not sit in neighbouring entries. The
    // class-1 object gets 4, the lowest free entry, and the class-100 object gets 7.
    std::vector<std::pair<int32_t, uint32_t>> objects;
    for (uint32_t c : {2u, 12u, 5u, 1u, 99u, 3u, 100u, 11u, 2u, 10u})
        objects.emplace_back(KZi_alloc(c, 7, false, 4), c);
    // Frees classes 11 to 99, here 12, 99 and 11; class 100 lies just outside the band.
    KZi_FreeClass(11);
    for (const auto& [handle, c] : objects)
        EXPECT_EQ(KZi_ClassOf(handle), c >= 11 && c < 100 ? 0u : c) << "class " << c;
    KZi_FreeClass(KZi_Class::LogicWork);
    for (const auto& [handle, c] : objects)
        EXPECT_EQ(KZi_ClassOf(handle), c >= 2 && c < 100 ? 0u : c) << "class " << c;
    EXPECT_EQ(KZi_HighestInUse(), 7) << "the class-100 object is the highest left";
}

// While logic runs the table grows by a bounded number of entries, so a
// runaway loop that keeps objects alive ends out of memory instead of
// growing the table without end; afterwards it grows again.
TEST_F(MemoryTableTest, GrowthWhileBoundedEndsOutOfMemory)
{
    KZi_BoundGrowthFromHere();
    int32_t code = 0;
    int64_t made = 0;
    // The cap ends the loop even if the bound does not work. Nothing is freed inside, so each
    // success uses up one more entry.
    while (code == 0 && made < 1'000'000) {
        code = codeOf([] { KZi_alloc(KZi_Class::LogicWork, 45, false, 1); });
        made += code == 0 ? 1 : 0;
    }
    // 31000 plus tag 45, the code of a refused block, not the 31914 raised when enlarging the
    // table is refused.
    EXPECT_EQ(code, 31045);
    EXPECT_LT(made, 200'000);
    EXPECT_EQ(KZi_alloc(KZi_Class::LogicWork, 45, true, 1), 0) << "no-fail answers 0 at the bound";
    KZi_EndGrowthBound();
    EXPECT_GT(KZi_alloc(KZi_Class::LogicWork, 45, false, 1), 0);
    KZi_FreeClass(KZi_Class::LogicWork);
    EXPECT_EQ(KZi_alloc(KZi_Class::Table, 35, false, 1), 1);
}

} // namespace
