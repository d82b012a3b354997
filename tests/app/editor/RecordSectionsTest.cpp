/*
 * Checks the jump from a named section to the part of the grid that holds it. A section is a range
 * of item numbers in SectionRanges; choosing one in the box finds the first grid row within that
 * range and selects its field through RecordDisplay, as a click would. The display type must be
 * chosen first, because it decides which rows exist and so whether a section can be found.
 */
#include "AppSession.h"
#include "DisplayTypes.h"
#include "EditorTestSupport.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "RecordSections.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"

#include <gtest/gtest.h>

namespace quarnel::editor {
namespace {

class RecordSectionsTest : public ::testing::Test {
protected:
    RecordSectionsTest()
        : display(f.session().stores(), f.session().inProcess(), f.editor(), f.layout(), grid, view),
          types(f.session().gEditDB, f.layout()),
          sections(f.editor(), grid, display)
    {
        seams.join(display);
        grid.resize(600, 300);
        grid.show();
        sections.FillSectionCombo(combo);
        f.session().gCurrentRecord = test::placeDemoBundle(f.session()).front();
    }

    // The box is filled in table order, so this position also serves as the index into
    // SectionRanges.
    int32_t position(const char* name) { return combo.findText(name); }

    test::EditorFixture f;
    grid::VexFlexGrid grid;
    test::RecordingView view;
    test::QuietSeams seams;
    RecordDisplay display;
    DisplayTypes types;
    RecordSections sections;
    MemoryItemList combo;
};

TEST_F(RecordSectionsTest, TheBoxHoldsTheFifteenSectionsInTableOrder)
{
    ASSERT_EQ(combo.ListCount(), 15);
    // Filling the box selects no section.
    EXPECT_EQ(combo.ListIndex(), -1);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(combo.List(i), SectionRanges[static_cast<size_t>(i)].name);
    EXPECT_EQ(SectionRanges[14].lastItem, 9999);
}

TEST_F(RecordSectionsTest, ASectionBecomesTheFirstVisibleRowAndTheCurrentField)
{
    display.cmbDisplay_Click(kAllFieldsId, types);
    for (const char* name : {"Cancer Identification", "Patient - Confidential", "Demographic",
                             "Text - Miscellaneous"}) {
        // Made anew for each section, so the count of boxes below belongs to that section alone.
        ScriptedMessageBox boxes;
        const SectionRange& s = SectionRanges[static_cast<size_t>(position(name))];
        // Works out the expected row independently of the code under test: the first data row
        // whose item number lies in the range, both ends included. Row 0 is the header, so 0 can
        // mean that the display type has no such row, in which case one message is expected and
        // the selection checks are skipped.
        int32_t expectedRow = 0;
        for (int32_t r = 1; r < grid.Rows() && expectedRow == 0; ++r) {
            const double item = vb::Val(grid.TextMatrix(r, kColItemNo));
            if (item >= s.firstItem && item <= s.lastItem)
                expectedRow = r;
        }
        sections.cmbSection_Click(position(name));
        if (expectedRow == 0) {
            EXPECT_EQ(boxes.shown().size(), 1u) << name;
            continue;
        }
        EXPECT_TRUE(boxes.shown().empty()) << name;
        EXPECT_EQ(f.editor().gCurrentField, layoutIndexOfRow(grid, expectedRow)) << name;
        // The section's field is selected for the value panel as a click selects it.
        EXPECT_EQ(view.caption.rfind(doubledAmpersands(f.layout().FieldDescription(
                                         static_cast<int16_t>(layoutIndexOfRow(grid, expectedRow)))),
                                     0),
                  0u)
            << name << ": " << view.caption;
        EXPECT_EQ(grid.Row(), expectedRow) << name;
        EXPECT_EQ(grid.Col(), kColValue) << name;
        EXPECT_LE(grid.TopRow(), expectedRow) << name;
        EXPECT_TRUE(grid.RowIsVisible(expectedRow)) << name;
    }
    // The count leaves out the header row.
    EXPECT_EQ(f.editor().gGridRowCount, grid.Rows() - 1);
}

TEST_F(RecordSectionsTest, ASectionTheDisplayTypeLacksIsReportedAndAHiddenGridIgnoresTheChoice)
{
    display.cmbDisplay_Click(1, types);   // PATIENT: no state requestor items
    ScriptedMessageBox boxes;
    sections.cmbSection_Click(position("State/Requestor Items"));
    // A choice of -1, no section at all, gets the same message as a section without rows.
    sections.cmbSection_Click(-1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.text, "Selected section not found in current display type!");
        EXPECT_EQ(box.title.value_or(""), "Section not found");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    }

    boxes.clear();
    // The choice repeated here produced a message a moment ago, so the silence now comes from the
    // hidden grid and not from the section.
    display.showGrid(false);
    sections.cmbSection_Click(position("State/Requestor Items"));
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace
} // namespace quarnel::editor
