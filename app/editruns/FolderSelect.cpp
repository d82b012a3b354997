#include "FolderSelect.h"

#include "MessageBox.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "clsUser.h"

#include <filesystem>
#include <system_error>

namespace quarnel::editruns {

std::string FolderSelectLogic::caption() const
{
    return tag_ == kRawAbstractsTag ? "Default Raw Abstracts Folder" : "Default Reports Folder";
}

std::string FolderSelectLogic::label() const
{
    return tag_ == kRawAbstractsTag ? "Please select the default folder for Raw Abstracts"
                                    : "Please select the default folder for Reports";
}

std::string FolderSelectLogic::setting() const
{
    if (tag_ == kRawAbstractsTag)
        return objects_.gCurrentUser ? objects_.gCurrentUser->RawAbsDir() : std::string();
    return folders_.gReportsDir;
}

bool FolderSelectLogic::Activate(std::string& folder) const
{
    const std::string wanted = setting();
    std::error_code ec;
    if (!wanted.empty() && std::filesystem::is_directory(wanted, ec)) {
        folder = wanted;
        return true;
    }
    // Path not found (76), as the folder list reports it.
    showMessageBox("Error setting the folder: Path not found: " + wanted + "(76)", std::nullopt, MsgButtons::OK,
                   MsgIcon::Stop);
    return false;
}

void FolderSelectLogic::Ok(const std::string& folder)
{
    if (tag_ == kRawAbstractsTag) {
        if (objects_.gCurrentUser)
            objects_.gCurrentUser->setRawAbsDir(folder);
    } else if (tag_ == kReportsTag) {
        folders_.gReportsDir = folder;
        folders_.gReportsDirChosen = true;
    }
}

void FolderSelectLogic::Cancel()
{
    if (objects_.gCurrentUser)
        objects_.gCurrentUser->setStatus("Folder status change cancelled");
}

} // namespace quarnel::editruns
