// The doctor search over the demo doctors and a few added for its cases.
#include "DoctorSearch.h"
#include "LookupFixture.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

// The DOCIDs are shorter than eight digits, longer than eight and NULL, so the tests see padding,
// cutting and empty text. The doubled quote in O''HARA is SQL's escape; the stored name has one
// quote. Another name beginning with SMITH would change the expected lists and counts.
const char* const kDoctors = R"sql(
INSERT INTO DOCTORQUERY (DOCID, LASTNAME, FIRSTNAME, ADDRESS1, ADDRESS2, CITY, State, ZIPCODE, SPECIALTY) VALUES
    ('42',       'SMITH',   'JOHN',  '1 Elm St', NULL, 'Portwell', 'CA', '90001', NULL),
    ('12399',    'SMITH',   'ANNA',  '2 Oak St', 'Apt 4', 'Portwell', 'CA', '90001', 'Surgery'),
    ('123456789','SMITHERS',NULL,    '9 Bay Rd', NULL, 'Dunmore', 'OR', NULL, 'Pathology'),
    (NULL,       'O''HARA', 'SEAN',  NULL, NULL, NULL, NULL, NULL, NULL);
)sql";

// The framework builds a new fixture object for each test, so the table dropped or the thousand
// rows added in one test do not reach another.
class DoctorSearchTest : public ::testing::Test {
protected:
    test::LookupFixture fx{kDoctors};
    ScriptedMessageBox boxes;

    // Builds the statement, then runs it. Use it for criteria that give a query and a search that
    // succeeds; the tests for a refused or failed search call the two functions directly.
    DoctorSearchResult search(const DoctorCriteria& c)
    {
        const auto q = buildDoctorQuery(c);
        EXPECT_TRUE(q.has_value());
        auto r = runDoctorSearch(fx.codeValues(), *q);
        EXPECT_TRUE(r.has_value());
        return r ? *r : DoctorSearchResult{};
    }
    std::vector<std::string> names(const DoctorCriteria& c)
    {
        std::vector<std::string> out;
        for (const auto& row : search(c).rows)
            out.push_back(row.name);
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(DoctorSearchTest, NameForms)
{
    // Without a comma the text is the start of a last name, so SMITH also finds SMITHERS. With a
    // comma, the part after it is the start of the first name: JO keeps JOHN and drops ANNA.
    // Results come sorted by name, not in insertion order.
    const struct {
        const char* typed;
        V found;
    } cases[] = {
        {"SMITH", {"SMITH, ANNA", "SMITH, JOHN", "SMITHERS, "}},
        {"SMITH,JO", {"SMITH, JOHN"}},
        {"SMITH, JO", {"SMITH, JOHN"}},
        {"  SMITH,  ", {"SMITH, ANNA", "SMITH, JOHN"}},   // last name SMITH, any first name
        {"O'HARA", {"O'HARA, SEAN"}},
        {"SMITH\" OR \"1\"=\"1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names({true, c.typed, false, {}}), c.found) << c.typed;
}

TEST_F(DoctorSearchTest, IdAndBothItems)
{
    // Both 12399 and 123456789 begin with 123, while 42 does not. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(names({false, {}, true, "123"}), (V{"SMITH, ANNA", "SMITHERS, "}));
    // With both items on, a row must satisfy both, which leaves SMITHERS alone.
    EXPECT_EQ(names({true, "SMITHE", true, "123"}), V{"SMITHERS, "});
    // Both texts are filled in here, but the flags decide: with both off there is no query.
    EXPECT_FALSE(buildDoctorQuery({false, "SMITH", false, "1"}).has_value());
}

TEST_F(DoctorSearchTest, CellsReadNullAsEmptyText)
{
    const auto smith = search({true, "SMITH", false, {}});
    // Stops the test here if the count is wrong, because rows 1 and 2 are indexed below.
    ASSERT_EQ(smith.rows.size(), 3u);
    EXPECT_EQ(smith.status, "3 doctors found.");
    const auto& john = smith.rows[1];
    // 42 is padded with zeros on the left to eight characters.
    EXPECT_EQ(john.docId, "00000042");
    EXPECT_EQ(selectedDoctorId(john), "00000042");
    // The null ADDRESS2 leaves its separators behind, hence the two blanks before the city.
    EXPECT_EQ(john.address, "1 Elm St,  Portwell, CA 90001");
    EXPECT_EQ(john.specialty, "");
    const auto& smithers = smith.rows[2];
    EXPECT_EQ(smithers.docId, "23456789");   // cut to the last eight
    EXPECT_EQ(smithers.name, "SMITHERS, ");   // no first name: the rest of the cell stays
    EXPECT_EQ(smithers.address, "9 Bay Rd,  Dunmore, OR ");   // no ZIP code: the address stays
    const auto ohara = search({true, "O'H", false, {}});
    ASSERT_EQ(ohara.rows.size(), 1u);
    EXPECT_EQ(ohara.status, "1 Doctor found.");
    EXPECT_EQ(ohara.rows[0].docId, "");
    EXPECT_EQ(ohara.rows[0].address, ",  ,  ");
    EXPECT_EQ(search({true, "NOBODY", false, {}}).status, "No doctors found.");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(DoctorSearchTest, MoreThanAThousandListsTheFirstThousand)
{
    // Makes 1001 rows, one more than the list shows. The zero-padded F0001 to F1001 sort as text
    // in number order, so the last row listed must be F1000.
    fx.codeValues().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
        "INSERT INTO DOCTORQUERY (DOCID, LASTNAME, FIRSTNAME) SELECT printf('9%07d', i), 'ZED', printf('F%04d', i) FROM n");
    const auto r = search({true, "ZED", false, {}});
    // The count and the status line cover every match; only the rows are cut to 1000.
    EXPECT_EQ(r.found, 1001);
    EXPECT_EQ(r.status, "1001 doctors found.");
    ASSERT_EQ(r.rows.size(), 1000u);
    EXPECT_EQ(r.rows.back().name, "ZED, F1000");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "1001 doctors found!\n\nOnly first 1000 displayed.");
    EXPECT_EQ(boxes.shown()[0].title, "Doctor Query System");
}

TEST_F(DoctorSearchTest, FailedQueryShowsItsBoxAndAnswersNothing)
{
    fx.codeValues().execute("DROP TABLE DOCTORQUERY");
    // A failed query gives no result at all, unlike a search without matches, which gives a result
    // with the status "No doctors found."
    EXPECT_FALSE(runDoctorSearch(fx.codeValues(), *buildDoctorQuery({true, "A", false, {}})).has_value());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "frmDBIO : Select Abstracts");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::OKCancel);
}

} // namespace
} // namespace quarnel::editor
