// Edit logic that would run for minutes or hours: every such run of a record
// ends, with the step error or out of memory, well within its bound.

#include "DescribedMetafiles.h"
#include "EditRunContext.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace ketrel::test {
namespace {

class BoundedRunsTest : public ::testing::Test {
protected:
    void TearDown() override { KZ_Exit(); }

    // Starts the engine on the described metafile, binds layout "L" to a
    // blank record and loads set "S".
    void start(const std::string& description)
    {
        const std::string path = writeDescribedMetafile(description, dir_.path());
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText();
        ASSERT_EQ(KZ_AllocRecord(100, &record_), 0);
        ASSERT_EQ(KZ_SetRecord(record_, ' '), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record_, "L"), 0);
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, "S", &status, 1), 0) << KZi_ErrorText();
    }

    int32_t runBatch()
    {
        int32_t messages = 0;
        return KZ_RunBatch(set_, 0, &messages);
    }

    quarnel::test::TempDir dir_;
    int32_t record_ = -1;
    int32_t set_ = 0;
};

// A loop of look-ups in a 3,000-line table that never holds the key: the
// table is searched in memory, so the loop reaches the step bound instead of
// rereading the table for hours.
TEST_F(BoundedRunsTest, LookUpLoopReachesTheStepBound)
{
    start("lookup-loop-over-3000-line-table.txt");
    EXPECT_EQ(runBatch(), KZ_ERR_SYNTAX);
    EXPECT_NE(KZi_ErrorText().find("ran more than 10000000 steps"), std::string::npos) << KZi_ErrorText();
}

// Forty edits of a million loop passes each. Each is a runaway by itself
// and ends at its own bound; allowed more per edit, they meet the bound of
// the record's run as a whole instead of running for a minute.
TEST_F(BoundedRunsTest, ManyLongEditsShareTheRecordsBound)
{
    start("forty-edits-of-a-million-passes.txt");
    EXPECT_EQ(runBatch(), KZ_ERR_SYNTAX);
    EXPECT_NE(KZi_ErrorText().find("ran more than 10000000 steps in line 3 of edit \"Loop 0\""), std::string::npos)
        << KZi_ErrorText();

    KZi_SetStepLimit(30'000'000);
    EXPECT_EQ(runBatch(), KZ_ERR_SYNTAX);
    EXPECT_NE(KZi_ErrorText().find("the edits of this record ran more than 40000000 steps"), std::string::npos)
        << KZi_ErrorText();

    // Each record's run starts with the whole bound: one long edit run alone,
    // twice, passes both times.
    KZi_Run().recordStepLimit = 30'000'000;
    EXPECT_EQ(KZ_RunEditByName("Loop 7"), 0) << KZi_ErrorText();
    EXPECT_EQ(KZ_RunEditByName("Loop 8"), 0) << KZi_ErrorText();
    int32_t count = -1;
    ASSERT_EQ(KZ_GetMessageCount(&count), 0);
    EXPECT_EQ(count, 0);
}

// Damaged byte code whose loop declares an array on every pass and then
// overwrites the variable, so each pass keeps one more object alive: the
// run ends when the memory table has grown by its bound, long before the
// step bound, and the table shrinks back when the run ends.
TEST_F(BoundedRunsTest, ArraysKeptAlivePassAfterPassEndTheRunOutOfMemory)
{
    start("array-declared-on-every-pass.txt");
    const int32_t entriesBefore = KZi_EntryCount();
    EXPECT_EQ(runBatch(), KZ_ERR_SYNTAX);
    EXPECT_NE(KZi_ErrorText().find("out of memory"), std::string::npos) << KZi_ErrorText();
    EXPECT_LE(KZi_EntryCount(), entriesBefore + 100'010);
    EXPECT_LT(KZi_HighestInUse(), entriesBefore) << "the run's objects are gone";
}

} // namespace
} // namespace ketrel::test
