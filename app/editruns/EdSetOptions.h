#pragma once

#include "EditConfigStore.h"
#include "EditRunSession.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::editruns {

class EditRuns;

// The controls of the edits system configuration window (frmEdSetOptions)
// as its decisions see them. The window copies its widgets in before each
// decision and shows the result after it.
struct OptionsForm {
    std::string caption;
    std::vector<std::string> displayTypes;   // cmbDisplay, "ALL FIELDS" first
    int32_t display = -1;
    std::vector<std::string> editSets;       // cmbEditSets
    int32_t editSet = -1;
    bool skipEmpty = false, skipFail = false, suppressWarn = false;
    bool runOnSave = false, runOnOpen = false, runOnMove = false, runMulti = false, runSingle = false;
    bool runMultiEnabled = true;
    // LowerBDt, UpperDXDt, UpperFUDt.
    std::array<std::string, 3> dates;
    std::array<bool, 3> dateEnabled{true, true, true};
    bool chkErrors = false;
    bool crYes = false;
    int16_t textMode = 1;   // 1 unrestricted, 2 no modification, 3 append only
    std::string rawAbstracts, reports;
    bool setDefaultChecked = false;
    bool store = false;
};

// The modal windows the configuration window opens; the program shows the
// real dialogs, tests play them.
class ConfigWindows {
public:
    virtual ~ConfigWindows() = default;
    virtual void showIndividualEdits() = 0;   // frmEdSetCnfg on gEditSet
    virtual void showSaveConfig() = 0;        // frmSaveConfig
    virtual void showDelConfig() = 0;         // frmDelConfig
    virtual void showFolderSelect(const std::string& tag) = 0;
    virtual void showEditActivity() = 0;      // frmEdSetRslt
};

// The date boxes, in the order of OptionsForm::dates.
enum class BoundDate : int32_t { Lower = 0, UpperDX = 1, UpperFU = 2 };

// The decisions of frmEdSetOptions: opening, FillForm, UpdateAll,
// MkEditExcept, SaveConfig, the changed mark, the edit-set switch, the date
// checks, the menu commands and closing.
class EdSetOptionsLogic {
public:
    static constexpr const char* kTitle = "System Configuration";

    EdSetOptionsLogic(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                      shell::EditSettings& settings, shell::SessionObjects& objects, EditRuns& runs,
                      ConfigWindows& windows);

    OptionsForm& form() { return f_; }
    edits::EditSet& editSet() { return *run_.gEditSet; }

    // Sets up the edits objects afresh and shows the default configuration.
    void Open();
    void FillForm();
    void UpdateAll();
    int16_t MkEditExcept();
    bool SaveConfig(const std::string& name);

    // --- the user's changes ---
    // A run or option box clicked by the user (not a change made by the program).
    void optionClicked();
    // cbRunSingle changed, by the user or the program: cbRunMulti follows.
    void runSingleChanged();
    void dateTyped();
    // Leaving a date box: checks it, shows the message and enables or
    // disables the other two. True when the text is valid.
    bool leaveDate(BoundDate box);
    void chooseDisplay(int32_t index);
    void chooseEditSet(int32_t index);
    void setTextMode(int16_t mode);
    void setCR(bool yes);
    void selectFolder(const std::string& tag);
    void individualEdits();
    void reviewEditActivity();

    // --- menu ---
    void mnuNew();
    void mnuOpen();
    void mnuSave();
    void mnuSaveAs();
    void mnuSetDefault();
    void mnuRemove();
    void mnuHelp();
    // "Close" and "E&xit": true when the window may close.
    bool Close();
    // The window is going away.
    void Unload();

    // The check of a date box when it is left. It answers with what is wrong,
    // not with whether the date is valid: the message ("All eight digits
    // ...", "Month ...", "Day ...") for a date that may not stay, nothing for
    // one that may. The procedure keeps the window's own name for it.
    static std::optional<std::string> ValidateBoundDate(const std::string& text);
    static const char* dateTitle(BoundDate box);

private:
    void markChanged();
    void showCaption();
    // Checks the three date boxes; the first invalid one gets its message.
    bool datesValid();

    shell::SessionStores& stores_;
    shell::SessionFolders& folders_;
    shell::InProcessState& inProcess_;
    shell::EditSettings& settings_;
    shell::SessionObjects& objects_;
    EditRuns& runs_;
    EditRunSession& run_;
    ConfigWindows& windows_;
    OptionsForm f_;
};

} // namespace quarnel::editruns
