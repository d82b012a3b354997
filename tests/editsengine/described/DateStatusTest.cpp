// The date status a message words (%D) is the one the running edit's own
// date checks left: an edit that checks no date words none, whatever an
// earlier edit of the record, or of an earlier record, found.

#include "DescribedMetafiles.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrel::test {
namespace {

class DateStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = writeDescribedMetafile("date-status-in-messages.txt", dir_.path());
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText();
        ASSERT_EQ(KZ_AllocRecord(8, &record_), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record_, "L"), 0);
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, "S", &status, 1), 0) << KZi_ErrorText();
    }
    void TearDown() override { KZ_Exit(); }

    // The texts of the messages of one batch run of the record.
    std::vector<std::string> run(const char* record)
    {
        EXPECT_EQ(KZ_UpdateRecord(record_, record), 0);
        int32_t messages = 0;
        EXPECT_EQ(KZ_RunBatch(set_, 0, &messages), 0) << KZi_ErrorText();
        std::vector<std::string> texts;
        for (int32_t m = 1; m <= messages; ++m) {
            char type[4] = {};
            char text[256] = {};
            EXPECT_EQ(KZ_GetMessageText(type, m, text, sizeof text), 0);
            texts.emplace_back(text);
        }
        return texts;
    }

    quarnel::test::TempDir dir_;
    int32_t record_ = -1;
    int32_t set_ = 0;
};

TEST_F(DateStatusTest, EveryEditStartsWithoutTheDateStatusOfAnother)
{
    const std::vector<std::string> none = {"date: no error / other", "date: no error / other"};
    // Month 13: the check in between finds the month invalid.
    EXPECT_EQ(run("13012020"), none);
    // The next record's first edit runs after that check.
    EXPECT_EQ(run("01012020"), none);
}

} // namespace
} // namespace ketrel::test
