// Index search over hand-assembled compact and compound images: the four
// match modes, walks both ways across leaves, and damaged images.

#include "Failure.h"
#include "IndexFixture.h"
#include "IndexSearch.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileFixture.h"
#include "TempDir.h"

#include "MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ketrel;
using namespace ketrel::test;

namespace {

// Runs tests against a live engine, whose state outlasts the fixture object. A test builds an
// index image, start() wraps it in a metafile and returns the index's span, and KZi_IndexSearch
// sets the cursor that walk() then moves. TearDown runs before the members are destroyed, so the
// engine is shut down while `dir` still exists.
class IndexSearchTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Resets the failure that SearchBuffersThatCannotBeHadFailTheExport arms, so that it does
        // not carry over into another test.
        KZi_FailNthMemoryRequest(0);
        KZ_Exit();
    }

    // Starts the engine on a metafile holding NAMES.DBF with this index.
    KZi_Span start(const std::string& index)
    {
        MetafileFixture m = MetafileFixture::standard();
        m.files.push_back({"NAMES.DBF", namesTable(), "", index, kNamesRecords, kNamesRecordLength});
        const std::string path = (dir / "index.rmf").string();
        m.write(path);
        // EXPECT rather than ASSERT, because the ASSERT macros need a void function. After a
        // failure the test goes on with whatever span `e` holds.
        EXPECT_EQ(KZ_Init(path.c_str(), nullptr), 0);
        KZi_DirEntry e{};
        EXPECT_TRUE(KZi_FindDirEntry("NAMES.DBF", e));
        return e.index;
    }

    // Walks and answers the numbers delivered.
    std::vector<int32_t> walk(int32_t direction, int32_t count, int32_t* result = nullptr, bool mustMatch = false)
    {
        std::vector<int32_t> numbers(static_cast<size_t>(count), 0);
        // A count left unwritten stays -1 and is clamped to zero below, so the caller gets an
        // empty list.
        int32_t found = -1;
        // Backward walks deliver in index order too, so the key furthest from where the walk began
        // comes first in `numbers`.
        const int32_t rc = KZi_IndexWalk(direction, numbers.data(), count, &found, mustMatch);
        if (result)
            *result = rc;
        numbers.resize(static_cast<size_t>(std::max(found, 0)));
        return numbers;
    }

    quarnel::test::TempDir dir;
    quarnel::ScriptedMessageBox boxes;
};

using Numbers = std::vector<int32_t>;

struct SearchCase {
    const char* name;
    const char* key;
    int32_t mode;
    int32_t expected;
};

// Index order is ANNA 5, BOB 2, BOB 7, CARL 1, DORA 4, EVE 3, EVE 8, FRED 6. BOBA sorts after the
// blank-padded BOB, so not-less gives CARL 1. CAAA lies between L1's last key and L2's first, so
// or-before has to answer from L1 with BOB 7, the last of the equal keys. With nothing before the
// key, or-before answers KZi_INDEX_NO_TAG, where a failed search in the other modes answers
// KZi_INDEX_NOT_FOUND.
const SearchCase kSearches[] = {
    {"exactFirstOfDuplicates", "BOB", KZi_MATCH_EXACT, 2},
    {"exactDuplicatesAcrossLeaves", "EVE", KZi_MATCH_EXACT, 3},
    {"exactFirstKey", "ANNA", KZi_MATCH_EXACT, 5},
    {"exactLastKey", "FRED", KZi_MATCH_EXACT, 6},
    {"exactMissing", "BOBX", KZi_MATCH_EXACT, KZi_INDEX_NOT_FOUND},
    {"exactAboveAll", "ZED", KZi_MATCH_EXACT, KZi_INDEX_NOT_FOUND},
    {"exactBelowAll", "AAA", KZi_MATCH_EXACT, KZi_INDEX_NOT_FOUND},
    {"prefix", "DO", KZi_MATCH_PREFIX, 4},
    {"prefixOneLetter", "C", KZi_MATCH_PREFIX, 1},
    {"prefixMissing", "CX", KZi_MATCH_PREFIX, KZi_INDEX_NOT_FOUND},
    {"notLessBetweenKeys", "BOBA", KZi_MATCH_NOT_LESS, 1},
    {"notLessEqual", "DORA", KZi_MATCH_NOT_LESS, 4},
    {"notLessAboveAll", "ZED", KZi_MATCH_NOT_LESS, KZi_INDEX_NOT_FOUND},
    {"orBeforeExact", "CARL", KZi_MATCH_OR_BEFORE, 1},
    {"orBeforeInsideALeaf", "BOAZ", KZi_MATCH_OR_BEFORE, 5},
    {"orBeforeFromTheLeftLeaf", "CAAA", KZi_MATCH_OR_BEFORE, 7},
    {"orBeforeBelowAll", "AAAA", KZi_MATCH_OR_BEFORE, KZi_INDEX_NO_TAG},
    {"orBeforeAboveAll", "ZED", KZi_MATCH_OR_BEFORE, 6},
};

class IndexSearchModes : public IndexSearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(IndexSearchModes, CompactIndex)
{
    // A compact index holds a single tree, so the tag name plays no part: ANYTAG names nothing in
    // it.
    const KZi_Span index = start(namesCompactIndex());
    EXPECT_EQ(KZi_IndexSearch(index, "ANYTAG", GetParam().key, GetParam().mode), GetParam().expected);
}

TEST_P(IndexSearchModes, CompoundIndex)
{
    const KZi_Span index = start(namesCompoundIndex());
    EXPECT_EQ(KZi_IndexSearch(index, "NAME", GetParam().key, GetParam().mode), GetParam().expected);
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Modes, IndexSearchModes, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexSearchTest, DescendsThroughSeveralInteriorLevels)
{
    // root -> {A: BOB -> L1, EVE -> L2} and {B: FRED -> L3}; the leaves of
    // the sample tree keep their places and sibling links.
    std::vector<Part> parts = namesTree(1024);
    // The header points at the new root; the old one at 1024 stays in the image but is no longer
    // reached.
    parts.push_back({0, indexHeader(3072, 4, 0x20)});
    parts.push_back({3072, interiorNode(4, {{"EVE", 3584}, {"FRED", 4096}}, 1)});
    parts.push_back({3584, interiorNode(4, {{"BOB", 1536}, {"EVE", 2048}}, 0)});
    parts.push_back({4096, interiorNode(4, {{"FRED", 2560}}, 0)});
    const KZi_Span index = start(assemble(parts));
    for (const SearchCase& c : kSearches)
        EXPECT_EQ(KZi_IndexSearch(index, "", c.key, c.mode), c.expected) << c.name;

    ASSERT_EQ(KZi_IndexSearch(index, "", "DORA", KZi_MATCH_EXACT), 4);
    EXPECT_EQ(walk(1, 3), (Numbers{3, 8, 6}));
    // The forward walk got exactly the three keys it asked for and did not run into the end, so
    // the cursor is on FRED 6 and the way back leaves 6 out.
    EXPECT_EQ(walk(-1, 4), (Numbers{1, 4, 3, 8}));
}

TEST_F(IndexSearchTest, WalksACompoundTagBothWays)
{
    const KZi_Span index = start(namesCompoundIndex());
    ASSERT_EQ(KZi_IndexSearch(index, "NAME", "EVE", KZi_MATCH_EXACT), 3);
    EXPECT_EQ(walk(1, 5), (Numbers{8, 6}));
    EXPECT_EQ(walk(-1, 3), (Numbers{3, 8, 6})) << "turned at the end: starts with the last key";
    ASSERT_EQ(KZi_IndexSearch(index, "CODE", "A1", KZi_MATCH_EXACT), 10);
    int32_t rc = 0;
    EXPECT_EQ(walk(1, 5, &rc), Numbers{11});
    EXPECT_EQ(rc, KZi_WALK_AT_END);
}

TEST_F(IndexSearchTest, CompoundTagsAreFoundByExactName)
{
    const KZi_Span index = start(namesCompoundIndex());
    EXPECT_EQ(KZi_IndexSearch(index, "CODE", "B2", KZi_MATCH_EXACT), 11);
    EXPECT_EQ(KZi_IndexSearch(index, "CODE", "A1", KZi_MATCH_EXACT), 10);
    EXPECT_EQ(KZi_IndexSearch(index, "name", "BOB", KZi_MATCH_EXACT), KZi_INDEX_NO_TAG) << "case matters";
    EXPECT_EQ(KZi_IndexSearch(index, "NAMES", "BOB", KZi_MATCH_EXACT), KZi_INDEX_NO_TAG);
    // An empty tag name is accepted for a compact index, but a compound one needs a tag that
    // matches.
    EXPECT_EQ(KZi_IndexSearch(index, "", "BOB", KZi_MATCH_EXACT), KZi_INDEX_NO_TAG);
}

TEST_F(IndexSearchTest, WalksForwardAcrossLeavesToTheEnd)
{
    const KZi_Span index = start(namesCompactIndex());
    ASSERT_EQ(KZi_IndexSearch(index, "", "BOB", KZi_MATCH_EXACT), 2);
    int32_t rc = 99;
    // The four keys run from L1 through L2: BOB 7, CARL 1, DORA 4, EVE 3. A filled request answers
    // 0, and the next walk goes on at EVE 8.
    EXPECT_EQ(walk(1, 4, &rc), (Numbers{7, 1, 4, 3}));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(walk(1, 10, &rc), (Numbers{8, 6}));
    EXPECT_EQ(rc, KZi_WALK_AT_END);
    EXPECT_EQ(walk(1, 3, &rc), Numbers{});
    EXPECT_EQ(rc, KZi_WALK_AT_END);
}

TEST_F(IndexSearchTest, WalksBackwardInIndexOrder)
{
    const KZi_Span index = start(namesCompactIndex());
    ASSERT_EQ(KZi_IndexSearch(index, "", "EVE", KZi_MATCH_EXACT), 3);
    int32_t rc = 99;
    EXPECT_EQ(walk(-1, 2, &rc), (Numbers{1, 4})) << "the keys before EVE 3, in index order";
    EXPECT_EQ(rc, 0);
    // The cursor is on CARL 1, the furthest key reached, although it came first in the list. Only
    // three of the ten keys asked for lie before it.
    EXPECT_EQ(walk(-1, 10, &rc), (Numbers{5, 2, 7}));
    EXPECT_EQ(rc, KZi_WALK_AT_START);

    ASSERT_EQ(KZi_IndexSearch(index, "", "ANNA", KZi_MATCH_EXACT), 5);
    EXPECT_EQ(walk(-1, 5, &rc), Numbers{});
    EXPECT_EQ(rc, KZi_WALK_AT_START);
}

TEST_F(IndexSearchTest, AReversalDoesNotDeliverTheSameKeyTwice)
{
    const KZi_Span index = start(namesCompactIndex());
    ASSERT_EQ(KZi_IndexSearch(index, "", "CARL", KZi_MATCH_EXACT), 1);
    // The cursor rests on the last key reached: EVE 8, then DORA 4, then EVE 8 again. Each turn
    // starts with the neighbour of that key, not the key itself.
    EXPECT_EQ(walk(1, 3), (Numbers{4, 3, 8}));
    EXPECT_EQ(walk(-1, 2), (Numbers{4, 3}));
    EXPECT_EQ(walk(1, 2), (Numbers{3, 8}));
}

TEST_F(IndexSearchTest, AWalkTurnedAtAnEndStartsWithTheKeyThere)
{
    const KZi_Span index = start(namesCompactIndex());
    int32_t rc = 99;
    ASSERT_EQ(KZi_IndexSearch(index, "", "ANNA", KZi_MATCH_EXACT), 5);
    // Running into the start leaves the cursor before ANNA 5, not on it, so the turned walk
    // delivers 5 first. A walk that stopped on a key would leave that key out.
    EXPECT_EQ(walk(-1, 5, &rc), Numbers{});
    EXPECT_EQ(rc, KZi_WALK_AT_START);
    EXPECT_EQ(walk(1, 2), (Numbers{5, 2})) << "the first key is not lost";

    ASSERT_EQ(KZi_IndexSearch(index, "", "BOB", KZi_MATCH_EXACT), 2);
    EXPECT_EQ(walk(-1, 5, &rc), Numbers{5});
    EXPECT_EQ(rc, KZi_WALK_AT_START);
    EXPECT_EQ(walk(1, 3), (Numbers{5, 2, 7}));

    ASSERT_EQ(KZi_IndexSearch(index, "", "EVE", KZi_MATCH_EXACT), 3);
    EXPECT_EQ(walk(1, 10, &rc), (Numbers{8, 6}));
    EXPECT_EQ(rc, KZi_WALK_AT_END);
    EXPECT_EQ(walk(-1, 3), (Numbers{3, 8, 6})) << "the last key is not lost";
}

TEST_F(IndexSearchTest, AMatchingWalkStopsAtTheFirstOtherKey)
{
    const KZi_Span index = start(namesCompactIndex());
    ASSERT_EQ(KZi_IndexSearch(index, "", "EVE", KZi_MATCH_EXACT), 3);
    int32_t rc = 99;
    // Ten were asked for, but FRED 6 differs from EVE and stops the walk. That answers 0 and not
    // KZi_WALK_AT_END, so a short list with 0 means the matches ran out.
    EXPECT_EQ(walk(1, 10, &rc, true), Numbers{8});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(walk(1, 10, &rc, true), Numbers{}) << "the cursor stays on the last match";
    EXPECT_EQ(walk(1, 10, &rc, false), Numbers{6});

    ASSERT_EQ(KZi_IndexSearch(index, "", "B", KZi_MATCH_PREFIX), 2);
    EXPECT_EQ(walk(1, 10, nullptr, true), Numbers{7});
}

TEST_F(IndexSearchTest, WalksNeedASearch)
{
    const KZi_Span index = start(namesCompactIndex());
    EXPECT_EQ(walk(1, 3, nullptr).size(), 0u);
    int32_t rc = 0;
    walk(1, 3, &rc);
    EXPECT_EQ(rc, KZi_WALK_NO_SEARCH);
    ASSERT_EQ(KZi_IndexSearch(index, "", "DORA", KZi_MATCH_EXACT), 4);
    KZi_IndexRelease();
    walk(1, 3, &rc);
    EXPECT_EQ(rc, KZi_WALK_NO_SEARCH);

    // Buffers freed by their class elsewhere end the walk, too.
    ASSERT_EQ(KZi_IndexSearch(index, "", "DORA", KZi_MATCH_EXACT), 4);
    KZi_FreeClass(KZi_Class::LogicWork);
    walk(1, 3, &rc);
    EXPECT_EQ(rc, KZi_WALK_NO_SEARCH);
    EXPECT_EQ(KZi_IndexSearch(index, "", "DORA", KZi_MATCH_EXACT), 4);
}

TEST_F(IndexSearchTest, SearchBuffersThatCannotBeHadFailTheExport)
{
    const KZi_Span index = start(namesCompactIndex());
    // Armed after start(), so that requests made while the engine loads are not counted and the
    // first one falls in the search.
    KZi_FailNthMemoryRequest(1);
    // The search fails the export it runs in.
    EXPECT_EQ(KZi_Catch([&] { return KZi_IndexSearch(index, "", "BOB", KZi_MATCH_EXACT); }), 31048)
        << "the result list is asked for first";
}

// A large table written by the metafile writer's command: 300 rows, each key
// three times, in an order that is not the key order, indexed with small
// nodes so that the tree has several levels. Every walk must deliver the
// index order: keys ascending, equal keys by record number.
class WriterMadeIndex : public IndexSearchTest {
protected:
    // Every key three times, scattered over the rows.
    static int keyOfRow(int i) { return (i * 37) % 100; }

    void SetUp() override
    {
        const auto tool = quarnel::test::binaryDir() / "tools" / "quarnel-metafile";
        ASSERT_TRUE(std::filesystem::exists(tool)) << "the metafile writer's command is missing: " << tool;
        std::string description = "[metafile]\nindex-form = none\n";
        struct Table {
            const char* name;
            const char* form;
            const char* extraTags;
        } tables[] = {{"BIGC.DBF", "compact", ""}, {"BIGX.DBF", "compound", "tag = N N\n"}};
        for (const Table& t : tables) {
            description += std::string("[table]\nname = ") + t.name + "\ncolumn = KEY C 6\ncolumn = N N 4\n";
            for (int i = 0; i < 300; ++i) {
                // 37 and 100 share no factor, so 100 consecutive rows get each key once, and rows
                // i, i + 100 and i + 200 get the same key. Column N holds the record number, which
                // starts at 1.
                char row[64];
                std::snprintf(row, sizeof row, "row = K%03d | %d\n", keyOfRow(i), i + 1);
                description += row;
            }
            // At four keys a leaf, 300 keys need 75 leaves; three entries a node then take 75 to
            // 25, 9, 3 and 1.
            description += std::string("tag = KEY KEY\n") + t.extraTags + "index = " + t.form +
                           "\nleaf-keys = 4\ninterior-keys = 3\n";
        }
        quarnel::test::writeFile(dir / "big.txt", description);
        const std::string command = "'" + tool.string() + "' '" + (dir / "big.txt").string() + "' '" +
                                    (dir / "big.rmf").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_EQ(KZ_Init((dir / "big.rmf").string().c_str(), nullptr), 0);
        for (int i = 0; i < 300; ++i)
            expected.push_back({keyOfRow(i), i + 1});
        // Pairs sort by key, then by record number, which is the index order. Key k takes
        // positions 3k to 3k + 2: key 50 is at 150 to 152 with records 51, 151 and 251.
        std::sort(expected.begin(), expected.end());
    }

    KZi_Span index(const char* table)
    {
        KZi_DirEntry e{};
        EXPECT_TRUE(KZi_FindDirEntry(table, e));
        return e.index;
    }

    Numbers order(size_t from, size_t to)
    {
        Numbers out;
        for (size_t i = from; i < to; ++i)
            out.push_back(expected[i].second);
        return out;
    }

    std::vector<std::pair<int, int32_t>> expected; // key, record number in index order
};

TEST_F(WriterMadeIndex, WalksEveryKeyBothWays)
{
    for (const auto& [table, tag] : {std::pair{"BIGC.DBF", ""}, std::pair{"BIGX.DBF", "KEY"}}) {
        SCOPED_TRACE(table);
        const KZi_Span image = index(table);
        // No key sorts below an empty one, so this finds the first key, record 1. The walk leaves
        // out the key found, hence order(1, 300).
        ASSERT_EQ(KZi_IndexSearch(image, tag, "", KZi_MATCH_NOT_LESS), expected.front().second);
        int32_t rc = 0;
        // KZi_WALK_MAX has to exceed the 299 keys left, or the walk would stop with 0 before it
        // meets the end.
        EXPECT_EQ(walk(1, KZi_WALK_MAX, &rc), order(1, 300));
        EXPECT_EQ(rc, KZi_WALK_AT_END);

        // K999 lies above the last key, K099, so or-before gives that key's third duplicate,
        // record 228.
        ASSERT_EQ(KZi_IndexSearch(image, tag, "K999", KZi_MATCH_OR_BEFORE), expected.back().second);
        EXPECT_EQ(walk(-1, KZi_WALK_MAX, &rc), order(0, 299));
        EXPECT_EQ(rc, KZi_WALK_AT_START);

        // Duplicates: the first of three, then the other two.
        ASSERT_EQ(KZi_IndexSearch(image, tag, "K050", KZi_MATCH_EXACT), expected[150].second);
        EXPECT_EQ(walk(1, 10, &rc, true), order(151, 153));
        ASSERT_EQ(KZi_IndexSearch(image, tag, "K050", KZi_MATCH_EXACT), expected[150].second);
        EXPECT_EQ(walk(-1, 3), order(147, 150));
    }
}

// Damaged copies of the compact image: each answers its own result for a
// search of "BOB" and for a walk forward from there, never reads outside the
// image and never loops.
struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    // The defaults fit damage met on the way to BOB: the search fails and leaves no cursor to walk
    // from.
    int32_t search = KZi_INDEX_NOT_FOUND;
    int32_t walk = KZi_WALK_NO_SEARCH;
    size_t walked = 0;  // numbers the walk delivers
};

// BOB is reached through the root's first entry, so the child offset at 1024 + 12 + 8 is on the
// search path. A count of 200 keys would need 24 + 600 bytes of a 512-byte leaf. In the info of
// BOB 2, the middle byte 0x70 makes the shared length 7, more than the key's 4 bytes.
const Damage kDamages[] = {
    {"rootOutsideTheImage", [](std::string& s) { putLE32(s, 0, 0x7FFFFF00); }},
    {"rootNegative", [](std::string& s) { putLE32(s, 0, 0xFFFFFFF0); }},
    {"rootOverlapsTheEnd", [](std::string& s) { putLE32(s, 0, static_cast<uint32_t>(s.size() - 100)); }},
    {"keyLengthZero", [](std::string& s) { s[12] = 0; s[13] = 0; }},
    {"keyLengthTooLong", [](std::string& s) { s[12] = static_cast<char>(0xF0); s[13] = 0x01; }},
    {"plainIndex", [](std::string& s) { s[14] = 0; }},
    {"interiorCountTooLarge", [](std::string& s) { s[1024 + 2] = static_cast<char>(0xFF); }},
    {"childOutsideTheImage", [](std::string& s) { putBE32(s, 1024 + 12 + 8, 0x00FFFFFF); }},
    {"interiorPointsAtItself", [](std::string& s) { putBE32(s, 1024 + 12 + 8, 1024); }},
    {"leafKeyCountTooLarge", [](std::string& s) { s[1536 + 2] = static_cast<char>(0xC8); }},
    {"leafInfoBytesZero", [](std::string& s) { s[1536 + 23] = 0; }},
    {"leafDuplicateBeyondTheKey", [](std::string& s) { s[1536 + 24 + 3 + 1] = 0x70; }},
    {"leafBitsTooWide", [](std::string& s) { s[1536 + 20] = 60; s[1536 + 21] = 10; }},
    {"truncated", [](std::string& s) { s.resize(1500); }},
    // Damage past the leaf of BOB: the search finds it, the walk stops.
    {"nextLeafOutsideTheImage", [](std::string& s) { putLE32(s, kNamesLeaf1At + kRightSiblingAt, 0x7FFFFF00); },
     2, KZi_WALK_AT_END, 1},
    {"nextLeafIsAnInteriorNode", [](std::string& s) { putLE32(s, kNamesLeaf1At + kRightSiblingAt, kNamesRootAt); },
     2, KZi_WALK_AT_END, 1},
    // BOB 7, then the leaf's three keys again once for each of the seven
    // nodes the 3072-byte image could hold.
    {"leafIsItsOwnSibling", [](std::string& s) { putLE32(s, kNamesLeaf1At + kRightSiblingAt, kNamesLeaf1At); },
     2, KZi_WALK_AT_END, 1 + 7 * 3},
};

class DamagedIndex : public IndexSearchTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedIndex, AnswersItsResult)
{
    std::string image = namesCompactIndex();
    GetParam().apply(image);
    // start() expects KZ_Init to succeed, so the damage has to show in the search or the walk and
    // not at start-up.
    const KZi_Span index = start(image);
    EXPECT_EQ(KZi_IndexSearch(index, "", "BOB", KZi_MATCH_EXACT), GetParam().search);
    int32_t rc = 0;
    EXPECT_EQ(walk(1, KZi_WALK_MAX, &rc).size(), GetParam().walked);
    EXPECT_EQ(rc, GetParam().walk);
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedIndex, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexSearchTest, ALoopingSiblingChainEndsTheWalk)
{
    // L3's right sibling is an empty leaf whose right sibling is itself.
    std::string image = namesCompactIndex();
    // L3's sibling link is set to 3072, the image's length so far, where the appended leaf comes
    // to lie. That leaf has no keys, so a count of delivered numbers would never end the walk.
    putLE32(image, 2560 + 8, 3072);
    image += leafNode(2560, 3072, {});
    const KZi_Span index = start(image);
    ASSERT_EQ(KZi_IndexSearch(index, "", "FRED", KZi_MATCH_EXACT), 6);
    int32_t rc = 0;
    EXPECT_EQ(walk(1, 10, &rc), Numbers{});
    EXPECT_EQ(rc, KZi_WALK_AT_END);
    // The walk stays usable: turned at the end, it starts back at FRED.
    EXPECT_EQ(walk(-1, 1, &rc), Numbers{6});

    // A chain that cycles through leaves with keys ends as at its end once
    // it has taken as many steps as the image could hold nodes (seven):
    // L1, L2, L3, L1, L2, L3, L1.
    std::string cycle = namesCompactIndex();
    putLE32(cycle, 2560 + 8, 1536);
    // Starts the engine a second time with no KZ_Exit in between, on a metafile rewritten at the
    // same path.
    const KZi_Span again = start(cycle);
    ASSERT_EQ(KZi_IndexSearch(again, "", "FRED", KZi_MATCH_EXACT), 6);
    // FRED is L3's last key, so the walk leaves L3 at once and its seven steps deliver 19 numbers.
    // walk() sizes its buffer by the count, so there is room even beyond KZi_WALK_MAX.
    EXPECT_EQ(walk(1, KZi_WALK_MAX + 10, &rc).size(), 3u + 3 + 2 + 3 + 3 + 2 + 3);
    EXPECT_EQ(rc, KZi_WALK_AT_END);
    // However many walks ask for more.
    EXPECT_EQ(walk(1, KZi_WALK_MAX, &rc), Numbers{});
    // The step limit spans calls: another walk does not get seven more nodes.
    EXPECT_EQ(rc, KZi_WALK_AT_END);
}

} // namespace
