#pragma once

#include <string>

namespace quarnel::shell {
struct SessionFolders;
struct SessionObjects;
}

namespace quarnel::editruns {

// The decisions of the folder picker (frmFolderSelect): which setting the
// window's tag names, where its lists start, and what OK and Cancel do.
// The choice lasts until the program ends; it is never written to the INI.
class FolderSelectLogic {
public:
    static constexpr const char* kRawAbstractsTag = "RawAbstractsFolder";
    static constexpr const char* kReportsTag = "ReportsFolder";

    FolderSelectLogic(shell::SessionFolders& folders, shell::SessionObjects& objects, std::string tag)
        : folders_(folders), objects_(objects), tag_(std::move(tag))
    {
    }

    const std::string& tag() const { return tag_; }
    // The caption and label the caller sets for the tag.
    std::string caption() const;
    std::string label() const;

    // The folder the lists go to when the window is activated. When it does
    // not exist: "Error setting the folder: ..." and false; the lists stay.
    bool Activate(std::string& folder) const;
    // "&Ok": the folder the list shows becomes the tag's setting; false
    // when it is refused (chooseRawFolder), the setting kept.
    bool Ok(const std::string& folder);
    // "&Cancel": the main window's status text says so.
    void Cancel();

private:
    std::string setting() const;

    shell::SessionFolders& folders_;
    shell::SessionObjects& objects_;
    std::string tag_;
};

// Makes `folder` the user's raw bundle folder for the rest of the run, when
// it passes the raw folder's check (openRawFolder: a folder of the
// installation's group, reached without a link); otherwise a box names it
// and says why, and the raw folder set stays as it is (nothing else
// changes). True when it was made so.
bool chooseRawFolder(shell::SessionFolders& folders, shell::SessionObjects& objects, const std::string& folder);

} // namespace quarnel::editruns
