/*
 * Supplies the sources offered for a bundle and suggests one for a chosen file. The list is read
 * from Source_Ref in the tracking database, and a newly typed source is added both there and to
 * the caller's list. A suggestion takes a different path: the file's first record is read, a
 * hospital code is cut from it by layout version, and the code is looked up in hospcodes for a
 * label.
 */
#include "BundleSelection.h"

#include "EditSettings.h"
#include "ErrorReporter.h"
#include "ReportedCall.h"
#include "MessageBox.h"
#include "Connection.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "ShellText.h"
#include "SqlStatement.h"
#include "VbHelpers.h"
#include "NAACCRLayout.h"
#include "PlainFile.h"

#include <unistd.h>

namespace quarnel::intake {

std::vector<std::string> BundleSelection::PopulateHospitalSourceCombo()
{
    std::vector<std::string> out;
    shell::ReportedCall("DbModule", "PopulateHospitalSourceCombo",
                        "Error in Database reading while populating Hospital Reference Combo.", [&] {
        SqlStatement st(*stores_.gTrackDB, "SELECT SourceId FROM Source_Ref ORDER BY SourceId");
        while (st.step())
            out.push_back(st.column(0).concatText());
    });
    return out;
}

std::string BundleSelection::reportingHospitalCode(const std::string& line) const
{
    const NAACCRLayout& layout = *objects_.gNAACCRLayout;
    const int16_t version = layout.IndexByFieldName("NAACCRRecVer");
    std::string recVer;
    // Field positions count from 1 and string offsets from 0, hence the subtraction. The start is
    // checked against the line because substr throws when it begins past the end; a missing field
    // leaves recVer empty.
    if (version > 0) {
        const auto start = static_cast<size_t>(layout.FieldStart(version) - 1);
        if (start < line.size())
            recVer = line.substr(start, static_cast<size_t>(layout.FieldLength(version)));
    }
    // Version 9 records hold the code at a fixed place, offsets 275 to 284, whatever the key
    // fields say.
    if (recVer == "9")
        return line.size() > 275 ? line.substr(275, 10) : std::string();
    // A record that ends inside the field yields the part that is there; one that ends before it
    // yields an empty code.
    for (const shell::KeyField& k : editSettings_.gKeyFields)
        if (k.name == "REPHOSP" && k.start > 0 && static_cast<size_t>(k.start - 1) < line.size())
            return line.substr(static_cast<size_t>(k.start - 1), static_cast<size_t>(k.length));
    return {};
}

std::string BundleSelection::suggestedSource(const std::filesystem::path& file)
{
    std::string line;
    try {
        // The file the name holds, as the take-in reads it (PlainFile.h);
        // anything else suggests nothing. One record at most: a file
        // without line ends is not read whole.
        const int fd = openPlainFileForReading(file, SecondNames::OnlyWhereTheFolderGroupReads);
        line.resize(8192);
        const ssize_t n = ::pread(fd, line.data(), line.size(), 0);
        ::close(fd);
        // A failed read returns -1 and is treated like an empty file.
        line.resize(n > 0 ? static_cast<size_t>(n) : 0);
        // Stopping at whichever line end character comes first keeps the carriage return of a CR
        // LF pair out of the record.
        const size_t end = line.find_first_of("\r\n");
        if (end != std::string::npos)
            line.resize(end);
    } catch (const PlainFileRefused&) {
    }
    // A source is never padded: a blank code suggests nothing.
    const std::string code = vb::Trim(reportingHospitalCode(line));
    try {
        const Variant label = stores_.gCatvalsDB->scalar("SELECT label FROM hospcodes WHERE value = ?",
                                                    {Variant(StripNulls(code))});
        // Without a label the code itself is suggested.
        return label.isEmpty() || label.isNull() ? code : vb::Trim(label.concatText());
    } catch (const ComError& e) {
        showMessageBox("Error in File1_Click() event. Error = " + e.description() + "(" + std::to_string(e.number()) +
                           ")",
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
        return code;
    }
}

bool BundleSelection::UpdatePopulateHospitalSourceCombo(const std::string& typedText, std::vector<std::string>& list,
                                                        int32_t& lastAddedIndex)
{
    // Sources are kept trimmed, and a blank one is no source.
    const std::string typed = vb::Trim(typedText);
    if (typed.empty())
        return false;
    // Case and outer blanks are ignored, so "mercy " counts as a duplicate of "MERCY".
    const std::string wanted = vb::UCase(typed);
    for (const std::string& entry : list)
        if (vb::UCase(vb::Trim(entry)) == wanted)
            return false;
    shell::ReportedCall("DbModule", "UpdatePopulateHospitalSourceCombo",
                        "Error in Database reading while populating Hospital Reference Combo.", [&] {
        retryWhileLocked(
            [&] { stores_.gTrackDB->execute("INSERT INTO Source_Ref (SourceId) VALUES (?)", {Variant(typed)}); });
    });
    // An index outside 0 to the list's size means append: with three entries, -1 becomes 3. The
    // next addition then also goes in at 3, ahead of the previous one.
    const auto at = lastAddedIndex >= 0 && lastAddedIndex <= static_cast<int32_t>(list.size())
                        ? static_cast<size_t>(lastAddedIndex)
                        : list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), typed);
    lastAddedIndex = static_cast<int32_t>(at);
    return true;
}

} // namespace quarnel::intake
