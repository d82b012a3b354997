#pragma once

#include "EditorFrameView.h"
#include "EditorSeams.h"
#include "EditorViews.h"
#include "EditorSession.h"
#include "InProcessStore.h"
#include "KeyboardCommands.h"
#include "QtItemLists.h"
#include "TextFields.h"
#include "ValueEntry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QFrame;

namespace quarnel::grid {
class VexFlexGrid;
}
namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::editor {

class frmEditInfo;

class DisplayTypes;
class RecordDisplay;
class RecordProjects;
class RecordSections;

// The editing window: top bar (display types, sections, AbsRefID, Prev and
// Next), the field grid, the value panel pannelMain and the lower tab set
// (disposition, KETREL, edit info, projects, text). It lays out the controls
// under their system names and wires them to the decision classes beside it
// (RecordDisplay, RecordSections, RecordProjects, DisplayTypes), which it
// makes once the record layout is loaded.
//
// The edit runs, look-ups and intake join through the seams of
// EditorSeams.h (navigation, text lists, prompting, the error list, the
// disposition buttons), which its controls run, and reach its controls
// through the views of EditorViews.h, which it implements.
class frmMain : public QWidget,
                public RecordDisplayView,
                public ValueEntryView,
                public TextFieldsView,
                public KeyboardView,
                public ErrorListView,
                public NavigationBarView,
                public ValuePanelView,
                public UserListView,
                public shell::DispositionPanel,
                public shell::EditorFrameView {
    Q_OBJECT
public:
    frmMain(shell::AppSession& session, EditorSession& editor, QWidget* parent = nullptr);
    ~frmMain() override;

    grid::VexFlexGrid& grdFieldValue() const { return *grid_; }
    RecordDisplay& display();
    RecordSections& sections();
    RecordProjects& projects();
    DisplayTypes& displayTypes();
    ValueEntry& valueEntry();
    TextFields& textFields();
    KeyboardCommands& keyboard();

    // What the start of editing work asks of the window.
    void LoadDisplayTypes();   // cmbDisplay: "ALL FIELDS" and the stored types
    void FillSectionCombo();
    // The section box shows its first entry. No abstract is shown yet, so
    // the grid is not searched for the section (that is the user's choice).
    void SelectFirstSection();
    // Selects the entry of cmbDisplay with that name (else the first) and
    // applies it, as a choice in the box does.
    void SelectDisplayType(const std::string& name);
    void PopulateRecord(const std::string& record, bool show);
    void ClearMainForm();
    // True while an abstract is on screen (its rows, its AbsRefID, the value
    // panel): the disposition commands act only then.
    bool abstractShown() const;
    void InitAbstractGrid();

    void setNavigation(NavigationSeam* s);
    void setTextLists(TextListSeam* s);
    void setPrompter(PromptSeam* s);
    void setInvolvedFields(InvolvedFieldSeam* s) { involved_ = s; }
    void setErrorList(ErrorListSeam* s) { errorList_ = s; }
    // The one seam not required: the editor runs without the intake part in
    // its own tests, where the disposition buttons run nothing.
    void setDispositionButtons(DispositionButtonSeam* s) { disposition_ = s; }
    // Raises MissingSeam naming the first seam no module has joined.
    void requireSeams() const;
    void setValueEntryServices(ValueEntryServices* s);

    // Handlers, as the controls call them.
    void cmbDisplay_Click();
    // Set the field grid up again from the chosen display type when a
    // disposition emptied it (abstracts left in process after a release).
    void restoreFieldGrid();
    void cmbSection_Click();
    void grdFieldValue_Click();
    void lstFields_Click();
    // The value entry: OK, Enter in the value box, a pick-list double click
    // and the look-ups' choices all accept the value box's text.
    void cmdOK_Click();
    // "&Open" of the edit information: the help or description shown, by
    // the tab of SSTab1, in the window frmEditInfo.
    void cmdExpand_Click();

    // RecordDisplayView
    void setRecordNumber(const std::string& text) override;
    void clearValueEntry() override;
    void clearErrorList() override;
    void clearErrorPane() override;
    void setPanelCaption(const std::string& caption) override;
    void showSection(int32_t position) override;
    void setValueAreaEnabled(bool enabled) override;
    bool valueBoxEnabled() const override;
    bool valueBoxVisible() const override;
    void enableValueBox() override;
    void focusValueBox() override;
    void focusOk() override;
    void showMainPanel(bool shown) override;
    void setDefaultPointer() override;

    // ValueEntryView (the focus and enabled state come from above)
    std::string valueText() const override;
    void setValueText(const std::string& text) override;
    int32_t pickEntryCount() const override;
    std::string pickEntryText(int32_t position) const override;
    int32_t pickSelected() const override;
    void clearMainLists() override;
    void processEvents() override;

    // KeyboardView (the pick list's count and selection come from above)
    void selectPick(int32_t position) override;

    // TextFieldsView
    void addEntry(int list, const std::string& text, int32_t itemNo) override;
    int32_t entryCount(int list) const override;
    std::string entryText(int list, int32_t position) const override;
    void setEntryText(int list, int32_t position, const std::string& text) override;
    int32_t entryItemNo(int list, int32_t position) const override;
    int32_t selectedEntry(int list) const override;
    void selectEntry(int list, int32_t position) override;
    std::string tabCaption(int tab) const override;
    void setTabCaption(int tab, const std::string& caption) override;
    int currentTextTab() const override;
    void setCurrentTextTab(int tab) override;
    std::string text() const override;
    void setText(const std::string& text) override;
    void setLocked(bool locked) override;
    void caretToEnd() override;
    void setPercentage(int32_t percent) override;
    void hideUsersPanel() override;
    void refreshDispositionTab() override;

    // ErrorListView
    void clearErrors() override;
    void addError(const std::string& text) override;
    int32_t errorCount() const override;
    void selectError(int32_t index) override;
    void clearFields() override;
    void addField(const std::string& text) override;
    int32_t fieldCount() const override;
    void selectField(int32_t index) override;
    void setResultHeader(const std::string& caption) override;
    void setMessageCaption(const std::string& caption) override;
    void setEditNameLabel(const std::string& caption) override;
    void setDescription(const std::string& text) override;
    void setCorrection(const std::string& text) override;

    // NavigationBarView (and setRecordNumber above)
    void setNavigationButtonEnabled(NavigationButton button, bool enabled) override;
    void setFailureRecRemaining(const std::string& text) override;
    void setFailureMsgRemaining(const std::string& text) override;
    void showErrorTabs() override;
    std::string recordNumber() const override;

    // ValuePanelView (and valueText, setValueText, pickSelected above)
    void showFieldValue(const std::string& value, int32_t maxLength) override;
    void showPickList(const std::vector<std::string>& entries, int32_t selected) override;
    void showPickSelection(int32_t selected) override;
    void clickOk() override;
    void focusOkIfShown() override;
    bool fieldGridVisible() const override;
    void setFieldHelpContext(int32_t itemNo) override;

    // UserListView
    void fillUserList() override;
    void showUsersPanel(bool shown) override;
    std::string selectedUser() const override;

    // DispositionPanel
    void setTxtCount(int index, const std::string& text) override;
    std::string txtCount(int index) const override;
    void setTxtInpro(const std::string& text) override;
    void setButtonEnabled(shell::DispositionButton button, bool enabled) override;

    // EditorFrameView
    bool abstractOpen() const override;
    bool sectionListShown() const override;

protected:
    bool event(QEvent* e) override;
    // The window previews every key pressed in it (Form_KeyDown).
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildTopBar(QBoxLayout* layout);
    QWidget* buildValuePanel();
    QWidget* buildTabs();
    void ensureLogic();
    // The selected field's row made the grid's current row and shown.
    void keepSelectedRowInView();
    // Activation: the sort pictures of the field grid's header corner.
    void setSortPictures();

    shell::AppSession& s_;
    EditorSession& e_;
    grid::VexFlexGrid* grid_ = nullptr;
    QComboBox *cmbDisplay_ = nullptr, *cmbSection_ = nullptr, *cmbErrors_ = nullptr;
    QLineEdit *txtRecordNum_ = nullptr, *txtValidationVal_ = nullptr, *txtInpro_ = nullptr;
    QLineEdit* txtCount_[3] = {};
    QFrame *pannelMain_ = nullptr, *picitems_ = nullptr, *frameNavigation_ = nullptr;
    QGroupBox* pnlFldUpdate_ = nullptr;
    QListWidget *ValidationList_ = nullptr, *lstFields_ = nullptr, *lstTotProject_ = nullptr,
                *lstExistProject_ = nullptr;
    QPushButton *cmdOk_ = nullptr, *cmdFldCancel_ = nullptr;
    QPushButton* navButtons_[4] = {};                                    // by NavigationButton
    QPushButton* dispositionButtons_[shell::kDispositionButtons] = {};   // by DispositionButton
    QLabel *lbErrMsg_ = nullptr, *lbEditName_ = nullptr, *lblEditName_ = nullptr, *SSEdRsltHdr_ = nullptr;
    QLabel *lblFailureRecRemaining_ = nullptr, *lblFailureMsgRemaining_ = nullptr;
    QTextEdit *txtDescript_ = nullptr, *txtCorrect_ = nullptr;

    std::unique_ptr<ComboBoxItems> displayItems_, sectionItems_;
    std::unique_ptr<ListWidgetItems> totProjectItems_, existProjectItems_;
    std::unique_ptr<DisplayTypes> displayTypes_;
    std::unique_ptr<RecordProjects> projects_;
    std::unique_ptr<RecordDisplay> display_;
    std::unique_ptr<RecordSections> sections_;
    std::unique_ptr<ValueEntry> entry_;
    std::unique_ptr<TextFields> textFields_;
    std::unique_ptr<KeyboardCommands> keyboard_;
    QTabWidget *tabAbstrEdits_ = nullptr, *tabMainText_ = nullptr;
    QListWidget* textLists_[3] = {};
    QTextEdit* txtAllText_ = nullptr;
    QTabWidget* SSTab1_ = nullptr;
    QPointer<frmEditInfo> editInfo_;
    QWidget *pnlTextStatus_ = nullptr, *pnlUsers_ = nullptr;
    QListWidget* lstUsers_ = nullptr;
    int lastLowerTab_ = 0;
    ValueEntryServices* entryServices_ = nullptr;
    NavigationSeam* nav_ = nullptr;
    TextListSeam* text_ = nullptr;
    PromptSeam* prompt_ = nullptr;
    InvolvedFieldSeam* involved_ = nullptr;
    ErrorListSeam* errorList_ = nullptr;
    DispositionButtonSeam* disposition_ = nullptr;
    // The program is choosing an entry of cmbErrors (its selection raises
    // the list's handler, as the person's choice does).
    bool selectingError_ = false;
};

} // namespace quarnel::editor
