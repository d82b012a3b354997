#pragma once

#include "EditRuns.h"
#include "EditorSeams.h"
#include "EditorViews.h"

#include <cstdint>
#include <string>

namespace quarnel::editruns {

class ErrorPane;

// What the navigation changes in the program besides the record display
// and the window's navigation controls (its NavigationBarView).
class NavigationView {
public:
    virtual ~NavigationView() = default;
    virtual void setDefaultPointer() = 0;
    // The AbsRefID of the abstract on screen (gCurrentAbsRefID).
    virtual int32_t currentAbsRefId() const = 0;
    // After a jump: the main panel and window shown, the first section and
    // the first involved field selected.
    virtual void showEditingPanel() = 0;
    // The field grid's row-selection handler, so that the value pane shows
    // the selected row of the abstract now shown.
    virtual void selectGridRow() = 0;
    // The menus and tool bar refreshed (SetMnuStatus).
    virtual void refreshMenus() = 0;
    // The offer of the edit reports once the store is empty (CheckForReportGen).
    virtual void offerReports() = 0;
    virtual void showUserStatus(const std::string& text) = 0;
};

// Moving among the in-process abstracts: all of them and the erring ones,
// a jump to a typed AbsRefID, the re-run on the abstract on screen and the
// choice of the abstract to show after one has left the store. Every move
// re-runs the edits on the abstract moved to. Positions never leave 1..n of
// their list (the erring position may rest at 0, its parked state).
class Navigation : public editor::NavigationSeam {
public:
    Navigation(EditRuns& runs, EditRunHost& host, editor::NavigationBarView& bar, NavigationView& view);

    void cmdFwd_Click() override;
    void cmdBkd_Click() override;
    void cmdErrRecFwd_Click() override;
    void cmdErrRecBwd_Click() override;
    // Enter (13) in txtRecordNum jumps; every key but backspace and digits
    // is swallowed (set to 0).
    void txtRecordNum_KeyPress(int32_t& keyAscii) override;
    void GoToAbstract(int32_t absRefId);
    // The public re-run of frmMain (after the staging result window's OK).
    void RunEdits();
    // The next abstract after one left the store or was marked for release.
    void ShowNextAbstract();

    void UpdateAllNavButtons() override;
    void UpdateErringNavButtons() override;
    // Records and Error Msgs: the erring abstracts and their messages left.
    void showCounters();

private:
    // Shows the record and re-runs the edits on it; returns the count.
    int32_t showAndRerun(std::string& record);
    // Fetch done: show, re-run, rebuild, buttons, counters. Returns the count.
    int32_t showFetched(std::string& record);
    void rebuildLists();
    void absoluteMove(int32_t step, const char* procedure);

    EditRuns& runs_;
    EditRunHost& host_;
    editor::NavigationBarView& bar_;
    NavigationView& view_;
    AbstractLists& l_;
};

} // namespace quarnel::editruns
