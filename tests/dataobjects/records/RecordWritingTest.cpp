/*
 * Checks the way between fixed-width NAACCR records of 120 characters and the registry tables.
 * Facility records are built from an abstract, consolidated ones from a patient and a tumour, and
 * AddAbstract and UpdateAbstract store a record's fields back. Offsets in the checks are the
 * layout's start positions less one. Failed writes must leave neither changed rows nor an open
 * transaction. The last test covers the shared recordsets and free queries.
 */
#include "Abstract.h"
#include "Clock.h"
#include "ConnectionRegistry.h"
#include "ErrorMatchers.h"
#include "Patient.h"
#include "RecordsetArrays.h"
#include "RegistryFixture.h"
#include "Tumor.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

class RecordWritingTest : public ::testing::Test {
protected:
    RecordWritingTest() { db_.seed(); }
    Variant stored(const std::string& sql) { return db_.scalar(sql); }
    test::RegistryDb db_;
};

TEST_F(RecordWritingTest, FacilityRecordFromTheAbstractsFields)
{
    auto a = db_.sets().GetAbstract(1);
    const std::string rec = db_.sets().CreateFacilityNAACCRBuffer(*a);
    ASSERT_EQ(rec.size(), 120u);
    // RecordType fills one character, PatientIDNum the next eight, and the S begins LastName.
    EXPECT_EQ(rec.substr(0, 10), "A00000100S");
    EXPECT_EQ(rec.substr(37, 8), "04121950");   // dates as MMDDCCYY
    EXPECT_EQ(rec.substr(67, 8), "04152003");
    EXPECT_EQ(rec.substr(81, 1), "2");
    // Remarks holds both texts, split by character 2. Each gets ten positions, so "Stage II" is
    // padded with two blanks.
    EXPECT_EQ(rec.substr(90, 20), "Stage II  Seen twice");
    EXPECT_EQ(rec.substr(110), std::string(10, ' '));   // AbsRefID is in no Abstracts table
    EXPECT_FALSE(a->AutoFormatValues());

    auto obrien = db_.sets().GetAbstract(2);
    const std::string second = db_.sets().CreateFacilityNAACCRBuffer(*obrien);
    EXPECT_EQ(second.substr(31, 6), "      ");    // Null
    // The seed's 20031315 has month 13; both month and day turn into 99 while the year is kept.
    EXPECT_EQ(second.substr(67, 8), "99992003");  // an impossible month comes back as 99
}

TEST_F(RecordWritingTest, ConsolidatedRecordFromPatientAndTumour)
{
    // The stored value is longer than the one-character field, so its blank must go for the 7 to
    // fit.
    db_.exec("UPDATE MedicalSum_2 SET Grade = ' 7' WHERE MedRefID = 500");
    auto p = db_.sets().GetPatient(100);
    auto t = db_.sets().GetTumor(500);
    // Formatting is switched on for the tumour alone. The record must still hold plain dates, and
    // afterwards each object must have its own setting back.
    t->setAutoFormatValues(true);
    const std::string rec = db_.sets().CreateConsolidatedNAACCRBuffer(*p, *t);
    ASSERT_EQ(rec.size(), 120u);
    EXPECT_EQ(rec.substr(0, 1), " ");   // RecordType belongs to neither
    EXPECT_EQ(rec.substr(1, 8), "00000100");
    EXPECT_EQ(rec.substr(9, 12), "SMITH       ");
    EXPECT_EQ(rec.substr(67, 8), "04152003");
    EXPECT_EQ(rec.substr(81, 1), "7");   // left-aligned whatever the justification
    EXPECT_EQ(rec.substr(82, 8), "01012004");
    EXPECT_FALSE(p->AutoFormatValues());
    EXPECT_TRUE(t->AutoFormatValues());
}

TEST_F(RecordWritingTest, BufferFailuresRestoreTheFormattingSwitch)
{
    // With no current row the field reads fail, which tests the path that restores the switch
    // after an error.
    auto a = db_.sets().GetAbstract(99);   // no row
    const auto e = errorOf([&] { db_.sets().CreateFacilityNAACCRBuffer(*a); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x80040453));
    EXPECT_EQ(e->source, "VexObjects.VexDatasets.CreateFacilityNAACCRBuffer");
    EXPECT_FALSE(a->AutoFormatValues());
}

TEST_F(RecordWritingTest, AddAbstractWritesEveryTableAndReadsBackTheSameRecord)
{
    const std::string rec = db_.record({{"RecordType", "A"}, {"PatientIDNum", "00000777"}, {"LastName", "ADDED"},
                                        {"BirthDate", "07041976"}, {"Sex", "2"}, {"Race1", "01"}, {"DxDate", "12312005"},
                                        {"PSite", "C180"}, {"SeqNoHosp", "1"}, {"Grade", "3"},
                                        {"TextStaging", "ignored"}});
    EXPECT_EQ(db_.sets().AddAbstract(rec, true, {1, 2}, 77), nullptr);
    // The third part is 1 because Remarks is Null: the TextStaging value of the record is not
    // stored.
    EXPECT_EQ(stored("SELECT LastName || '|' || BirthDate || '|' || (Remarks IS NULL) FROM Abstracts WHERE AbsRefID = 77"),
              Variant("ADDED|19760704|1"));
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 77"), Variant("20051231"));
    EXPECT_EQ(stored("SELECT SeqNoHosp FROM Abstracts_3 WHERE AbsRefID = 77"), Variant("01"));   // padded by "Y"

    auto a = db_.sets().GetAbstract(77);
    const std::string back = db_.sets().CreateFacilityNAACCRBuffer(*a);
    // The comparison stops at 90, before the text fields that were not stored. SeqNoHosp went in
    // as "1 " and comes back as "01", so the expected text is adjusted at offset 79.
    EXPECT_EQ(back.substr(0, 90), rec.substr(0, 90).replace(79, 2, "01"));
}

TEST_F(RecordWritingTest, AFailedAddLeavesNoRow)
{
    // The trigger refuses the insert into the third table, so rows for the first two must not
    // survive either.
    db_.exec("CREATE TRIGGER refuse BEFORE INSERT ON Abstracts_3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_TRUE(errorOf([&] { db_.sets().AddAbstract(db_.record({{"LastName", "HALF"}}), false, {}, 78); }));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Abstracts WHERE AbsRefID = 78"), Variant(int32_t{0}));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Abstracts_2 WHERE AbsRefID = 78"), Variant(int32_t{0}));
    EXPECT_EQ(db_.registry()->transactionLevel(), 0);
}

TEST_F(RecordWritingTest, UpdateAbstractWritesTheNonBlankFields)
{
    const std::string rec = db_.record({{"LastName", "CHANGED"}, {"DxDate", "00000000"}, {"BirthDate", "notadate"},
                                        {"Grade", "5"}, {"TextRemarks", "New note"}});
    db_.sets().UpdateAbstract(1, rec);
    // FirstName is blank in the record and keeps JOHN, and the unreadable birth date leaves the
    // old one. TextRemarks replaces the second part of Remarks while the first part stays.
    EXPECT_EQ(stored("SELECT LastName || '|' || FirstName || '|' || BirthDate || '|' || Remarks FROM Abstracts WHERE AbsRefID = 1"),
              Variant("CHANGED|JOHN|19500412|Stage II\x02New note\x02"));
    // A date of zeros is stored as a single 0.
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 1"), Variant("0"));
    // The text joins two columns: SeqNoHosp, blank in the record, goes from 00 to 99, and Grade
    // becomes 5.
    EXPECT_EQ(stored("SELECT SeqNoHosp || Grade FROM Abstracts_3 WHERE AbsRefID = 1"), Variant("995"));

    db_.sets().UpdateAbstract(1, db_.record({{"DxDate", "12312005"}}));
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 1"), Variant("20051231"));
}

TEST_F(RecordWritingTest, AnUpdateWithADateAfterTodayChangesNothing)
{
    const auto e = errorOf(
        [&] { db_.sets().UpdateAbstract(1, db_.record({{"LastName", "CHANGED"}, {"DxDate", "12312999"}})); });
    ASSERT_TRUE(e);
    EXPECT_NE(e->description.find("DxDate"), std::string::npos);
    // The valid LastName in the same record must not be stored when another field is refused.
    EXPECT_EQ(stored("SELECT LastName FROM Abstracts WHERE AbsRefID = 1"), Variant("SMITH"));
    EXPECT_EQ(db_.registry()->transactionLevel(), 0);
}

TEST_F(RecordWritingTest, GlobalRecordsetsAndQueries)
{
    db_.sets().CloseGlobalRecordsets();   // nothing open yet: nothing to do
    db_.sets().OpenGlobalRecordsets();
    auto& arrays = recordsetArrays();
    ASSERT_EQ(arrays.abstracts->size(), 4u);
    const auto first = (*arrays.abstracts)[1];
    EXPECT_EQ(first->recordCount(), 3);
    EXPECT_EQ(first->cursorLocation(), adUseClient);
    EXPECT_EQ((*arrays.patients)[2]->recordCount(), 2);
    db_.sets().OpenGlobalRecordsets();
    // Opening again replaces the recordsets in the array instead of reusing them.
    EXPECT_NE((*arrays.abstracts)[1], first);
    db_.sets().CloseGlobalRecordsets();
    // Closing leaves the array and its slots in place, with closed recordsets in them.
    EXPECT_EQ((*arrays.medicalSum)[1]->state(), adStateClosed);

    auto rs = db_.sets().GetRecordset("SELECT COUNT(*) AS n FROM Patients");
    EXPECT_EQ(rs->cursorType(), adOpenForwardOnly);
    EXPECT_EQ(rs->lockType(), adLockReadOnly);
    EXPECT_EQ(rs->value("n"), Variant(int32_t{2}));
    // The second argument must be convertible to a number; otherwise error 13, type mismatch, is
    // raised.
    EXPECT_EQ(errorOf([&] { db_.sets().GetRecordset("SELECT 1", Variant("x")); })->number, 13);
    EXPECT_FALSE(db_.sets().AppPath().empty());
}

} // namespace
