/*
 * Exercises patient and tumour records against a seeded registry database. A test asks db_.sets()
 * for a record, reads or changes it through the field and cursor methods, then checks the record
 * itself or the stored row through db_.scalar. Both kinds of record spread their columns over two
 * tables, so many checks ask whether the second table follows the row of the first. Expected
 * failures are caught with errorOf and compared by number, source or description.
 */
#include "ErrorMatchers.h"
#include "Patient.h"
#include "RecordsetArrays.h"
#include "RegistryFixture.h"
#include "Tumor.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

class PatientTumorTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so a test starts from its own
    // RegistryDb and the seed rows.
    PatientTumorTest() { db_.seed(); }
    test::RegistryDb db_;
};

TEST_F(PatientTumorTest, PatientFieldsAndColumnRouting)
{
    auto p = db_.sets().GetPatient(100);
    EXPECT_EQ(p->Fields(Variant("LastName")), Variant("SMITH"));
    EXPECT_EQ(p->FieldByName("datePTupdated"), Variant("20050101"));   // fixed column of table 2
    EXPECT_EQ(p->FieldByName("Soundex"), Variant("S530"));
    // The seed gives Project1 no value, so the column comes back as Null.
    EXPECT_EQ(p->FieldByName("Project1"), Variant::null());
    EXPECT_EQ(p->FieldsByNAACCRNum(20), Variant());

    // An unknown name fails with 1231 on reading and 1232 on writing, while an index outside the
    // Patients tables gives 1230.
    const auto unknown = errorOf([&] { p->FieldByName("Nowhere"); });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->number, comObjectError(1231));
    EXPECT_EQ(unknown->source, "VexObjects.Patient.FieldByName");
    Variant v("x");
    EXPECT_EQ(errorOf([&] { p->setFieldByName("Nowhere", v); })->number, comObjectError(1232));
    // A layout field that no Patients table holds.
    EXPECT_EQ(errorOf([&] { p->FieldByIndex(db_.index("PSite")); })->number, comObjectError(1230));
    EXPECT_FALSE(p->FieldExists(db_.index("PSite")));
    EXPECT_TRUE(p->FieldExists(db_.index("NameAlias")));
    EXPECT_EQ(p->FieldTableNo(db_.index("NameAlias")), 2);

    p->setAutoFormatValues(true);
    // With formatting on, the stored 19500412 is returned as 04/12/1950.
    EXPECT_EQ(p->Fields(Variant("BirthDate")), Variant("04/12/1950"));
    EXPECT_EQ(p->Fields(Variant("MiddleName")), Variant("Q"));
    Variant empty("");
    p->setFieldByIndex(db_.index("PatientIDNum"), empty);
    EXPECT_EQ(empty, Variant(""));   // patients pad no empty value
    Variant null = Variant::null();
    p->setFieldByIndex(db_.index("MiddleName"), null);
    // Null is accepted for the text field MiddleName, but for the date BirthDate it raises 1201
    // while formatting is on.
    EXPECT_EQ(errorOf([&] { p->setFieldByIndex(db_.index("BirthDate"), null); })->number, comObjectError(1201));
    p->Update();
    EXPECT_EQ(db_.scalar("SELECT MiddleName IS NULL FROM Patients WHERE PatientID = 100"), Variant(int32_t{1}));
}

TEST_F(PatientTumorTest, TumoursFollowTheirPatientsDrivingRow)
{
    // The -1 gives no tumour id, so patient 100 selects the rows: 502 with sequence 01, then 500
    // with sequence 02.
    auto t = db_.sets().GetTumor(-1, 100);
    EXPECT_EQ(t->FieldByName("PSite"), Variant("C619"));   // sequence 01 comes first
    EXPECT_EQ(errorOf([&] { t->FieldByName("SeqNumCentr"); })->description,
              " Field SeqNumCentr not found in MedicalSum tables.");
    t->MoveNext();
    Variant updated("20070707");
    t->setFieldByName("DATETUMUPDATED", updated);   // the second tumour's row of table 2
    t->Update();
    EXPECT_EQ(db_.scalar("SELECT DateTumUpdated FROM MedicalSum_2 WHERE MedRefID = 500"), Variant("20070707"));
    EXPECT_EQ(db_.scalar("SELECT DateTumUpdated FROM MedicalSum_2 WHERE MedRefID = 502"), Variant("20060303"));
    // The cursor stands on tumour 500, so the result is its C509 and not the larger C619 of the
    // row already passed. Max leaves the cursor at the end, and a second call from there fails
    // with 1234.
    EXPECT_EQ(t->Max("PSite"), "C509");
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(errorOf([&] { t->Max("PSite"); })->number, comObjectError(1234));
}

TEST_F(PatientTumorTest, AddingPatientsAndTumours)
{
    // Without an id both tables are opened empty, which lets AddNew start a row in each; one
    // Update then stores both under 102.
    auto p = db_.sets().GetPatient();
    p->AddNew(102);
    Variant name("NEWBY"), alias("NEWT");
    p->setFields(Variant("LastName"), name);
    p->setFields(Variant("NameAlias"), alias);
    p->Update();
    EXPECT_EQ(db_.scalar("SELECT LastName FROM Patients WHERE PatientID = 102"), Variant("NEWBY"));
    EXPECT_EQ(db_.scalar("SELECT NameAlias FROM Patients_2 WHERE PatientID = 102"), Variant("NEWT"));

    // A loaded patient's second table is not open: AddNew fails there.
    auto loaded = db_.sets().GetPatient(100);
    EXPECT_TRUE(errorOf([&] { loaded->AddNew(103); }));

    // A tumour loaded for a patient opens its untouched tables first.
    auto t = db_.sets().GetTumor(-1, 101);
    t->AddNew(503);
    Variant grade("1");
    t->setFields(Variant("Grade"), grade);
    t->Update();
    EXPECT_EQ(db_.scalar("SELECT Grade FROM MedicalSum_2 WHERE MedRefID = 503"), Variant("1"));
    EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM MedicalSum WHERE MedRefID = 503"), Variant(int32_t{1}));
}

TEST_F(PatientTumorTest, SeekPositionsEveryTable)
{
    db_.exec("CREATE INDEX PatientsByLastName ON Patients (LastName)");
    db_.exec("CREATE INDEX Patients2ByAlias ON Patients_2 (NameAlias)");
    auto whole = db_.sets().GetPatient();
    whole->CloseRecordset();
    EXPECT_EQ(whole->State(), 0);
    EXPECT_EQ(errorOf([&] { whole->Recordsets(); })->number, comObjectError(1405));

    auto p = db_.sets().GetPatient(100);
    EXPECT_FALSE(p->SupportsIndex());
    // Setting an index on a patient loaded by id raises nothing; the failure comes with the seek.
    p->setIndex("PrimaryKey");
    EXPECT_TRUE(errorOf([&] { p->SeekRecord(Variant(int32_t{101})); }));
}

TEST_F(PatientTumorTest, RecordsetSlots)
{
    auto t = db_.sets().GetTumor(500);
    // Slot 0 is a closed placeholder. The tumour tables sit in slots 1 and 2, so 3 is out of
    // range.
    EXPECT_EQ(t->Recordset(0)->state(), adStateClosed);
    const auto e = errorOf([&] { t->Recordset(3); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, comObjectError(1206));
    EXPECT_EQ(e->source, "VexData.Tumor.Recordset");
    const auto sets = t->Recordsets();
    EXPECT_EQ(sets[2]->value("Grade"), Variant("2"));
    // Bookmarks are numbered like the recordsets, so marks[2] belongs to MedicalSum_2.
    const auto marks = t->BookMark();
    EXPECT_FALSE(marks[2].isEmpty());
    t->setBookMark(marks);
    EXPECT_EQ(t->Fields(Variant("Grade")), Variant("2"));
}

} // namespace
