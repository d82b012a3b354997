/*
 * Builds a control database in a temporary directory, reads the record layout from it, creates a
 * registry database from that layout and then opens the result to compare its tables and columns
 * with what the layout says. The control connection goes into its slot before the layout is asked
 * for, because VexDataSets is handed no connection of its own.
 */
#include "ConnectionRegistry.h"
#include "ControlDatabase.h"
#include "FieldDescription.h"
#include "RegistrySchema.h"
#include "TempDir.h"
#include "VexDataSets.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace quarnel;

namespace {

// The demo layout's families, made from the version 10 field description.
TEST(RegistrySchemaTest, FamiliesFollowTheDemoLayoutsTableMasks)
{
    test::TempDir dir;
    setup::createControlDatabase(dir / "control.db", setup::FieldDescription::version10());
    connectionRegistry() = ConnectionRegistry{};
    auto control = Connection::create();
    control->open(quarnel::connectionStringFor((dir / "control.db").string()), "", "");
    connectionRegistry().setSlot(ConnectionRegistry::Control, control);
    VexDataSets sets;
    auto layout = sets.GetNAACCRLayout();
    registry::createRegistryDatabase(dir / "registry.db", *layout);

    auto registry = Connection::create();
    registry->open(quarnel::connectionStringFor((dir / "registry.db").string()), "", "");
    for (int16_t i = 1; i <= layout->FieldsCount(); ++i) {
        if (layout->FieldType(i) == "X")
            continue;
        const struct {
            const char* table;
            int16_t number;
        } families[] = {{"Abstracts", layout->FieldAbsTable(i)},
                         {"Patients", layout->FieldPatTable(i)},
                         {"MedicalSum", layout->FieldMedTable(i)}};
        for (const auto& f : families) {
            if (f.number == 0)
                continue;
            // The first table of a family has the bare name and later ones carry their number: 1
            // gives "Abstracts", 2 gives "Abstracts_2". A 0 was skipped above, as the field then
            // has no table in that family.
            const std::string table = f.number == 1 ? f.table : std::string(f.table) + "_" + std::to_string(f.number);
            EXPECT_TRUE(registry->columnName(table, layout->FieldName(i))) << table << " " << layout->FieldName(i);
        }
    }
    for (const char* table : {"BaseIDs", "CRITICALFIELDS", "Display", "displayfields", "LOCKMANAGER", "USERS"})
        EXPECT_TRUE(registry->tableName(table)) << table;
    EXPECT_TRUE(registry->columnName("Abstracts", "Remarks"));
    EXPECT_TRUE(registry->columnName("Patients", "CaseLockedBy"));
    // The file exists by now, so a second creation has to throw.
    EXPECT_THROW(registry::createRegistryDatabase(dir / "registry.db", *layout), std::runtime_error);
    connectionRegistry() = ConnectionRegistry{};
}

} // namespace
