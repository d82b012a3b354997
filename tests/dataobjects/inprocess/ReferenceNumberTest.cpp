/*
 * Checks the readers of the reference number, a ten-character cell at offset 5954 of a record.
 * Each case goes through both number readers: referenceNumberOf raises error 13 when the cell
 * holds no number, where referenceNumberOrZero returns 0. They also differ on a full ten digits,
 * which only the first returns as a number.
 */
#include "ReferenceNumber.h"

#include "ComError.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quarnel;
using namespace quarnel::inprocess;

namespace {

// A record of the version 10 length with `cell` written where the reference
// number stands, and digits on both sides of it, which no reader may take.
std::string recordWith(const std::string& cell)
{
    std::string r(6694, '7');
    // Blanks go in first, so a cell shorter than ten characters is padded and an empty one leaves
    // the place blank.
    r.replace(5954, 10, std::string(10, ' '));
    r.replace(5954, cell.size(), cell);
    return r;
}

struct Case {
    const char* name;
    std::string cell;
    std::optional<int32_t> strict;   // nullopt: raises VB error 13
    int32_t orZero;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReferenceNumberCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceNumberCases, ReadFromItsOnePlace)
{
    const Case& c = GetParam();
    const std::string record = recordWith(c.cell);
    EXPECT_EQ(referenceNumberOrZero(record), c.orZero);
    if (c.strict) {
        EXPECT_EQ(referenceNumberOf(record), *c.strict);
    } else {
        try {
            referenceNumberOf(record);
            FAIL() << "no error for " << c.cell;
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 13);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ReferenceNumberCases,
    ::testing::Values(Case{"LeftAligned", "1234", 1234, 1234}, Case{"FullWidth", "1234567890", 1234567890, 0},
                      Case{"LeadingBlanks", "   42", 42, 42}, Case{"Letters", "X1Y", std::nullopt, 0},
                      Case{"Blank", "", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceNumber, ARecordEndingBeforeTheColumnsHoldsNone)
{
    const std::string shortRecord(5960, '1');
    EXPECT_EQ(referenceNumberOrZero(shortRecord), 0);
    // Six characters remain from offset 5954 to 5960; the text reader returns them, but they do
    // not count as a number.
    EXPECT_EQ(referenceNumberText(shortRecord), "111111");
}

} // namespace
