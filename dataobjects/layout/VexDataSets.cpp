/*
 * Fills the shared record layout from the control database in three dependent steps. The
 * NAACCRParameters row supplies the version, the control table name and the metafile; that version
 * selects the row of lengths and columns; the control table then supplies the fields. The layout
 * is filled in place, so holders of an earlier reference see the new values, and those set before
 * a failure remain.
 */
#include "VexDataSets.h"

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "Recordset.h"
#include "VbHelpers.h"

#include <filesystem>

namespace quarnel {

namespace {

// The metafile name comes from the database: it must name a file in the
// edits folder, never a path elsewhere.
bool plainFileName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the set of refused characters; without it the string
    // would end before it. "." and ".." contain no separator and need their own tests.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

// A folder given by setEditsFolder wins. Otherwise two parent steps lead from the database to its
// installation: /opt/app/Mdbs/control.db gives /opt/app/Edits. With no data source the result is a
// relative path.
std::string VexDataSets::metaFileFolder() const
{
    if (!editsFolder_.empty())
        return editsFolder_;
    std::filesystem::path control = connectionRegistry().slot(ConnectionRegistry::Control)->dataSource();
    if (control.empty())
        return "Edits";
    return (control.parent_path().parent_path() / "Edits").string();
}

std::shared_ptr<NAACCRLayout> VexDataSets::GetNAACCRLayout(int16_t iVersion, const std::string& strOrderBy)
{
    // A layout handed in through SetNAACCRLayout is loaded over as well; a new one is made only
    // when there is none.
    if (!layout_)
        layout_ = std::make_shared<NAACCRLayout>();
    NAACCRLayout& layout = *layout_;
    auto conn = connectionRegistry().slot(ConnectionRegistry::Control);

    auto rs = Recordset::create();
    if (iVersion == -1)
        rs->open("SELECT * FROM NAACCRParameters ORDER BY NAACCRVersion DESC", conn, adOpenForwardOnly,
                 adLockReadOnly, adCmdText);
    else
        rs->open("SELECT * FROM NAACCRParameters WHERE NAACCRVersion = ?", conn, adOpenForwardOnly, adLockReadOnly,
                 adCmdText, {Variant(iVersion)});
    if (rs->eof())
        throw ComError(comObjectError(0x450), "NAACCRLayout", "NAACCR Parameters not found in the control database.");

    layout.setVersion(vb::CStr(rs->value("NAACCRVersion")));
    layout.setControlTable(vb::CStr(rs->value("ControlTableName")));
    layout.setNAACCRExchgValue(vb::CStr(rs->value("NAACCRDATAEXCHG")));
    layout.setNAACCRGlobalValue(vb::CStr(rs->value("NAACCRGLOBALVALUES")));
    const std::string metaFile = vb::CStr(rs->value("NAACCRMetaFile"));
    // This check must precede the join below, because an absolute right-hand path would replace
    // the folder instead of extending it.
    if (!plainFileName(metaFile))
        throw ComError(vb::ErrInvalidCall, "NAACCRLayout",
                       "The edits metafile name '" + metaFile +
                           "' in NAACCRParameters is not a plain file name; it must name a file in the edits folder.");
    layout.setMetaFileName((std::filesystem::path(metaFileFolder()) / metaFile).string());
    rs->close();

    // The lookup uses the version just read, not iVersion, which may still be -1.
    rs->open("SELECT * FROM [NAACCR Versions] WHERE VersionID = ?", conn, adOpenForwardOnly, adLockReadOnly,
             adCmdText, {Variant(layout.Version())});
    if (rs->eof())
        throw ComError(1115, "NAACCRLayout", "NAACCR Version " + layout.Version() + " not found in the control database.");
    layout.setLengthOfAbstract(vb::CInt(rs->value("LenAbstract")));
    layout.setLengthOfIncidence(vb::CInt(rs->value("LenIncidence")));
    layout.setLengthOfConfidential(vb::CInt(rs->value("LenConfidential")));
    layout.setColVersionID(vb::CInt(rs->value("ColVersionID")));
    layout.setColRecType(vb::CInt(rs->value("ColRecType")));
    layout.setColProjects(vb::CInt(rs->value("ColProjects")));
    rs->close();

    // This comes last because it reads the table named by ControlTable(), set above.
    layout.LoadNCCRFields(strOrderBy);
    return layout_;
}

} // namespace quarnel
