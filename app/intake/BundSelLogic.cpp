/*
 * Decides what the bundle selection window lists, which file is chosen and which source goes with
 * it. The source option sets listFolder_ and listsRaw_, fillFileList lists that folder through the
 * view, and the first file found is then handled as if clicked, which suggests its source. A raw
 * folder stays open in listed_, so that a chosen file is reached through the same folder that was
 * listed. Typing in the source box only sets a flag; the text is dealt with when the box loses the
 * focus.
 */
#include "BundSelLogic.h"

#include "ComError.h"
#include "MessageBox.h"
#include "RawFolder.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kNoSource = "<<<Reporting Hospital>>>";

void folderError(const std::string& description, int32_t number)
{
    showMessageBox("Error showing raw bundle folder: " + description + "(" + std::to_string(number) + ")",
                   std::string(" Quarnel"), MsgButtons::OK, MsgIcon::Stop);
}

} // namespace

BundSelLogic::BundSelLogic(shell::SessionStores& stores, shell::SessionFolders& folders,
                           shell::EditSettings& editSettings, shell::SessionObjects& objects, BundSelView& view)
    : folders_(folders), objects_(objects), view_(view), selection_(stores, editSettings, objects)
{
}

// The user's own folder wins when it is set; with no user, or an empty folder name, the session's
// folder is used.
std::string BundSelLogic::rawFolder() const
{
    if (objects_.gCurrentUser && !objects_.gCurrentUser->RawAbsDir().empty())
        return objects_.gCurrentUser->RawAbsDir();
    return folders_.gRawAbstractsDir;
}

std::vector<std::string> BundSelLogic::filesOf(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, because building the message strings below may change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw ComError(76, "Quarnel", "Path not found: " + folder);
        throw ComError(75, "Quarnel", "Path/File access error: " + folder + ": " + std::strerror(error));
    }
    try {
        return shell::plainFilesOf(OpenFolder(fd, folder));
    } catch (const std::system_error& e) {
        throw ComError(75, "Quarnel", "Path/File access error: " + folder + ": " + e.code().message());
    }
}

int32_t BundSelLogic::fillFileList()
{
    // The folder held from the last listing is let go first, so a medium's folder, or a refused
    // one, never leaves File1_Click reading through the old one.
    listed_.reset();
    std::vector<std::string> files;
    try {
        if (listsRaw_) {
            listed_.emplace(shell::openRawFolder(folders_.gAppPath, listFolder_));
            files = shell::plainFilesOf(*listed_);
        } else {
            files = filesOf(listFolder_);
        }
    } catch (const shell::RawFolderRefused& e) {
        // Each failure empties the list and returns 0, so that callers select no file. A missing
        // folder is reported as 76, as filesOf does; another refusal is shown in its own words.
        view_.setFiles({});
        if (e.missing())
            folderError(e.what(), 76);
        else
            showMessageBox(e.what(), std::string(" Quarnel"), MsgButtons::OK, MsgIcon::Stop);
        return 0;
    } catch (const ComError& e) {
        view_.setFiles({});
        folderError(e.description(), e.number());
        return 0;
    } catch (const std::system_error& e) {
        view_.setFiles({});
        folderError(e.what(), 75);
        return 0;
    }
    view_.setFiles(files);
    return static_cast<int32_t>(files.size());
}

void BundSelLogic::Form_Load()
{
    // The option is set before anything is listed, because ShowSourceFolder asks the view which
    // one is chosen.
    view_.chooseSourceOption(false);
    sources_ = selection_.PopulateHospitalSourceCombo();
    view_.setSources(sources_);
    if (sources_.empty())
        view_.setSourceText("(Reporting Hospital)");
    ShowSourceFolder();
}

void BundSelLogic::ShowSourceFolder()
{
    const bool raw = view_.rawFolderChosen();
    listFolder_ = raw ? rawFolder() : view_.driveFolder();
    listsRaw_ = raw;
    const int32_t files = fillFileList();
    // The drive's folder is named only once it shows a file.
    if (raw || files > 0)
        view_.setFolderText(listFolder_);
    if (files > 0) {
        view_.selectFile(0);
        File1_Click();
    }
}

void BundSelLogic::optDefault_Click()
{
    view_.chooseSourceOption(false);
    ShowSourceFolder();
}

void BundSelLogic::optDriveA_Click()
{
    view_.chooseSourceOption(true);
    // The removable medium stands where the desktop mounts it.
    if (view_.driveFolder().empty())
        view_.setDriveFolder("/media");
    std::error_code ec;
    // With the error code given, a path that cannot be looked at counts as no folder instead of
    // throwing.
    if (!fs::is_directory(view_.driveFolder(), ec)) {
        showMessageBox("Please make sure that diskette is inserted in the A: drive properly.",
                       std::string("Bundle Selection"), MsgButtons::OK, MsgIcon::Stop);
        optDefault_Click();
        return;
    }
    ShowSourceFolder();
}

void BundSelLogic::File1_Click()
{
    // The blanks wipe the source of the file chosen before; with no file selected they are what
    // stays.
    view_.setSourceText(std::string(15, ' '));
    const std::string name = view_.selectedFile();
    if (name.empty())
        return;
    view_.showChosenName(name);
    const std::string source =
        selection_.suggestedSource(listed_ ? listed_->through(name) : fs::path(listFolder_) / name);
    view_.setSourceText(source.empty() ? kNoSource : source);
}

// Lists the same folder again without asking for the source option. When no file is shown, the
// source text is left as it was.
void BundSelLogic::cmdRefresh_Click()
{
    if (fillFileList() > 0) {
        view_.selectFile(0);
        File1_Click();
    }
}

// Lists the folder but chooses no file, unlike ShowSourceFolder.
void BundSelLogic::setListFolder(const std::string& folder)
{
    listFolder_ = folder;
    listsRaw_ = true;
    fillFileList();
}

// A returned text replaces what the box shows; nullopt leaves the typing alone.
std::optional<std::string> BundSelLogic::cmbSource_Change(const std::string& text)
{
    sourceTyped_ = true;
    if (text.empty())
        return std::string(kNoSource);
    return std::nullopt;
}

void BundSelLogic::cmbSource_LostFocus()
{
    if (!sourceTyped_)
        return;
    // Cleared before the text is handled, so leaving the box again without typing does nothing.
    sourceTyped_ = false;
    const std::string typed = vb::Trim(view_.sourceText());
    // On true, lastAddedSource_ is the row at which the new source goes into the view's list.
    if (selection_.UpdatePopulateHospitalSourceCombo(typed, sources_, lastAddedSource_)) {
        view_.insertSource(lastAddedSource_, typed);
        view_.setSourceText(typed);
    }
}

} // namespace quarnel::intake
