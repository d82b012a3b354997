/*
 * Stores one metafile name after another in a fresh control database and checks that
 * readEditsParameters returns it with both layout names or throws InstallError.
 */
#include "EditsInstallation.h"

#include "Connection.h"
#include "ControlDatabase.h"
#include "FieldDescription.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using quarnel::setup::InstallError;

// The metafile's name comes from the control database and is joined to the
// installation's Edits folder: only a plain file name may pass.
TEST(EditsParameters, MetafileNameMustBeAPlainFileName)
{
    quarnel::test::TempDir dir;
    const auto control = dir / "control.db";
    quarnel::setup::createControlDatabase(control, quarnel::setup::FieldDescription::version10());
    auto db = quarnel::Connection::create();
    db->open(quarnel::connectionStringFor(control), "", "");

    struct Case {
        const char* name;
        bool accepted;
    };
    // The refused names cover a step up, a step down, the parent folder and no name. ".." holds no
    // separator, so a search for slashes would not catch it.
    for (const Case& c : {Case{"QUARNEL10.EMF", true}, Case{"../QUARNEL10.EMF", false}, Case{"Edits/Q.EMF", false},
                          Case{"..", false}, Case{"", false}}) {
        SCOPED_TRACE(c.name);
        // There is no WHERE clause, so each case replaces the name the last one stored.
        db->execute("UPDATE NAACCRParameters SET NAACCRMetaFile = ?", {quarnel::Variant(c.name)});
        if (c.accepted) {
            const auto p = quarnel::setup::readEditsParameters(control);
            EXPECT_EQ(p.metafileName, c.name);
            EXPECT_EQ(p.exchangeLayout, "NAACCR 10 Exchange");
            EXPECT_EQ(p.globalLayout, "NAACCR 10 Global Values");
        } else {
            EXPECT_THROW(quarnel::setup::readEditsParameters(control), InstallError);
        }
    }
}
