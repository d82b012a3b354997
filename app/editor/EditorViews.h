#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The parts of the editing window frmMain that the program's other modules
// (edit runs, look-ups, staging, intake) drive. Each part of the window
// implements its own: the KETREL tab (ErrorListTab) the error list, the
// "Edit Info" tab (EditInfoTab) the edit's texts, the value panel
// (ValuePanel) the value panel's, the "Disposition" tab (DispositionTab) the
// user list; frmMain the navigation bar, which spans the top bar and the
// KETREL tab. A module holds one of these views and never looks a control
// up by its name, so a control renamed or removed fails to compile instead
// of being skipped at run time. What the window's controls run in those
// modules joins through the seams of EditorSeams.h.
namespace quarnel::editor {

// The buttons that move among the abstracts: all of them (cmdBkd, cmdFwd)
// and the erring ones (cmdErrRecBwd, cmdErrRecFwd).
enum class NavigationButton { cmdBkd, cmdFwd, cmdErrRecBwd, cmdErrRecFwd };

// The error list as the edit runs fill it: the KETREL tab's messages in
// cmbErrors, their fields in lstFields, the header SSEdRsltHdr and the
// message label lbErrMsg. Texts from the engine are shown without the blanks
// that pad them to the widths of its tables.
class ErrorListView {
public:
    virtual ~ErrorListView() = default;
    // Empties cmbErrors, lstFields and lbErrMsg.
    virtual void clear() = 0;
    virtual void clearErrors() = 0;
    // Lists the message without choosing it: the choice comes after.
    virtual void addError(const std::string& text) = 0;
    virtual int32_t errorCount() const = 0;
    // The program's choice of a message runs the list's handler as the
    // user's choice does (nothing when it is the chosen one already).
    virtual void selectError(int32_t index) = 0;
    virtual void clearFields() = 0;
    virtual void addField(const std::string& text) = 0;
    virtual int32_t fieldCount() const = 0;
    virtual void selectField(int32_t index) = 0;
    virtual void setResultHeader(const std::string& caption) = 0;
    // lbErrMsg; a doubled "&" of the caption shows once.
    virtual void setMessageCaption(const std::string& caption) = 0;
};

// The edit information of the chosen message ("Edit Info" tab): the message
// label lbEditName, the edit's name lblEditName, its description txtDescript
// and its correction help txtCorrect.
class EditInfoView {
public:
    virtual ~EditInfoView() = default;
    // lbEditName; a doubled "&" of the caption shows once.
    virtual void setMessageCaption(const std::string& caption) = 0;
    virtual void setEditNameLabel(const std::string& caption) = 0;
    // Lines end in CR LF or LF.
    virtual void setDescription(const std::string& text) = 0;
    virtual void setCorrection(const std::string& text) = 0;
};

// The navigation's controls: its buttons, the counters of erring records
// and messages (lblFailureRecRemaining, lblFailureMsgRemaining), the
// AbsRefID box txtRecordNum and the tabs that show the error pane.
class NavigationBarView {
public:
    virtual ~NavigationBarView() = default;
    virtual void setNavigationButtonEnabled(NavigationButton button, bool enabled) = 0;
    virtual void setFailureRecRemaining(const std::string& text) = 0;
    virtual void setFailureMsgRemaining(const std::string& text) = 0;
    // Tab 1 of tabAbstrEdits (the error pane) and of tabMainText in front.
    virtual void showErrorTabs() = 0;
    virtual std::string recordNumber() const = 0;
    virtual void setRecordNumber(const std::string& text) = 0;
};

// The value panel as the look-ups and the staging windows drive it: the
// value box txtValidationVal, the pick list ValidationList and OK.
class ValuePanelView {
public:
    virtual ~ValuePanelView() = default;
    virtual std::string valueText() const = 0;
    // Text set by the program: the pick list does not follow it.
    virtual void setValueText(const std::string& text) = 0;
    // The selected field's value, at most `maxLength` characters (at least
    // one), with the caret at its end.
    virtual void showFieldValue(const std::string& value, int32_t maxLength) = 0;
    // The list refilled with `entries`, `selected` (-1: none) chosen and in view.
    virtual void showPickList(const std::vector<std::string>& entries, int32_t selected) = 0;
    // Another entry chosen and in view (-1: none selected).
    virtual void showPickSelection(int32_t selected) = 0;
    virtual int32_t pickSelected() const = 0;
    // OK pressed, as a click does (nothing while it is disabled).
    virtual void clickOk() = 0;
    // OK takes the focus when it is enabled and shown.
    virtual void focusOkIfShown() = 0;
    // The value box, the pick list, OK and Cancel take the item number as
    // their help context, so that F1 in any of them opens the field's topic.
    virtual void setFieldHelpContext(int32_t itemNo) = 0;
};

// The disposition tab's list of users for a hold (the frame pnlUsers over
// the tab, with lstUsers, CmdlstOk and CmdlstCancel).
class UserListView {
public:
    virtual ~UserListView() = default;
    // The users of the installation, listed once per run.
    virtual void fillUserList() = 0;
    virtual void showUsersPanel(bool shown) = 0;
    // The user chosen in the list; empty when none is.
    virtual std::string selectedUser() const = 0;
};

} // namespace quarnel::editor
