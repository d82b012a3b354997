#include "EditorEditRuns.h"

#include "AppSession.h"
#include "EditInfoTab.h"
#include "EditorServices.h"
#include "ErrorListTab.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "StagingWindows.h"
#include "ValuePanel.h"
#include "VexFlexGrid.h"
#include "WindowUtils.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"
#include "frmMain.h"
#include "frmMainMDI.h"
#include "frmRunEdits.h"
#include "clsUser.h"

namespace quarnel::editruns {

EditorEditRuns::EditorEditRuns(shell::AppSession& s, editor::EditorServices& services)
    : s_(s), services_(services), runs_(s.stores(), s.inProcess(), s.editSettings(), s.objects(), run_),
      texts_(std::make_unique<EngineEditTexts>())
{
    runs_.lists().recordNumber = [this] { return recordNumber(); };
    runs_.lists().endOfBundle = [this] { endOfBundle(); };
    installStartSteps();
}

EditorEditRuns::~EditorEditRuns()
{
    if (stagingWindows_)
        services_.lookups(s_).setStagingWindows(nullptr);
}

void EditorEditRuns::setEditTexts(std::unique_ptr<EditTexts> texts)
{
    texts_ = std::move(texts);
    if (pane_ && s_.gNAACCRLayout && window_)
        pane_ = std::make_unique<ErrorPane>(run_, runs_.lists(), *s_.gNAACCRLayout, window_->errorListTab(),
                                            window_->editInfoTab(), *this, *texts_);
}

void EditorEditRuns::installStartSteps()
{
    editor::EditingStartSteps& steps = services_.startSteps();
    steps.InitEditsEngine = [this] {
        if (editor::frmMain* w = services_.editorWindow())
            attach(*w);
        runs_.InitEditsEngine();
    };
    steps.RunEditsScr = [this] { RunEditsScr(false); };
    steps.firstAbstract = [this] {
        // An empty store is the caller's to announce, not the end of a bundle.
        return run_.lists.allEntries() > 0 ? runs_.lists().erringOrNormalAbstract() : std::string();
    };
    steps.afterFirstAbstract = [this] {
        std::string record = s_.gCurrentRecord;
        runs_.RunEdits_Batch(record, false);
        if (nav_) {
            nav_->UpdateErringNavButtons();
            nav_->UpdateAllNavButtons();
        }
        editor::NavigationBarView& bar = window();
        bar.setFailureRecRemaining(std::to_string(run_.lists.erringEntries()));
        bar.setFailureMsgRemaining(std::to_string(runs_.lists().ErringMsgRemaining()));
        bar.showErrorTabs();
    };
}

void EditorEditRuns::RunEditsScr(bool erringOnly)
{
    frmRunEdits progress(window_ ? window_->window() : nullptr);
    editruns::RunEditsScr(runs_, erringOnly, progress);
}

void EditorEditRuns::attach(editor::frmMain& window)
{
    if (window_ == &window)
        return;
    if (stagingWindows_) {
        services_.lookups(s_).setStagingWindows(nullptr);
        stagingWindows_.reset();
    }
    window_ = &window;
    runs_.setHost(this);
    if (!s_.gNAACCRLayout)
        throw ComError(91, "Quarnel", "Object variable or With block variable not set");
    pane_ = std::make_unique<ErrorPane>(run_, runs_.lists(), *s_.gNAACCRLayout, window.errorListTab(),
                                        window.editInfoTab(), *this, *texts_);
    nav_ = std::make_unique<Navigation>(runs_, *this, window, *this);
    window.setNavigation(nav_.get());
    window.setInvolvedFields(this);
    window.setErrorList(this);
    entry_ = std::make_unique<EditorValueEntry>(s_.inProcess(), s_.editSettings(), s_.objects(), runs_, *nav_, *pane_);
    entry_->setPromptCache(&services_.lookups(s_).cache());
    entry_->setGrid(&window.grdFieldValue());
    staging_ = std::make_unique<staging::modCollabStaging>(s_.gNAACCRLayout, s_.gCSCalculation);
    staging_->setEditorGrid(entry_.get());
    entry_->setStaging(staging_.get());
    // F5 and F4 reach the staging windows over the same staging module.
    stagingWindows_ = std::make_unique<staging::StagingWindows>(*staging_, *this, &window);
    entry_->setStagingKey([this](std::string& record) {
        return stagingWindows_->StagingKey(services_.editorSession().gCurrentItemNo, record);
    });
    services_.lookups(s_).setStagingWindows(stagingWindows_.get());
    window.setValueEntryServices(entry_.get());
}

void EditorEditRuns::RunEdits()
{
    if (nav_)
        nav_->RunEdits();
}

void EditorEditRuns::RepaintEditor()
{
    if (window_)
        window_->update();
}

void EditorEditRuns::SetValueText(const std::string& text) { window().valuePanel().setValueText(text); }

void EditorEditRuns::ClickOk() { window().valuePanel().clickOk(); }

editor::frmMain& EditorEditRuns::window() const
{
    if (!window_)
        throw ComError(424, "Quarnel", "Object required: frmMain");
    return *window_;
}

void EditorEditRuns::endOfBundle()
{
    widgets::SetDefaultPointer();
    refreshMenus();
    showMessageBox("All the Abstracts have been disposed of.", std::string("InProcess Abstracts Status"),
                   MsgButtons::OK, MsgIcon::Information);
    if (window_)
        window_->ClearMainForm();
    showUserStatus("All inprocess abstracts done.");
}

int32_t EditorEditRuns::InvolvedItemNo(int32_t errorPosition, int32_t fieldPosition)
{
    const auto& messages = *run_.gEditErrors;
    if (errorPosition < 0 || errorPosition >= messages.Count())
        return -1;
    const auto& message = messages.Item(errorPosition + 1);
    if (!message->Fields() || fieldPosition < 0 || fieldPosition >= message->Fields()->Count())
        return -1;
    return message->Fields()->Item(fieldPosition + 1)->FieldNumber();
}

void EditorEditRuns::cmbErrors_Click(int32_t index) { pane_->cmbErrors_Click(index); }

// --- EditRunHost ---

void EditorEditRuns::PopulateRecord(const std::string& record, bool show)
{
    if (!window_)
        return;
    // A cleared editor (a release that did not finish, for one) has no field
    // rows: the display type gives them back before a record is shown, and
    // the record shown is open for editing again (the editing panel, which
    // the commands on the abstract on screen and the menus go by).
    if (show) {
        window_->restoreFieldGrid();
        window_->showMainPanel(true);
    }
    window_->display().PopulateRecord(record, show);
}

void EditorEditRuns::ShowEditResults()
{
    if (pane_)
        pane_->ShowEditResults();
}

// --- ErrorPaneView ---

std::string EditorEditRuns::recordNumber() const { return window_ ? window_->recordNumber() : std::string(); }

void EditorEditRuns::setGridRow(int32_t row) { window_->grdFieldValue().setRow(row); }

void EditorEditRuns::showGridRowOnTop(int32_t row)
{
    window_->display().showGrid(true);
    window_->grdFieldValue().setTopRow(row);
}

void EditorEditRuns::selectInvolvedField(int32_t itemNo)
{
    if (window_)
        window_->display().SelectFieldByItemNo(itemNo);
}

// --- NavigationView ---

void EditorEditRuns::setDefaultPointer() { widgets::SetDefaultPointer(); }

int32_t EditorEditRuns::currentAbsRefId() const { return services_.editorSession().gCurrentAbsRefID; }

void EditorEditRuns::showEditingPanel()
{
    window_->showMainPanel(true);
    window_->show();
    // The section box already names the section of the selected field.
    editor::ErrorListView& errors = window_->errorListTab();
    if (errors.fieldCount() > 0)
        errors.selectField(0);
}

void EditorEditRuns::selectGridRow()
{
    // The grid's handler selects the field of the grid's current row; a
    // field the display type gives no row has none, and stays selected.
    const int32_t f = services_.editorSession().gCurrentField;
    if (f >= 1 && f <= s_.gNAACCRLayout->FieldsCount() && s_.gNAACCRLayout->FieldRow(static_cast<int16_t>(f)) == -1)
        window_->display().QuarnTxtItem();
    else
        window_->grdFieldValue_Click();
}

void EditorEditRuns::refreshMenus()
{
    if (auto* main = window_ ? qobject_cast<shell::frmMainMDI*>(window_->window()) : nullptr)
        main->SetMnuStatus();
}

void EditorEditRuns::offerReports()
{
    // The store's end has already offered the edit reports: the fetch from
    // the empty store released the bundle, and the release offers them (or
    // accumulates the edit results in held mode). A second offer would ask
    // about a failure store the first one emptied.
}

void EditorEditRuns::showUserStatus(const std::string& t)
{
    if (s_.gCurrentUser)
        s_.gCurrentUser->setStatus(t);
}

} // namespace quarnel::editruns
