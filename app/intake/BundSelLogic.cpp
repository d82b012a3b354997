#include "BundSelLogic.h"

#include "ComError.h"
#include "MessageBox.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "VbHelpers.h"
#include "clsUser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kNoSource = "<<<Reporting Hospital>>>";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

BundSelLogic::BundSelLogic(shell::SessionStores& stores, shell::SessionFolders& folders,
                           shell::EditSettings& editSettings, shell::SessionObjects& objects, BundSelView& view)
    : folders_(folders), objects_(objects), view_(view), selection_(stores, editSettings, objects)
{
}

std::string BundSelLogic::rawFolder() const
{
    if (objects_.gCurrentUser && !objects_.gCurrentUser->RawAbsDir().empty())
        return objects_.gCurrentUser->RawAbsDir();
    return folders_.gRawAbstractsDir;
}

std::vector<std::string> BundSelLogic::filesOf(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw ComError(76, "Quarnel", "Path not found: " + folder);
    std::vector<std::string> names;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The folder's own plain files: a link (another account's, to a
        // file of its choice) or a pipe is none, and is not listed.
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.' && fs::is_regular_file(it->symlink_status(typeError)))
            names.push_back(name);
    }
    if (ec)
        throw ComError(75, "Quarnel", "Path/File access error: " + folder + ": " + ec.message());
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    return names;
}

int32_t BundSelLogic::fillFileList()
{
    try {
        const std::vector<std::string> files = filesOf(listFolder_);
        view_.setFiles(files);
        return static_cast<int32_t>(files.size());
    } catch (const ComError& e) {
        view_.setFiles({});
        showMessageBox("Error showing raw bundle folder: " + e.description() + "(" + std::to_string(e.number()) + ")",
                       std::string(" Quarnel"), MsgButtons::OK, MsgIcon::Stop);
        return 0;
    }
}

void BundSelLogic::Form_Load()
{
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
    view_.setSourceText(std::string(15, ' '));
    const std::string name = view_.selectedFile();
    if (name.empty())
        return;
    view_.showChosenName(name);
    const std::string source = selection_.suggestedSource(fs::path(listFolder_) / name);
    view_.setSourceText(source.empty() ? kNoSource : source);
}

void BundSelLogic::cmdRefresh_Click()
{
    if (fillFileList() > 0) {
        view_.selectFile(0);
        File1_Click();
    }
}

void BundSelLogic::setListFolder(const std::string& folder)
{
    listFolder_ = folder;
    fillFileList();
}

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
    sourceTyped_ = false;
    const std::string typed = vb::Trim(view_.sourceText());
    if (selection_.UpdatePopulateHospitalSourceCombo(typed, sources_, lastAddedSource_)) {
        view_.insertSource(lastAddedSource_, typed);
        view_.setSourceText(typed);
    }
}

} // namespace quarnel::intake
