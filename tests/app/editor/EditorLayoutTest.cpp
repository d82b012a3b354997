/*
 * Compares the field positions the editor session holds with the loaded layout, and looks up a
 * control table name by version. Each test builds its own EditorFixture, whose constructor logs
 * in, loads the layout and fills the session, so the bodies only compare results.
 */
#include "AppSession.h"
#include "ComError.h"
#include "EditorLayout.h"
#include "EditorTestSupport.h"
#include "NAACCRLayout.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

TEST(EditorLayoutTest, PositionsOfKeyFieldsAndItemsComeFromTheLoadedLayout)
{
    test::EditorFixture f;
    const NAACCRLayout& layout = f.layout();
    const EditorSession& e = f.editor();
    EXPECT_EQ(e.gFieldsCount, layout.FieldsCount());
    const struct {
        KeyField key;
        const char* field;
    } keys[] = {{KeyField::LASTNAME, "LastName"},   {KeyField::FIRSTNAME, "FirstName"},
                {KeyField::MIDDLENAME, "MiddleName"}, {KeyField::SOCSEC, "SocSec"},
                {KeyField::REPHOSP, "RepHosp"},     {KeyField::MEDRECNUM, "MedRecNum"}};
    for (const auto& k : keys) {
        const int16_t i = layout.IndexByFieldName(k.field);
        // Stops the test at a field the layout lacks, before its index is used for a start or
        // length.
        ASSERT_GT(i, 0) << k.field;
        EXPECT_EQ(e.keyField(k.key).start, layout.FieldStart(i)) << k.field;
        EXPECT_EQ(e.keyField(k.key).length, layout.FieldLength(i)) << k.field;
        // Starts count from 1; equality alone would also pass if both sides were 0.
        EXPECT_GT(e.keyField(k.key).start, 0) << k.field;
    }
    EXPECT_EQ(e.gRepHospBlank, std::string(static_cast<size_t>(e.keyField(KeyField::REPHOSP).length), ' '));
    EXPECT_EQ(e.gDxStateIndex, layout.IndexByNAACCRItemNo(80));
    EXPECT_EQ(e.gCurrStateIndex, layout.IndexByNAACCRItemNo(1820));
    EXPECT_EQ(e.gBehaviorICDO2Index, layout.IndexByNAACCRItemNo(430));
    EXPECT_EQ(e.gBehaviorICDO3Index, layout.IndexByNAACCRItemNo(523));
}

TEST(EditorLayoutTest, ControlTableNameByVersionAndAnUnknownVersionFails)
{
    test::EditorFixture f;
    // The expected table name comes from the loaded layout, so the test holds for whichever
    // version the installation sets.
    const std::string version = f.session().gNAACCRVersion;
    EXPECT_EQ(GetControlTableName(f.session().gControlDB, version), f.layout().ControlTable());
    EXPECT_THROW(GetControlTableName(f.session().gControlDB, "no such version"), ComError);
}

} // namespace
} // namespace quarnel::editor
