#pragma once

#include "BundleSelection.h"
#include "OpenFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::shell {
struct EditSettings;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::intake {

// The controls of the bundle selection window as its decisions reach them.
class BundSelView {
public:
    virtual ~BundSelView() = default;
    virtual bool rawFolderChosen() const = 0;                      // optDefault (else optDriveA)
    // Selects one of the two source options; DirA is active with the drive.
    virtual void chooseSourceOption(bool driveA) = 0;
    virtual std::string driveFolder() const = 0;                   // DirA
    virtual void setDriveFolder(const std::string& folder) = 0;
    virtual void setFiles(const std::vector<std::string>& names) = 0;   // File1
    virtual void selectFile(int32_t row) = 0;
    virtual std::string selectedFile() const = 0;                  // "" when none
    virtual void setFolderText(const std::string& text) = 0;       // Label3
    virtual void showChosenName(const std::string& name) = 0;      // lblSelFileName, painted at once
    virtual std::string sourceText() const = 0;                    // cmbSource
    // The window's own settings of the source box: they are not typing.
    virtual void setSourceText(const std::string& text) = 0;
    virtual void setSources(const std::vector<std::string>& sources) = 0;
    virtual void insertSource(int32_t at, const std::string& source) = 0;
};

// The decisions of the bundle selection window frmBundSel besides its OK
// command: which folder is listed and which file chosen, the source a chosen
// file suggests, and a typed source recorded once it is left.
class BundSelLogic {
public:
    BundSelLogic(shell::SessionStores& stores, shell::SessionFolders& folders, shell::EditSettings& editSettings,
                 shell::SessionObjects& objects, BundSelView& view);

    void Form_Load();
    // Lists the folder of the chosen source option and chooses its first
    // file. A folder that is missing or cannot be read is said in
    // "Error showing raw bundle folder: ..." and leaves the list empty.
    void ShowSourceFolder();
    void optDefault_Click();
    // The removable medium's folder; when it is no folder, the diskette
    // message and the raw folder again.
    void optDriveA_Click();
    void File1_Click();
    void cmdRefresh_Click();
    // The user typed into the source box (the changed flag is set). Returns
    // the text the box shows instead: "<<<Reporting Hospital>>>" once empty.
    std::optional<std::string> cmbSource_Change(const std::string& text);
    void cmbSource_LostFocus();

    const std::string& listFolder() const { return listFolder_; }
    // Lists `folder`, the raw folder (the take-in lists the folder it
    // copied or unpacked into).
    void setListFolder(const std::string& folder);
    // The logged-in user's raw-bundle folder.
    std::string rawFolder() const;

    // The file names of `folder` (a medium's), by name without regard to
    // case (hidden files left out). Throws ComError 76 (path not found) or
    // 75 (access).
    static std::vector<std::string> filesOf(const std::string& folder);

private:
    // Lists listFolder_ and returns how many files it shows; a folder that
    // cannot be read is said in its message and shows none. The raw folder
    // is opened and checked (RawFolder.h) and held while it is listed: a
    // file chosen is read from the folder listed.
    int32_t fillFileList();

    shell::SessionFolders& folders_;
    shell::SessionObjects& objects_;
    BundSelView& view_;
    BundleSelection selection_;
    std::string listFolder_;
    bool listsRaw_ = true;
    std::optional<OpenFolder> listed_;
    std::vector<std::string> sources_;
    int32_t lastAddedSource_ = -1;
    bool sourceTyped_ = false;
};

} // namespace quarnel::intake
