/*
 * Exercises the Abstract record object against a seeded database in which one abstract is split
 * over Abstracts, Abstracts_2 and Abstracts_3 by the key AbsRefID. Changes go in through the field
 * setters and are held until Update or a move stores them; most results are then checked twice,
 * through the object and by plain SQL. The text fields live together in the Remarks column, so
 * several tests follow a text from its own field into that column and back. Error numbers and
 * sources are pinned too, because the same failure is reported differently by index, by name and
 * through Fields.
 */
#include "Abstract.h"
#include "ErrorMatchers.h"
#include "MessageBox.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

// Gives each test a freshly seeded database of its own, so that triggers, edits and layout changes
// made in one test do not reach the next.
class AbstractTest : public ::testing::Test {
protected:
    AbstractTest() { db_.seed(); }
    // Id 0 opens the seeded abstracts together; the tests walk them in the order 1 SMITH, 2
    // O'BRIEN, 3 SMYTHE.
    std::shared_ptr<Abstract> all() { return db_.sets().GetAbstract(0); }
    // Asks the database directly, so the answer shows what was really stored and not what the
    // record object still holds as pending.
    Variant stored(const std::string& sql) { return db_.scalar(sql); }
    test::RegistryDb db_;
};

TEST_F(AbstractTest, FieldsByIndexNameAndTextFields)
{
    auto a = db_.sets().GetAbstract(1);
    // Indexes are looked up by column name, so the tests do not depend on where the layout puts a
    // column.
    const int16_t last = db_.index("LastName");
    EXPECT_EQ(a->Fields(Variant(last)), Variant("SMITH"));
    EXPECT_EQ(a->Fields(Variant(std::to_string(last))), Variant("SMITH"));   // a numeric text is an index
    EXPECT_EQ(a->Fields(Variant(2.5)), Variant("Seen twice"));              // halves round to even
    EXPECT_EQ(a->Fields(Variant("lastname")), Variant("SMITH"));
    EXPECT_EQ(a->Fields(Variant(int16_t{1})), Variant("Stage II"));          // text fields take the first indexes
    EXPECT_EQ(a->Fields(Variant("TextRemarks")), Variant("Seen twice"));
    EXPECT_EQ(a->FieldByName("DATEFACUPDATED"), Variant("20050505"));      // routed to table 3
    EXPECT_EQ(a->FieldByName("MiddleName"), Variant("Q"));
    // A Null column is handed back as Null, not as an empty text.
    EXPECT_EQ(db_.sets().GetAbstract(2)->FieldByName("MiddleName"), Variant::null());

    const auto e = errorOf([&] { a->FieldByName("NoSuchColumn"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, comObjectError(1231));
    EXPECT_EQ(e->source, "VexObjects.Abstract.FieldByName");
    EXPECT_NE(e->description.find("NoSuchColumn"), std::string::npos);
    EXPECT_EQ(a->FieldByIndex(db_.index("AbsRefID")), Variant(int32_t{1}));   // the key, in every table
    // Numbering starts at 1, so 0 is out of range just as 99 is. The 40000 below exceeds the
    // 16-bit limit of 32767 and is reported as overflow, error 6, instead of as a bad index.
    EXPECT_EQ(errorOf([&] { a->FieldByIndex(0); })->number, comObjectError(1230));
    EXPECT_EQ(errorOf([&] { a->FieldByIndex(99); })->number, comObjectError(1230));
    EXPECT_EQ(errorOf([&] { a->Fields(Variant(40000)); })->number, 6);

    EXPECT_EQ(a->FieldName(last), "LastName");
    EXPECT_EQ(a->FieldLength(last), "12");
    EXPECT_EQ(a->FieldTableNo(db_.index("Grade")), 3);
    EXPECT_TRUE(a->FieldExists(last));
    EXPECT_EQ(a->FieldNAACCRNumber(last), 2230);
    EXPECT_EQ(a->FieldByNAACCRNum(2230), "");
    a->setFieldType(last, "X");   // the record's own copy only
    EXPECT_EQ(db_.layout()->FieldType(last), "S");
}

TEST_F(AbstractTest, AutomaticFormattingOnReadAndWrite)
{
    // The stored id is shortened to one digit so that the padding to eight digits shows on
    // reading.
    db_.exec("UPDATE Abstracts SET PatientIDNum = '7' WHERE AbsRefID = 1");
    auto a = db_.sets().GetAbstract(1);
    // With the switch left alone, values come back as stored, like the 20050505 in the test above.
    a->setAutoFormatValues(true);
    EXPECT_EQ(a->Fields(Variant("BirthDate")), Variant("04/12/1950"));
    EXPECT_EQ(a->Fields(Variant("PatientIDNum")), Variant("00000007"));
    EXPECT_EQ(a->Fields(Variant("Grade")), Variant("2"));
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Stage II"));   // text fields are never formatted

    // The setters take the Variant by reference and write the stored form back into it, which is
    // why a named variable is needed and is checked afterwards.
    Variant v("5/6/2001");
    a->setFieldByIndex(db_.index("DxDate"), v);
    EXPECT_EQ(v, Variant("20010506"));   // handed back as stored
    // An empty id set by index is padded like any short one and becomes eight zeros; the write by
    // name further down leaves an empty value empty.
    v = Variant("");
    a->setFieldByIndex(db_.index("PatientIDNum"), v);
    EXPECT_EQ(v, Variant("00000000"));
    v = Variant("");
    a->setFieldByName("SocSec", v);
    EXPECT_EQ(v, Variant(""));   // empty values are not formatted by name
    // One Update stores the pending values of both tables: DxDate belongs to Abstracts_2, the two
    // numbers to Abstracts.
    a->Update();
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 1"), Variant("20010506"));
    EXPECT_EQ(stored("SELECT PatientIDNum || '|' || SocSec FROM Abstracts WHERE AbsRefID = 1"), Variant("00000000|"));
}

TEST_F(AbstractTest, FormattedDateWritesThatCannotBeStoredFail)
{
    ScriptedMessageBox boxes;
    auto a = db_.sets().GetAbstract(1);
    a->setAutoFormatValues(true);
    // An impossible month, a year far ahead, a two-digit year and plain words: none of them may
    // reach the column.
    for (const char* bad : {"13/45/2003", "12/31/2999", "04/15/03", "not a date"}) {
        Variant v(bad);
        const auto byIndex = errorOf([&] { a->setFieldByIndex(db_.index("DxDate"), v); });
        ASSERT_TRUE(byIndex) << bad;
        EXPECT_EQ(byIndex->number, comObjectError(1201));
        EXPECT_EQ(byIndex->source, "VexObjects.Abstract.FieldByIndex");
        EXPECT_NE(byIndex->description.find("DxDate"), std::string::npos);
        // Set again because the setter above had the variable by reference; both ways of writing
        // must start from the same text.
        v = Variant(bad);
        // Fields reports the same refusal under its own number, 1232 instead of 1201.
        EXPECT_EQ(errorOf([&] { a->setFields(Variant("DxDate"), v); })->number, comObjectError(1232)) << bad;
    }
    Variant null = Variant::null();
    EXPECT_EQ(errorOf([&] { a->setFieldByIndex(db_.index("Grade"), null); })->number, comObjectError(1201));
    // The refused values must not be left pending: this Update has to leave the seeded date in
    // place.
    a->Update();
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 1"), Variant("20030415"));
}

TEST_F(AbstractTest, SecondaryTablesFollowTheDrivingTableLazily)
{
    auto a = all();
    // Reading PSite puts table 2 on abstract 1. The move that follows only moves the driving
    // table, so the next PSite read has to notice the new key.
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C509"));
    a->MoveNext();
    EXPECT_EQ(a->Fields(Variant("LastName")), Variant("O'BRIEN"));
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));   // re-queried on the new key
    // Changes the row behind the object's back. A second query would return C999, so reading C340
    // again proves that the row already fetched was used.
    db_.exec("UPDATE Abstracts_2 SET PSite = 'C999' WHERE AbsRefID = 2");
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));   // in step: not queried again
    a->MoveNext();
    // Abstract 3 has no row in table 3.
    EXPECT_EQ(errorOf([&] { a->FieldByIndex(db_.index("Grade")); })->number, comObjectError(1230));
    EXPECT_EQ(errorOf([&] { a->FieldByName("Grade"); })->number, comObjectError(1231));
    // Steps past the third and last abstract.
    a->MoveNext();
    EXPECT_TRUE(a->Eof());
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Local"));   // kept at the end
    // From the end, three steps back reach abstracts 3, 2 and 1, and the fourth passes the
    // beginning. The texts then still shown are those of abstract 1.
    a->MovePrevious();
    a->MovePrevious();
    a->MovePrevious();
    a->MovePrevious();
    EXPECT_TRUE(a->Bof());
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Stage II"));
}

TEST_F(AbstractTest, TextFieldsAreStoredByUpdateAndACancelDropsThem)
{
    auto a = db_.sets().GetAbstract(1);
    // Sets a text to the value it already has and cancels; the pair must pass without an error and
    // without disturbing the steps that follow.
    Variant same("Stage II");
    a->setFieldByIndex(1, same);
    a->CancelUpdate();
    Variant text("Stage IV");
    a->setFields(Variant("TextStaging"), text);
    // Remarks holds the text fields in index order, each closed by the character \x02. The column
    // is unchanged here because setting a text field only alters the object until Update runs.
    EXPECT_EQ(stored("SELECT Remarks FROM Abstracts WHERE AbsRefID = 1"), Variant("Stage II\x02Seen twice\x02"));
    a->CancelUpdate();
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Stage II"));   // the cancelled text is gone
    // Cancelling has to discard the text for good. If it were still marked as pending, this Update
    // would store "Stage IV".
    a->Update();
    EXPECT_EQ(stored("SELECT Remarks FROM Abstracts WHERE AbsRefID = 1"), Variant("Stage II\x02Seen twice\x02"));

    a->setFields(Variant("TextStaging"), text);
    a->Update();
    EXPECT_EQ(stored("SELECT Remarks FROM Abstracts WHERE AbsRefID = 1"), Variant("Stage IV\x02Seen twice\x02"));

    // Writing the whole column replaces both text fields at once: it is split at \x02, so
    // TextStaging becomes "One" and TextRemarks "Two". The name is matched without regard to case.
    Variant memo("One\x02Two\x02");
    a->setFieldByName("REMARKS", memo);
    EXPECT_EQ(a->Fields(Variant("TextRemarks")), Variant("Two"));
    a->Update();
    EXPECT_EQ(stored("SELECT Remarks FROM Abstracts WHERE AbsRefID = 1"), Variant("One\x02Two\x02"));
}

TEST_F(AbstractTest, AMoveStoresPendingChangesWhole)
{
    auto a = all();
    // One change of each kind: a column of a secondary table, a text field and a column of the
    // driving table. MoveNext must store the three of them without a call of Update.
    Variant site("C111"), text("Moved"), name("SMITHS");
    a->setFields(Variant("PSite"), site);
    a->setFields(Variant("TextRemarks"), text);
    a->setFields(Variant("LastName"), name);
    a->MoveNext();
    EXPECT_EQ(stored("SELECT PSite FROM Abstracts_2 WHERE AbsRefID = 1"), Variant("C111"));
    // The two columns are joined without a separator, so "SMITHS" runs straight into "Stage II".
    // The untouched first text must survive when the second is rewritten.
    EXPECT_EQ(stored("SELECT LastName || Remarks FROM Abstracts WHERE AbsRefID = 1"),
              Variant("SMITHSStage II\x02Moved\x02"));
    a->MoveFirst();
    EXPECT_EQ(a->Fields(Variant("TextRemarks")), Variant("Moved"));
}

TEST_F(AbstractTest, BookmarksPutTheTablesBackInStep)
{
    auto a = all();
    a->MoveNext();
    const auto mark = a->BookMark();   // table 2 is still on abstract 1's row
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));
    a->MoveNext();
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C619"));
    // The mark was taken before table 2 had been read on abstract 2. Going back must therefore not
    // bring back C509 of abstract 1, nor keep C619 of abstract 3.
    a->setBookMark(mark);
    EXPECT_EQ(a->Fields(Variant("LastName")), Variant("O'BRIEN"));
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant(""));

    // This second mark is taken after PSite was read, with both tables on abstract 2, which is the
    // other state a bookmark can capture.
    const auto inStep = a->BookMark();
    a->MoveFirst();
    a->setBookMark(inStep);
    EXPECT_EQ(a->Fields(Variant("PSite")), Variant("C340"));
}

TEST_F(AbstractTest, NewAbstractsAcrossTheSplitTables)
{
    auto a = db_.sets().GetAbstract();
    // The key given here ends up in a row of each of the three tables, as the queries after Update
    // show.
    a->AddNew(42);
    EXPECT_EQ(a->Fields(Variant("TextRemarks")), Variant(""));
    a->setAutoFormatValues(true);
    // The values belong to different tables and one is a text field. The date is typed as
    // month/day/year and must be stored as 20040203.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"LastName", "NEWMAN"}, {"DxDate", "02/03/2004"}, {"Grade", "4"}, {"TextRemarks", "First visit"}}) {
        Variant v(value);
        a->setFields(Variant(name), v);
    }
    a->Update();
    // TextStaging was never set, so its empty text leaves just the closing \x02 in front of "First
    // visit". The literal is cut in two because F is a hex digit and would otherwise be read as
    // part of the \x02 escape.
    EXPECT_EQ(stored("SELECT LastName || '|' || Remarks FROM Abstracts WHERE AbsRefID = 42"),
              Variant("NEWMAN|\x02" "First visit\x02"));
    EXPECT_EQ(stored("SELECT DxDate FROM Abstracts_2 WHERE AbsRefID = 42"), Variant("20040203"));
    EXPECT_EQ(stored("SELECT Grade FROM Abstracts_3 WHERE AbsRefID = 42"), Variant("4"));

    auto back = db_.sets().GetAbstract(42);
    back->setAutoFormatValues(true);
    EXPECT_EQ(back->Fields(Variant("DxDate")), Variant("02/03/2004"));
    EXPECT_EQ(back->Fields(Variant("TextRemarks")), Variant("First visit"));
}

TEST_F(AbstractTest, AFailedUpdateStoresNoTable)
{
    // Refuses the row for the third table only. The other two tables must then stay empty as well,
    // so the insert has to be all or nothing in whatever order the tables are written.
    db_.exec("CREATE TRIGGER refuse BEFORE INSERT ON Abstracts_3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto a = db_.sets().GetAbstract();
    a->AddNew(43);
    const auto e = errorOf([&] { a->Update(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, comObjectError(1202));
    EXPECT_EQ(e->source, "VexObjects.Abstract.Update");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Abstracts WHERE AbsRefID = 43"), Variant(int32_t{0}));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Abstracts_2 WHERE AbsRefID = 43"), Variant(int32_t{0}));

    // Every change is pending again: once the cause is gone, Update stores all.
    db_.exec("DROP TRIGGER refuse");
    a->Update();
    // One row in each table: 1 + 1 + 1 = 3.
    EXPECT_EQ(stored("SELECT (SELECT COUNT(*) FROM Abstracts WHERE AbsRefID = 43) + (SELECT COUNT(*) FROM Abstracts_2 "
                     "WHERE AbsRefID = 43) + (SELECT COUNT(*) FROM Abstracts_3 WHERE AbsRefID = 43)"),
              Variant(int32_t{3}));
}

TEST_F(AbstractTest, AFailedUpdateOfAnEditCanBeRetried)
{
    // The same refusal for an existing row: Grade lies in table 3, so the new LastName must not
    // stay behind in Abstracts.
    db_.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Abstracts_3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto a = db_.sets().GetAbstract(1);
    Variant name("CHANGED"), grade("7");
    a->setFields(Variant("LastName"), name);
    a->setFields(Variant("Grade"), grade);
    EXPECT_TRUE(errorOf([&] { a->Update(); }));
    EXPECT_EQ(stored("SELECT LastName FROM Abstracts WHERE AbsRefID = 1"), Variant("SMITH"));
    // The object still shows the new name after the failure, so the caller can repeat Update
    // without setting the fields again.
    EXPECT_EQ(a->Fields(Variant("LastName")), Variant("CHANGED"));
    db_.exec("DROP TRIGGER refuse");
    a->Update();
    EXPECT_EQ(stored("SELECT LastName || Grade FROM Abstracts JOIN Abstracts_3 USING (AbsRefID) WHERE AbsRefID = 1"),
              Variant("CHANGED7"));
}

TEST_F(AbstractTest, RecordsetsAndClosing)
{
    auto a = db_.sets().GetAbstract(1);
    // Asking for a single recordset hands it over as it stands, here still closed. Recordsets,
    // called below, returns number 3 open and on the abstract's row.
    EXPECT_EQ(a->Recordset(0)->state(), adStateClosed);
    EXPECT_EQ(a->Recordset(3)->state(), adStateClosed);
    const auto sets = a->Recordsets();
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[3]->state(), adStateOpen);
    EXPECT_EQ(sets[3]->value("Grade"), Variant("2"));
    // Four recordsets are numbered 0 to 3, so 4 is the first number out of range.
    const auto e = errorOf([&] { a->Recordset(4); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, comObjectError(1206));
    EXPECT_EQ(e->source, "VexData.Abstract.Recordset");
    EXPECT_EQ(e->description, " Array out-of-bounds.");
    // The text is no valid criterion, yet the call must not raise an error.
    a->Filter("anything");
    a->CloseRecordset();
    EXPECT_EQ(a->State(), 0);
    // After closing, Recordsets reports an error instead of opening the tables again.
    const auto closed = errorOf([&] { a->Recordsets(); });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->number, comObjectError(1205));
    EXPECT_EQ(closed->description, "Abstract recordsets have not been opened yet");
}

TEST_F(AbstractTest, FindSearchesForwardFromTheCurrentRow)
{
    auto a = all();
    // The last argument, -1, does not turn the search round: starting on abstract 1 it still
    // reaches SMYTHE on abstract 3.
    a->Find("LastName = 'SMYTHE'", 0, -1);
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Local"));
    // SMITH lies behind the current row, so the search runs off the end, and the texts of the last
    // row stay in place.
    a->Find("LastName = 'SMITH'");
    EXPECT_TRUE(a->Eof());
    EXPECT_EQ(a->Fields(Variant("TextStaging")), Variant("Local"));
}

TEST_F(AbstractTest, MaxMinAndCriticalFields)
{
    auto a = all();
    // Texts are compared, so SMYTHE beats SMITH because Y follows I. The walk ends past the last
    // row, which is why a new object is opened before the next search.
    EXPECT_EQ(a->Max("LastName"), "SMYTHE");
    EXPECT_TRUE(a->Eof());
    a = all();
    EXPECT_EQ(a->Min("LastName"), "O'BRIEN");
    // The Min before this has used up the rows, and with no row left to compare the call fails.
    EXPECT_EQ(errorOf([&] { a->Min("LastName"); })->number, comObjectError(1236));
    a = all();
    EXPECT_EQ(errorOf([&] { a->Max("MiddleName"); })->number, comObjectError(1234));   // a Null on the way

    a = db_.sets().GetAbstract(2);
    EXPECT_FALSE(a->CriticalFieldsMissing());   // no field is critical yet
    db_.exec("INSERT INTO CRITICALFIELDS VALUES (2250, 2)");   // MiddleName, project 2
    // Adding the row is not enough; the layout has to load the critical fields again before the
    // check can see it.
    db_.layout()->LoadCriticalFields();
    EXPECT_FALSE(db_.sets().GetAbstract(2)->CriticalFieldsMissing());   // Null is not missing
    // Unlike Null, an empty text does count as missing.
    db_.exec("UPDATE Abstracts SET MiddleName = '' WHERE AbsRefID = 2");
    EXPECT_TRUE(db_.sets().GetAbstract(2)->CriticalFieldsMissing());
}

TEST_F(AbstractTest, XmlOutAndBackIntoTheLayout)
{
    // The seed has no row for abstract 3 in table 3, and reading Grade there fails, so the row is
    // added before the records are written out whole.
    db_.exec("INSERT INTO Abstracts_3 (AbsRefID, Grade) VALUES (3, '1')");
    auto a = db_.sets().GetAbstract(-1, 100);
    const std::string xml = a->GetXML();
    EXPECT_TRUE(a->Eof());
    // rfind with position 0 can only match at the very start, so a result of 0 means that the text
    // begins this way.
    EXPECT_EQ(xml.rfind("<Recordset>\r\n<Record Row=\"1\">\r\n<Fields>\r\n <Field Name = \"TextStaging\" Index = \"1\" "
                        "Value= \"Stage II\"/> ",
                        0),
              0u)
        << xml;
    EXPECT_NE(xml.find("</Record><Record Row=\"2\">"), std::string::npos);
    EXPECT_NE(xml.find("Value= \"SMYTHE\"/> "), std::string::npos);
    // The closing tag has 12 characters and the line break 2, which makes the 14 cut off here.
    EXPECT_EQ(xml.substr(xml.size() - 14), "\r\n</Recordset>");

    // The values are put into the shared layout, not into a new object. The same pointer therefore
    // shows O'BRIEN after the second import below.
    auto layout = db_.sets().GetAbstractXML(xml);
    EXPECT_EQ(layout, db_.layout());
    EXPECT_EQ(layout->fieldvalue(db_.index("LastName")), "SMITH");   // the first record only
    EXPECT_EQ(layout->fieldvalue(1), "Stage II");

    auto obrien = db_.sets().GetAbstract(2);
    db_.sets().GetAbstractXML(obrien->GetXML());
    EXPECT_EQ(layout->fieldvalue(db_.index("LastName")), "O'BRIEN");
    // With no abstract found, only the frame with an empty middle is written.
    EXPECT_EQ(db_.sets().GetAbstract(99)->GetXML(), "<Recordset>\r\n\r\n</Recordset>");
}

TEST_F(AbstractTest, XmlThatIsMalformedOrDeclaresEntitiesIsRefused)
{
    // In order: end tags left out, an entity declared in a document type, a field without a value,
    // and a document without any record.
    const char* texts[] = {
        "<Recordset><Record><Fields><Field Index=\"3\" Value=\"A\"></Fields>",
        "<!DOCTYPE r [<!ENTITY x \"boom\">]><Recordset><Record><Fields><Field Index=\"3\" Value=\"&x;\"/>"
        "</Fields></Record></Recordset>",
        "<Recordset><Record><Fields><Field Index=\"3\"/></Fields></Record></Recordset>",
        "<Recordset/>",
    };
    for (const char* text : texts) {
        const auto e = errorOf([&] { db_.sets().GetAbstractXML(text); });
        ASSERT_TRUE(e) << text;
        EXPECT_EQ(e->source, "VexObjects.VexDatasets.GetAbstractXML");
    }
    // The root may have another name, and the escapes built into XML are still decoded:
    // "a&amp;&lt;&quot;" becomes a, &, < and a double quote.
    db_.sets().GetAbstractXML("<R><Record><Fields><Field Index=\"3\" Value=\"a&amp;&lt;&quot;\"/></Fields></Record></R>");
    EXPECT_EQ(db_.layout()->fieldvalue(3), "a&<\"");
}

} // namespace
