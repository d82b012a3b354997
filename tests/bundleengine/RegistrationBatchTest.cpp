// A registration batch built from records, without a database: numbering,
// the registration rows as the tracking database receives them, the events,
// and the abstracts as the store receives them (blanked and stamped).

#include "RegistrationBatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::registration {
namespace {

using ::testing::ElementsAre;

constexpr size_t kLength = 6694;   // a type A record

// Columns of the made-up layout: each identifying field in a slot of 20
// from column 101 (dates 8 wide, other fields 12), the stamp's dates at 11
// and 21, the unusual follow-up at 31.
constexpr int32_t fieldStart(IdentifyingField f) { return 101 + 20 * static_cast<int32_t>(f); }

BatchSettings settings()
{
    BatchSettings s;
    s.bundleId = 7;
    s.receivedDate = "12012026";
    s.today = "12142026";
    s.doNotRelease = 4;
    for (size_t i = 0; i < s.identifying.size(); ++i) {
        const auto f = static_cast<IdentifyingField>(i);
        const bool date = f == idBirthDate || f == idDxDate;
        s.identifying[i] = {fieldStart(f), date ? 8 : 12};
    }
    s.stampAt = {{11, 8}, {21, 8}, {31, 2}};
    s.abstractLength = kLength;
    s.eventCodes = {1, 2, 3};
    s.user = "DEM";
    s.eventsWithComment = true;
    return s;
}

std::string put(std::string record, int32_t column, const std::string& text)
{
    record.replace(static_cast<size_t>(column - 1), text.size(), text);
    return record;
}

std::string blankRecord() { return std::string(kLength, ' '); }

std::string text(std::string_view v, int32_t column, size_t width)
{
    return std::string(v.substr(static_cast<size_t>(column - 1), width));
}

// Columns of a registration row (engine::kRegistrationInsert).
enum RegistrationColumn { rAbsRefId, rBundleId, rLastName, rFirstName, rDateOfBirth = 14, rDateOfDx = 16 };

TEST(RegistrationBatch, EachRecordIsRegisteredAsItReadsAndStoredBlankedAndStamped)
{
    struct Case {
        const char* name;
        std::string record;
        const char* lastName;      // registered
        Variant dateOfBirth;       // registered
        const char* storedName;    // the abstract's last name field as stored
        const char* unusual;       // the abstract's unusual follow-up as stored
        bool stampFails;
    };
    const std::string plain = put(put(blankRecord(), fieldStart(idLastName), "SMITH"), 31, "01");
    const Case cases[] = {
        {"plain", put(plain, fieldStart(idBirthDate), "01021950"), "SMITH", Variant("1950-01-02"), "SMITH       ",
         "05", false},
        // A Latin-1 letter reaches the tracking database as the record has
        // it; the stored abstract holds printable ASCII only.
        {"latin-1", put(plain, fieldStart(idLastName), "REN\xc9" "E"), "REN\xc9" "E", Variant::null(),
         "REN E       ", "05", false},
        // A NUL ends a registered text; a tab anywhere becomes a blank.
        {"control bytes", put(put(plain, fieldStart(idLastName), std::string("AB\0CD", 5)), 200, "\t"), "AB",
         Variant::null(), "AB CD       ", "05", false},
        {"not a calendar date", put(plain, fieldStart(idBirthDate), "02301950"), "SMITH", Variant::null(),
         "SMITH       ", "05", false},
        {"line end cut off", plain + "\r\n", "SMITH", Variant::null(), "SMITH       ", "05", false},
        // The do-not-release bits do not fit: reported, the abstract keeps its
        // number and goes on.
        {"unusual follow-up too large", put(plain, 31, "99"), "SMITH", Variant::null(), "SMITH       ", "99", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdentifyingFields lastRead;
        BatchBuilder batch(settings(), lastRead);
        batch.start(5000);
        std::string record = c.record;
        const BuiltAbstract built = batch.add(record);

        EXPECT_EQ(built.absRefId, 5000);
        const std::vector<Variant>& row = batch.registrations().at(0);
        EXPECT_EQ(row[rAbsRefId].toInt32(), 5000);
        EXPECT_EQ(row[rBundleId].toInt32(), 7);
        EXPECT_EQ(row[rLastName].concatText(), c.lastName);
        EXPECT_EQ(row[rDateOfBirth].isNull(), c.dateOfBirth.isNull());
        if (!c.dateOfBirth.isNull()) {
            EXPECT_EQ(row[rDateOfBirth].concatText(), c.dateOfBirth.concatText());
        }
        EXPECT_TRUE(row[rDateOfDx].isNull());
        // The engine's "record read last" holds the fields as the record had them.
        EXPECT_EQ(lastRead[idLastName], c.record.substr(static_cast<size_t>(fieldStart(idLastName) - 1), 12));

        ASSERT_EQ(built.text.size(), kLength);
        EXPECT_EQ(built.text.find_first_of(std::string("\r\n\t\0\xc9", 5)), std::string_view::npos);
        EXPECT_EQ(text(built.text, fieldStart(idLastName), 12), c.storedName);
        EXPECT_EQ(text(built.text, 5955, 10), "5000      ");
        EXPECT_EQ(text(built.text, 11, 8), "12012026");
        EXPECT_EQ(text(built.text, 21, 8), "12142026");
        EXPECT_EQ(text(built.text, 31, 2), c.unusual);
        EXPECT_EQ(batch.stampFailures().size(), c.stampFails ? 1u : 0u);
        EXPECT_EQ(batch.events().size(), 3u);
    }
}

TEST(RegistrationBatch, NumbersFollowOnAndANewBatchForgetsTheLast)
{
    BatchSettings s = settings();
    s.eventsWithComment = false;
    IdentifyingFields lastRead;
    BatchBuilder batch(s, lastRead);

    // A batch begun again (its store transaction retried) holds only what
    // was added since.
    batch.start(100);
    std::string tooLarge = put(blankRecord(), 31, "99");
    batch.add(tooLarge);
    batch.start(100);
    std::vector<std::string> records;
    for (const char* name : {"ONE", "TWO", "THREE"})
        records.push_back(put(blankRecord(), fieldStart(idLastName), name));
    std::vector<int32_t> ids;
    for (std::string& r : records)
        ids.push_back(batch.add(r).absRefId);

    EXPECT_THAT(ids, ElementsAre(100, 101, 102));
    EXPECT_EQ(batch.size(), 3);
    EXPECT_TRUE(batch.stampFailures().empty());
    EXPECT_EQ(text(records[2], 5955, 10), "102       ");
    EXPECT_EQ(lastRead[idLastName], "THREE       ");
    ASSERT_EQ(batch.registrations().size(), 3u);
    EXPECT_EQ(batch.registrations()[1][rLastName].concatText(), "TWO");

    // Three events an abstract, in order, at one time, without the comment
    // column when the table has none.
    std::vector<std::string> events;
    for (size_t i = 0; i < batch.events().size(); ++i) {
        const std::vector<Variant>& e = batch.events()[i];
        ASSERT_EQ(e.size(), 4u);
        events.push_back(e[0].concatText() + ":" + e[1].concatText() + ":" + e[3].concatText());
        EXPECT_EQ(e[2].concatText(), batch.events()[i - i % 3][2].concatText());
    }
    EXPECT_THAT(events, ElementsAre("100:1:DEM", "100:2:DEM", "100:3:DEM", "101:1:DEM", "101:2:DEM", "101:3:DEM",
                                    "102:1:DEM", "102:2:DEM", "102:3:DEM"));
}

} // namespace
} // namespace quarnel::registration
