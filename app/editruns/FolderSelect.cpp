/*
 * Reads, checks and changes one of two folder settings, picked by the tag: the raw abstracts
 * folder held by the current user, or the reports folder held by the session folders. Activate
 * gives the starting folder and Ok stores the choice; a raw folder must first pass
 * chooseRawFolder, while a reports folder is stored as given.
 */
#include "FolderSelect.h"

#include "MessageBox.h"
#include "RawFolder.h"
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
    // The error_code form makes a failed lookup answer false instead of throwing. folder is
    // written only on success, so the caller's value otherwise stays.
    if (!wanted.empty() && std::filesystem::is_directory(wanted, ec)) {
        folder = wanted;
        return true;
    }
    // Path not found (76), as the folder list reports it.
    showMessageBox("Error setting the folder: Path not found: " + wanted + "(76)", std::nullopt, MsgButtons::OK,
                   MsgIcon::Stop);
    return false;
}

bool FolderSelectLogic::Ok(const std::string& folder)
{
    if (tag_ == kRawAbstractsTag)
        return chooseRawFolder(folders_, objects_, folder);
    // Any other tag changes nothing and still returns true.
    if (tag_ == kReportsTag) {
        folders_.gReportsDir = folder;
        folders_.gReportsDirChosen = true;
    }
    return true;
}

bool chooseRawFolder(shell::SessionFolders& folders, shell::SessionObjects& objects, const std::string& folder)
{
    // Without a user there is nowhere to keep the folder, so the choice fails with no box.
    if (!objects.gCurrentUser)
        return false;
    const std::string now = objects.gCurrentUser->RawAbsDir();
    try {
        // Opened and checked as the take-in opens it; a take-in, an abort and
        // the next start then work from it as from the folder set at login.
        shell::openRawFolder(folders.gAppPath, folder);
    } catch (const shell::RawFolderRefused& e) {
        showMessageBox("The folder " + folder + " was not chosen, and the raw bundle folder stays " + now + ".\r\n\r\n" +
                           e.what(),
                       std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    // Reached only when openRawFolder did not throw, so a refused folder never replaces the old
    // one.
    objects.gCurrentUser->setRawAbsDir(folder);
    return true;
}

void FolderSelectLogic::Cancel()
{
    if (objects_.gCurrentUser)
        objects_.gCurrentUser->setStatus("Folder status change cancelled");
}

} // namespace quarnel::editruns
