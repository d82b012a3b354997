#pragma once

#include "EditorFrameView.h"
#include "EditorSeams.h"
#include "EditorViews.h"

#include <QWidget>

#include <memory>
#include <string>

class QBoxLayout;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quarnel::grid {
class VexFlexGrid;
}
namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::editor {

struct EditorSession;
class ComboBoxItems;
class DispositionTab;
class DisplayTypes;
class EditInfoTab;
class ErrorListTab;
class KeyboardCommands;
class ProjectsTab;
class RecordDisplay;
class RecordProjects;
class RecordSections;
class TextFields;
class TextTab;
class ValueEntry;
class ValueEntryServices;
class ValuePanel;

// The editing window: the top bar (display types, sections, AbsRefID, Prev
// and Next), the field grid, the value panel (ValuePanel) and the lower tab
// set tabAbstrEdits, one widget a tab: disposition (DispositionTab), KETREL
// (ErrorListTab), edit information (EditInfoTab), projects (ProjectsTab) and
// text (TextTab). Each part implements the view the other modules drive it
// through (EditorViews.h); the window composes them, lays out the top bar and
// the grid, and makes the decision classes (RecordDisplay, RecordSections,
// RecordProjects, DisplayTypes, ValueEntry, TextFields, KeyboardCommands)
// once the record layout is loaded. What spans the parts is the window's own:
// the record display's view, the navigation bar (Prev and Next, the
// AbsRefID, the erring buttons and counters of the KETREL tab), the keys it
// previews, and what the main window asks of it (EditorFrameView).
//
// The edit runs, look-ups and intake join through the seams of
// EditorSeams.h (navigation, text lists, prompting, the error list), which
// the window hands to the parts whose controls run them; the disposition
// buttons join on the disposition tab.
class frmMain : public QWidget,
                public RecordDisplayView,
                public NavigationBarView,
                public shell::EditorFrameView {
    Q_OBJECT
public:
    frmMain(shell::AppSession& session, EditorSession& editor, QWidget* parent = nullptr);
    ~frmMain() override;

    grid::VexFlexGrid& grdFieldValue() const { return *grid_; }
    RecordDisplay& display();
    ValuePanel& valuePanel() const { return *valuePanel_; }
    DispositionTab& dispositionTab() const { return *dispositionTab_; }
    ErrorListTab& errorListTab() const { return *errorListTab_; }
    EditInfoTab& editInfoTab() const { return *editInfoTab_; }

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

    void setNavigation(NavigationSeam* s);
    void setTextLists(TextListSeam* s);
    void setPrompter(PromptSeam* s);
    void setInvolvedFields(InvolvedFieldSeam* s);
    void setErrorList(ErrorListSeam* s);
    // Raises MissingSeam naming the first seam no module has joined.
    void requireSeams() const;
    void setValueEntryServices(ValueEntryServices* s);

    // Set the field grid up again from the chosen display type when a
    // disposition emptied it (abstracts left in process after a release).
    void restoreFieldGrid();
    // The grid's click, as the control calls it.
    void grdFieldValue_Click();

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

    // NavigationBarView (and setRecordNumber above)
    void setNavigationButtonEnabled(NavigationButton button, bool enabled) override;
    void setFailureRecRemaining(const std::string& text) override;
    void setFailureMsgRemaining(const std::string& text) override;
    void showErrorTabs() override;
    std::string recordNumber() const override;

    // EditorFrameView
    bool abstractOpen() const override;
    bool sectionListShown() const override;

protected:
    bool event(QEvent* e) override;
    // The window previews every key pressed in it (Form_KeyDown).
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildTopBar(QBoxLayout* layout);
    QWidget* buildTabs();
    // The lower tab set turned from tab `previous` to tab `tab`.
    void lowerTabChanged(int previous, int tab);
    void ensureLogic();
    RecordSections& sections();
    RecordProjects& projects();
    DisplayTypes& displayTypes();
    ValueEntry& valueEntry();
    TextFields& textFields();
    KeyboardCommands& keyboard();
    void cmbDisplay_Click();
    void cmbSection_Click();
    // The selected field's row made the grid's current row and shown.
    void keepSelectedRowInView();
    // Activation: the sort pictures of the field grid's header corner.
    void setSortPictures();

    shell::AppSession& s_;
    EditorSession& e_;
    QComboBox *cmbDisplay_ = nullptr, *cmbSection_ = nullptr;
    QLineEdit* txtRecordNum_ = nullptr;
    QFrame* frameNavigation_ = nullptr;
    QPushButton *cmdBkd_ = nullptr, *cmdFwd_ = nullptr;
    grid::VexFlexGrid* grid_ = nullptr;
    ValuePanel* valuePanel_ = nullptr;
    QTabWidget* tabAbstrEdits_ = nullptr;
    DispositionTab* dispositionTab_ = nullptr;
    ErrorListTab* errorListTab_ = nullptr;
    EditInfoTab* editInfoTab_ = nullptr;
    ProjectsTab* projectsTab_ = nullptr;
    TextTab* textTab_ = nullptr;
    int lastLowerTab_ = 0;

    std::unique_ptr<ComboBoxItems> displayItems_, sectionItems_;
    std::unique_ptr<DisplayTypes> displayTypes_;
    std::unique_ptr<RecordProjects> projects_;
    std::unique_ptr<RecordDisplay> display_;
    std::unique_ptr<RecordSections> sections_;
    std::unique_ptr<ValueEntry> entry_;
    std::unique_ptr<TextFields> textFields_;
    std::unique_ptr<KeyboardCommands> keyboard_;

    ValueEntryServices* entryServices_ = nullptr;
    NavigationSeam* nav_ = nullptr;
    TextListSeam* text_ = nullptr;
    PromptSeam* prompt_ = nullptr;
};

} // namespace quarnel::editor
