// Labels of stored codes, over the demo code tables and a few rows added
// for the cases the demo does not hold.
#include "CodeLabels.h"
#include "ComError.h"
#include "LookupFixture.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

const char* const kExtraRows = R"sql(
INSERT INTO VexSites (value, label, HelpID, preferred) VALUES ('C999', NULL, 999, -1), ('C888', 'Synonym only', 888, 0);
INSERT INTO VexSites (value, label, HelpID, preferred) VALUES ('C''01', 'Apostrophe row', 1, -1);
INSERT INTO Histology2 (value, strHistologyBehaviour, label, HelpID, preferred) VALUES ('9990', '3', 'Synonym', 1, 0);
INSERT INTO Place_Deathtab (value, label, preferred) VALUES ('555', 'Only a death place', -1);
)sql";

class CodeLabelsTest : public ::testing::Test {
protected:
    test::LookupFixture fx{kExtraRows};
    Connection& db() { return fx.codeValues(); }
};

TEST_F(CodeLabelsTest, PrimarySite)
{
    EXPECT_EQ(PrimarySiteLabel(db(), "C180"), " (Colon, first segment)");   // the preferred row, not the synonym
    EXPECT_EQ(PrimarySiteLabel(db(), "C999"), " ()");                       // Null label
    EXPECT_EQ(PrimarySiteLabel(db(), "C888"), "");                          // synonyms only
    EXPECT_EQ(PrimarySiteLabel(db(), "C18"), "");
    EXPECT_EQ(PrimarySiteLabel(db(), " C180"), "");                         // compared unchanged, not trimmed
    EXPECT_EQ(PrimarySiteLabel(db(), "C'01"), " (Apostrophe row)");        // bound, found as typed
    EXPECT_EQ(PrimarySiteLabel(db(), "C'18"), "");
}

TEST_F(CodeLabelsTest, BlankSiteAndBlankStateRunNoQuery)
{
    db().close();   // any query would now fail
    EXPECT_EQ(PrimarySiteLabel(db(), "    "), "");
    EXPECT_EQ(CountyLabel(db(), "001", "  "), " (State not specified)");
    EXPECT_THROW(CountyLabel(db(), "001", "CA"), ComError);   // failures go to the caller
}

TEST_F(CodeLabelsTest, Histology)
{
    EXPECT_EQ(HistologyICDO2Label(db(), "8140", "3"), "(Adenocarcinoma, not specified)");
    EXPECT_EQ(HistologyICDO3Label(db(), "8550", "3"), "(Acinar cell carcinoma)");
    const std::string notFound = "(ICD-O-2 Matrix Term--no exact lable available)";
    EXPECT_EQ(HistologyICDO2Label(db(), "9990", "3"), notFound);   // synonym only
    EXPECT_EQ(HistologyICDO2Label(db(), "8550", "3"), notFound);   // only in ICD-O-3
    EXPECT_EQ(HistologyICDO3Label(db(), "8500", "2"), notFound);   // code known, behaviour not
    EXPECT_EQ(HistologyICDO3Label(db(), "9999", "3"), notFound);   // the ICD-O-3 text names ICD-O-2 too
}

TEST_F(CodeLabelsTest, CountyAndPlace)
{
    EXPECT_EQ(CountyLabel(db(), "023", "CA"), " (Birch County)");
    EXPECT_EQ(CountyLabel(db(), "002", "CA"), " (County code not found)");   // exists only under OR
    EXPECT_EQ(BirthPlaceLabel(db(), "002"), "(Born in another state)");
    EXPECT_EQ(BirthPlaceLabel(db(), "555"), "(Code not found)");   // only a death place
    EXPECT_EQ(BirthPlaceLabel(db(), "0'1"), "(Code not found)");
}

} // namespace
} // namespace quarnel::editor
