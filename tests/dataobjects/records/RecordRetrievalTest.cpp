/*
 * Checks how record objects are loaded from the registry database in the different modes of
 * GetAbstract, GetPatient and GetTumor. No arguments give open but empty tables, an id or a
 * condition gives a query, and for abstracts 0 loads every row and -2 opens the whole tables. In a
 * query the first table is read first, and the key of its first row selects the rows of the
 * others. The optional where string carries a condition in and brings the one in effect back out.
 * The tests also cover lost connections, failing conditions and cursor placement.
 */
#include "Abstract.h"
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

class RetrievalTest : public ::testing::Test {
protected:
    RetrievalTest() { db_.seed(); }
    test::RegistryDb db_;
    VexDataSets& sets() { return db_.sets(); }
};

TEST_F(RetrievalTest, BlankModeOpensEveryTableEmptyInTheSharedArray)
{
    auto a = sets().GetAbstract();
    ASSERT_TRUE(recordsetArrays().abstracts);
    // Three tables plus the unused slot 0, which is why the loop starts at 1.
    ASSERT_EQ(recordsetArrays().abstracts->size(), 4u);
    auto sets_ = a->Recordsets();
    for (int16_t t = 1; t <= 3; ++t) {
        // Both sides are the same object: the record works on the recordsets of the shared array,
        // not on copies.
        EXPECT_EQ(sets_[static_cast<size_t>(t)], (*recordsetArrays().abstracts)[static_cast<size_t>(t)]);
        EXPECT_EQ(sets_[static_cast<size_t>(t)]->state(), adStateOpen);
        EXPECT_TRUE(sets_[static_cast<size_t>(t)]->eof());
    }
    // A condition that is never true gives the columns without any row.
    EXPECT_EQ(sets_[1]->source(), "SELECT * FROM Abstracts WHERE 1 = 2");
    EXPECT_EQ(sets_[3]->source(), "SELECT * FROM Abstracts_3 WHERE 1 = 2");

    auto p = sets().GetPatient();
    EXPECT_TRUE(p->Eof());
    EXPECT_EQ(recordsetArrays().patients->size(), 3u);
    auto t = sets().GetTumor();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(recordsetArrays().medicalSum->size(), 3u);
}

TEST_F(RetrievalTest, QueryModeByAbstractIdKeysTheOtherTablesToTheFirstRow)
{
    std::string where;
    auto a = sets().GetAbstract(2, -1, -1, &where);
    // The string now holds the key condition taken from the row that was found. When nothing is
    // found, as for 99 below, the first condition remains, recognisable by its leading blank.
    EXPECT_EQ(where, "AbsRefID = 2");
    EXPECT_EQ(a->RecordCount(), 1);
    EXPECT_EQ(a->Recordset(1)->source(), "SELECT * FROM Abstracts WHERE  AbsRefID = 2");
    EXPECT_EQ(a->Recordset(2)->state(), adStateClosed);   // opened when first used
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));

    where.clear();
    a = sets().GetAbstract(99, -1, -1, &where);
    EXPECT_EQ(where, " AbsRefID = 99");
    EXPECT_TRUE(a->Eof());

    // The last id given decides.
    where.clear();
    // Abstract 5 does not exist, but patient 101 overrides it and leads to abstract 2.
    a = sets().GetAbstract(5, 101, -1, &where);
    EXPECT_EQ(a->Fields(Variant("LastName")), Variant("O'BRIEN"));
    EXPECT_EQ(where, "AbsRefID = 2");

    // A condition of the caller's own, kept for table 1.
    where = "PatientID = 100 ORDER BY AbsRefID DESC";
    a = sets().GetAbstract(-1, -1, -1, &where);
    EXPECT_EQ(a->RecordCount(), 2);
    EXPECT_EQ(a->Fields(Variant("LastName")), Variant("SMYTHE"));
    EXPECT_EQ(where, "AbsRefID = 3");
}

TEST_F(RetrievalTest, AllRowsAndWholeTableModes)
{
    // The 0 selects all rows, and the patient id 7 beside it has no effect.
    auto a = sets().GetAbstract(0, 7);
    EXPECT_EQ(a->RecordCount(), 3);
    // The seed has no Abstracts_3 row for abstract 3, so this table is one row shorter.
    EXPECT_EQ(a->Recordset(3)->recordCount(), 2);
    EXPECT_FALSE(a->SupportsIndex());

    auto whole = sets().GetAbstract(-2);
    EXPECT_EQ(whole->RecordCount(), 3);
    EXPECT_TRUE(whole->SupportsIndex());
    EXPECT_EQ((*recordsetArrays().abstracts)[1], whole->Recordset(1));
    whole->setIndex("PrimaryKey");
    // One seek must position every table: LastName comes from the first, NameAlias from the
    // second, and TextStaging from the first part of Remarks.
    whole->SeekRecord(Variant(int32_t{3}));
    EXPECT_EQ(whole->Fields(Variant("LastName")), Variant("SMYTHE"));
    EXPECT_EQ(whole->Fields(Variant("TextStaging")), Variant("Local"));
    EXPECT_EQ(whole->Fields(Variant("NameAlias")), Variant("JAY"));
}

TEST_F(RetrievalTest, AllRowsAndQueryModesReopenAClosedRegistryConnection)
{
    db_.registry()->close();
    EXPECT_EQ(sets().GetAbstract(1)->Fields(Variant("LastName")), Variant("SMITH"));
    db_.registry()->close();
    EXPECT_EQ(sets().GetAbstract(0)->RecordCount(), 3);
    // Patients, tumours and whole-table abstracts do not reopen the connection. They fail, with a
    // number that tells the record types apart: 44D patient, 44F tumour, 44C abstract.
    db_.registry()->close();
    const auto p = errorOf([&] { sets().GetPatient(100); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->number, static_cast<int32_t>(0x8004044D));
    EXPECT_EQ(p->source, "VexObjects.VexDatasets.GetPatient");
    EXPECT_EQ(errorOf([&] { sets().GetTumor(500); })->number, static_cast<int32_t>(0x8004044F));
    EXPECT_EQ(errorOf([&] { sets().GetAbstract(-2); })->number, static_cast<int32_t>(0x8004044C));

    connectionRegistry().setSlot(ConnectionRegistry::Registry, nullptr);   // a new connection without a string
    const auto a = errorOf([&] { sets().GetAbstract(1); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->number, static_cast<int32_t>(0x8004044C));
    EXPECT_EQ(a->source, "VexObjects.VexDatasets.GetAbstract");
}

TEST_F(RetrievalTest, BadConditionsFailWithTheMembersError)
{
    std::string where;
    // The -3 selects no mode, and the where string is empty, so there is nothing to query by.
    const auto e = errorOf([&] { sets().GetAbstract(-3, -1, -1, &where); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, static_cast<int32_t>(0x8004044C));
    EXPECT_FALSE(e->description.empty());
    where = "NoSuchColumn = 1";
    EXPECT_EQ(errorOf([&] { sets().GetPatient(-1, &where); })->number, static_cast<int32_t>(0x8004044D));
    EXPECT_EQ(errorOf([&] { sets().GetTumor(-1, -1, &where); })->number, static_cast<int32_t>(0x8004044F));
}

TEST_F(RetrievalTest, PatientsByIdOrCondition)
{
    std::string where;
    auto p = sets().GetPatient(100, &where);
    // Unlike an abstract's, a patient's condition comes back as first built, with its leading
    // blank.
    EXPECT_EQ(where, " PatientID = 100");
    EXPECT_EQ(p->Recordset(2)->source(), "SELECT * FROM Patients_2 WHERE  PatientID = 100");
    EXPECT_EQ(p->Fields(Variant("NameAlias")), Variant("JACK"));

    where = "Sex = '2'";
    p = sets().GetPatient(-1, &where);
    EXPECT_EQ(where, "Sex = '2'");
    EXPECT_EQ(p->Fields(Variant("FirstName")), Variant("MARY"));
    // The caller's condition matches patient 101, and the second table is then read by that
    // patient's key.
    EXPECT_EQ(p->Fields(Variant("DateLastContact")), Variant("20030303"));

    p = sets().GetPatient(999);
    EXPECT_TRUE(p->Eof());
    EXPECT_EQ(p->Recordset(2)->activeConnection(), nullptr);   // no query and no connection
}

TEST_F(RetrievalTest, TumoursOfAPatientInSequenceOrder)
{
    std::string where;
    // The patient id wins over tumour id 500: both tumours of patient 100 are loaded, and the key
    // is that of 502, the first in sequence.
    auto t = sets().GetTumor(500, 100, &where);
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->Fields(Variant("PSite")), Variant("C619"));   // sequence 01 first
    EXPECT_EQ(where, "MedRefID = 502");
    EXPECT_EQ(t->Recordset(1)->cursorLocation(), adUseServer);   // a Jet connection string
    t->MoveNext();
    EXPECT_EQ(t->Fields(Variant("Grade")), Variant("2"));   // MedicalSum_2 follows the second tumour
    EXPECT_EQ(t->FieldByName("DATETUMUPDATED"), Variant("20060101"));

    t = sets().GetTumor(501);
    EXPECT_EQ(t->Fields(Variant("DxDate")), Variant("20031201"));
}

TEST_F(RetrievalTest, TumourCursorsAreClientSideUnlessTheProviderIsNamedJet)
{
    auto conn = Connection::create();
    // The same file opened with the provider given as a lower-case "jet" does not count as Jet, so
    // the cursor is placed on the client.
    conn->setConnectionString(quarnel::connectionStringFor(db_.registryFile(), "jet"));
    conn->open();
    connectionRegistry().setSlot(ConnectionRegistry::Registry, conn);
    EXPECT_EQ(sets().GetTumor(500)->Recordset(1)->cursorLocation(), adUseClient);
}

TEST_F(RetrievalTest, ADataSetWithoutLayoutHasNoTablesAndBuildsEmptyRecords)
{
    // This object has not been asked for a layout, so it knows no fields and both buffers come out
    // empty.
    VexDataSets fresh;
    EXPECT_EQ(fresh.CursorLocation(), 3);
    auto a = fresh.GetAbstract();
    EXPECT_EQ(fresh.CreateFacilityNAACCRBuffer(*a), "");
    EXPECT_EQ(fresh.CreateConsolidatedNAACCRBuffer(*fresh.GetPatient(), *fresh.GetTumor()), "");
}

} // namespace
