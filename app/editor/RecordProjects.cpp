/*
 * Translates between the project flags in a record's text and two list boxes. The list of all
 * projects is filled first, and the record's flags are then matched against it to list the
 * abstract's own projects. Moving and removing change only that second list; the flags in
 * gCurrentRecord and the in-process store follow when Command1_Click runs. Until then the changes
 * exist in the list alone and are lost once it is cleared for another record.
 */
#include "RecordProjects.h"

#include "Connection.h"
#include "ErrorReporter.h"
#include "InProcessState.h"
#include "ReportedCall.h"
#include "InProcessTables.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "ReferenceNumber.h"
#include "SessionStores.h"

namespace quarnel::editor {

namespace {

constexpr const char* kFrmMain = "frmMain";

bool recordable(int32_t projectId)
{
    return projectId >= 1 && projectId <= kProjectFlagCount;
}

std::string currentFlags(const std::string& record)
{
    // Columns count from 1, so column 5925 is offset 5924. A record of 5930 characters gives 6
    // flags, and one that ends before the column gives none.
    const size_t from = static_cast<size_t>(kProjectFlagsColumn - 1);
    return from < record.size() ? record.substr(from, static_cast<size_t>(kProjectFlagCount)) : std::string();
}

} // namespace

RecordProjects::RecordProjects(shell::SessionStores& stores, shell::InProcessState& inProcess,
                               ItemList& lstTotProject, ItemList& lstExistProject)
    : stores_(stores), inProcess_(inProcess), total_(lstTotProject), exist_(lstExistProject)
{
}

void RecordProjects::FillProjectList()
{
    auto rs = Recordset::create();
    rs->open("SELECT * FROM PROJECTS ORDER BY ProjectId", stores_.gEditDB, adOpenForwardOnly, adLockReadOnly,
             adCmdText);
    // Tested before Clear, so that an empty result leaves the earlier entries in place.
    if (rs->eof())
        return;
    total_.Clear();
    for (; !rs->eof(); rs->moveNext())
        total_.AddItem(rs->value("ProjectName").concatText(), rs->value("projectID").toInt32());
}

void RecordProjects::PopulateExistProjectList()
{
    shell::ReportedCall("System", "PopulateExistProjectList", "Error in PopulateExistProjectList", [&] {
        const std::string flags = currentFlags(inProcess_.gCurrentRecord);
        for (size_t i = 0; i < flags.size(); ++i) {
            if (flags[i] != '1')
                continue;
            // The first flag belongs to project 1, so a "1" at offset 4 means project 5.
            const int32_t id = static_cast<int32_t>(i) + 1;
            // A flagged project that is missing from the full list is not shown. Its flag still
            // survives Apply, which changes only the positions of listed projects.
            if (const int32_t at = total_.findData(id); at >= 0)
                exist_.AddItem(total_.List(at), id);
        }
    });
}

void RecordProjects::cmdMove_Click()
{
    const int32_t selected = total_.ListIndex();
    if (selected < 0) {
        showMessageBox("Select the item from the list of projects", "Projects", MsgButtons::OK, MsgIcon::Information);
        return;
    }
    const std::string text = total_.List(selected);
    // Duplicates are found by name, not by id, so a second project with the same name is refused
    // too.
    if (exist_.findText(text) >= 0) {
        showMessageBox("Selected Project is already in Existing Project List", "Projects", MsgButtons::OK,
                       MsgIcon::Exclamation);
        return;
    }
    const int32_t id = total_.ItemData(selected);
    // Ids outside the range have no flag to hold them: project 21 would need a place beyond the 20
    // characters.
    if (!recordable(id)) {
        showMessageBox("Project " + std::to_string(id) + " cannot be recorded in an abstract: project ids run from 1 to " +
                           std::to_string(kProjectFlagCount) + ".",
                       "Projects", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    exist_.AddItem(text, id);
}

void RecordProjects::cmdRemove_Click()
{
    if (const int32_t selected = exist_.ListIndex(); selected >= 0) {
        exist_.RemoveItem(selected);
        return;
    }
    showMessageBox("Please make sure that there is more than one project in existing project list box and one of "
                   "them is selcted.",
                   "Projects", MsgButtons::OK, MsgIcon::Information);
}

std::string RecordProjects::appliedFlags(const std::string& current, const ItemList& allProjects,
                                         const ItemList& existing)
{
    std::string flags = current;
    // Flags missing from a short record count as "0", which makes every index from 0 to 19 valid
    // below.
    flags.resize(static_cast<size_t>(kProjectFlagCount), '0');
    // Clearing comes before setting, or it would wipe the flags just set. Take flags starting
    // "111", projects 1 and 2 in the full list and only 2 in the abstract's: this loop gives "001"
    // and the next "011". Project 3 is not listed and keeps its "1".
    for (int32_t i = 0; i < allProjects.ListCount(); ++i)
        if (const int32_t id = allProjects.ItemData(i); recordable(id))
            flags[static_cast<size_t>(id - 1)] = '0';
    for (int32_t i = 0; i < existing.ListCount(); ++i)
        if (const int32_t id = existing.ItemData(i); recordable(id))
            flags[static_cast<size_t>(id - 1)] = '1';
    return flags;
}

void RecordProjects::Command1_Click()
{
    shell::ReportedCall(kFrmMain, "Command1Click", "Error in Recording Erring Abstracts", [&] {
        // A reference, so the flags are replaced in the shared current record itself, before the
        // store is written.
        std::string& record = inProcess_.gCurrentRecord;
        const int32_t absRefId = inprocess::referenceNumberOf(record);
        const std::string flags = appliedFlags(currentFlags(record), total_, exist_);
        const size_t from = static_cast<size_t>(kProjectFlagsColumn - 1);
        // The record never grows: only the flags that fit are replaced, 6 of them in a record of
        // 5930 characters. A record that ends before the flags keeps its text.
        if (from < record.size())
            record.replace(from, std::min(flags.size(), record.size() - from), flags, 0,
                           std::min(flags.size(), record.size() - from));
        inprocess::InProcessTables(*stores_.gInProcessDB).writeAbstract(absRefId, record);
    });
}

} // namespace quarnel::editor
