/*
 * Builds the editing window and carries events between its controls and the objects that decide
 * what they mean. The constructor makes just the widgets; the decision objects follow in
 * ensureLogic, on the first call of an accessor such as display(), and that call fails until the
 * session has a record layout. From then on a user's choice goes from a control to its handler
 * here and on to a decision object, which acts back on the window through the view methods near
 * the end. Seams may be joined before or after that moment: each is kept here and handed on when
 * its receivers exist.
 */
#include "frmMain.h"

#include "AppSession.h"
#include "ComError.h"
#include "DispositionTab.h"
#include "DisplayTypes.h"
#include "EditInfoTab.h"
#include "EditorControls.h"
#include "ErrorListTab.h"
#include "ErrorReporter.h"
#include "FieldGrid.h"
#include "InProcessStore.h"
#include "KeyboardCommands.h"
#include "Latin1Text.h"
#include "MessageBox.h"
#include "ProjectsTab.h"
#include "QtItemLists.h"
#include "RecordDisplay.h"
#include "RecordProjects.h"
#include "RecordSections.h"
#include "TextFields.h"
#include "TextTab.h"
#include "ValueEntry.h"
#include "ValuePanel.h"
#include "VexFlexGrid.h"
#include "WindowUtils.h"
#include "NAACCRLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quarnel::editor {

namespace {

// The tabs of tabAbstrEdits whose coming and going the window follows.
constexpr int kDispositionTab = 0;
// These numbers are positions in the tab set, fixed by the order of the addTab calls in buildTabs.
// Moving or inserting a tab there means changing them here.
constexpr int kErrorListTab = 1;
constexpr int kTextTab = 4;

} // namespace

frmMain::frmMain(shell::AppSession& session, EditorSession& editor, QWidget* parent)
    : QWidget(parent), s_(session), e_(editor)
{
    setObjectName("frmMain");
    setWindowTitle("Quarnel");
    // A filter on the application sees the events of every widget, also those of other windows and
    // those sent while this constructor is still running. So eventFilter tests grid_ and display_
    // for null and narrows key presses down to this window.
    qApp->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    buildTopBar(layout);

    auto* rows = new QSplitter(Qt::Vertical, this);
    auto* split = new QSplitter(Qt::Horizontal, rows);
    grid_ = named(new grid::VexFlexGrid(split), "grdFieldValue");
    grid_->setMinimumWidth(420);
    split->addWidget(grid_);
    // The panel gets a function instead of a ValueEntry because none exists yet. Calling it runs
    // ensureLogic, so the panel must not call it before the layout is loaded.
    valuePanel_ = new ValuePanel(e_, *grid_, [this]() -> ValueEntry& { return valueEntry(); }, this);
    split->addWidget(valuePanel_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    rows->addWidget(split);
    rows->addWidget(buildTabs());
    // Extra height goes to the grid and value panel, while the tabs keep theirs; the sizes below
    // set the starting split.
    rows->setStretchFactor(0, 1);
    rows->setStretchFactor(1, 0);
    rows->setCollapsible(0, false);
    rows->setCollapsible(1, false);
    rows->setSizes({640, 240});
    layout->addWidget(rows, 1);

    InitAbstractGrid(*grid_);
    // One row means the header alone. abstractShown and restoreFieldGrid both read a row count of
    // 1 or less as a grid without fields.
    grid_->setRows(1);
    grid_->setGridVisible(false);
    grid_->hide();
    frameNavigation_->hide();
    valuePanel_->hide();

    // These wrap the combo boxes made by buildTopBar, so they cannot be made before it has run.
    displayItems_ = std::make_unique<ComboBoxItems>(*cmbDisplay_);
    sectionItems_ = std::make_unique<ComboBoxItems>(*cmbSection_);

    // QComboBox sends activated for a choice by the user and not for setCurrentIndex. Code that
    // selects an entry and wants it applied has to call the handler itself, as SelectDisplayType
    // does.
    connect(cmbDisplay_, &QComboBox::activated, this, [this] { cmbDisplay_Click(); });
    connect(cmbSection_, &QComboBox::activated, this, [this] { cmbSection_Click(); });
    connect(grid_, &grid::VexFlexGrid::Click, this, [this] { grdFieldValue_Click(); });
    grid_->installEventFilter(this);
}

// Defined here because the header merely forward-declares the types held by unique_ptr, and their
// destructors need the full types. The members are destroyed before QWidget deletes its children,
// so the decision objects go before the controls they were given.
frmMain::~frmMain() = default;

void frmMain::buildTopBar(QBoxLayout* layout)
{
    auto* bar = new QHBoxLayout;
    bar->addWidget(label(this, "Display Types"));
    cmbDisplay_ = named(new QComboBox(this), "cmbDisplay");
    cmbDisplay_->setMinimumContentsLength(14);
    bar->addWidget(cmbDisplay_);
    bar->addSpacing(12);
    bar->addWidget(label(this, "Abstract Sections"));
    cmbSection_ = named(new QComboBox(this), "cmbSection");
    cmbSection_->setMinimumContentsLength(28);
    bar->addWidget(cmbSection_);
    bar->addSpacing(12);
    bar->addWidget(label(this, "AbsRefID"));
    txtRecordNum_ = named(new QLineEdit(this), "txtRecordNum");
    txtRecordNum_->setMaximumWidth(110);
    new KeyPressFilter(txtRecordNum_, [this](const QKeyEvent& key) {
        // Until a navigation is joined the keys pass to the box unchanged.
        if (!nav_)
            return false;
        // The key becomes a character code: Return and Enter give 13, Backspace 8, a typed "7"
        // gives 55. Control characters below 32 count as no character.
        int32_t ascii = 0;
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
            ascii = 13;
        else if (key.key() == Qt::Key_Backspace)
            ascii = 8;
        else if (key.text().size() == 1 && key.text()[0].unicode() >= 32)
            ascii = key.text()[0].unicode();
        else
            return false;   // no character: moves and deletes pass
        nav_->txtRecordNum_KeyPress(ascii);
        // The code was not 0 when it went in, so 0 here means the handler cleared it, and the key
        // is then reported as dealt with. Any other value lets the box have the key.
        return ascii == 0;
    });
    bar->addWidget(txtRecordNum_);
    frameNavigation_ = named(new QFrame(this), "frameNavigation");
    auto* nav = new QHBoxLayout(frameNavigation_);
    nav->setContentsMargins(0, 0, 0, 0);
    cmdBkd_ = button(frameNavigation_, "cmdBkd", "Prev");
    cmdBkd_->setToolTip("Prev Absolute Record");
    cmdFwd_ = button(frameNavigation_, "cmdFwd", "Next");
    cmdFwd_->setToolTip("Next Absolute Record");
    nav->addWidget(cmdBkd_);
    nav->addWidget(cmdFwd_);
    // The navigation joins once the edit runs begin; the buttons run nothing before.
    connect(cmdBkd_, &QPushButton::clicked, this, [this] {
        if (nav_)
            nav_->cmdBkd_Click();
    });
    connect(cmdFwd_, &QPushButton::clicked, this, [this] {
        if (nav_)
            nav_->cmdFwd_Click();
    });
    bar->addWidget(frameNavigation_);
    bar->addStretch(1);
    layout->addLayout(bar);
}

// The order in which the tabs are added gives them their indexes, 0 for disposition to 4 for text.
// The callbacks handed to the tabs call accessors, so they reach the decision objects when used
// and not while the tabs are built.
QWidget* frmMain::buildTabs()
{
    tabAbstrEdits_ = named(new QTabWidget(this), "tabAbstrEdits");
    tabAbstrEdits_->setMinimumHeight(180);
    dispositionTab_ = new DispositionTab(s_, tabAbstrEdits_);
    tabAbstrEdits_->addTab(dispositionTab_, "&Disposition");
    errorListTab_ = new ErrorListTab([this](int32_t itemNo) { display().lstFields_Click(itemNo); }, tabAbstrEdits_);
    tabAbstrEdits_->addTab(errorListTab_, "&KETREL");
    editInfoTab_ = new EditInfoTab(tabAbstrEdits_);
    tabAbstrEdits_->addTab(editInfoTab_, "Edit I&nfo");
    projectsTab_ = new ProjectsTab([this]() -> RecordProjects& { return projects(); }, tabAbstrEdits_);
    tabAbstrEdits_->addTab(projectsTab_, "&Projects");
    textTab_ = new TextTab([this]() -> TextFields& { return textFields(); }, tabAbstrEdits_);
    tabAbstrEdits_->addTab(textTab_, "Text");
    // Joined after the tabs are in, so the selection of the first tab during filling is not heard;
    // lastLowerTab_ starting at 0 matches it. Later turns are recorded even while display_ is
    // null, so that `previous` is right once they are acted on.
    connect(tabAbstrEdits_, &QTabWidget::currentChanged, this, [this](int tab) {
        const int previous = lastLowerTab_;
        lastLowerTab_ = tab;
        if (display_)
            lowerTabChanged(previous, tab);
    });
    return tabAbstrEdits_;
}

// Going from disposition to text (0 to 4) hides the user list and then opens the texts; going back
// (4 to 0) just refreshes the disposition tab. The caller checks display_ first, since
// textFields() would otherwise try to make the logic and fail without a layout.
void frmMain::lowerTabChanged(int previous, int tab)
{
    // The user list of a hold does not outlast its tab; the tab shows the
    // counts and commands of the store as it is when it comes back.
    if (previous == kDispositionTab)
        dispositionTab_->showUsersPanel(false);
    if (tab == kTextTab)
        textFields().textTabOpened();
    if (tab == kDispositionTab)
        dispositionTab_->SetDisTabStatus();
}

// Makes the decision objects in order of need: the display takes the projects, and the sections
// and keyboard commands take the display. A display_ that is set marks the work as done, so a
// layout put into the session later does not rebuild them.
void frmMain::ensureLogic()
{
    if (display_)
        return;
    if (!s_.gNAACCRLayout)
        throw ComError(91, "Quarnel", "Object variable or With block variable not set");
    NAACCRLayout& layout = *s_.gNAACCRLayout;
    displayTypes_ = std::make_unique<DisplayTypes>(s_.gEditDB, layout);
    projects_ = std::make_unique<RecordProjects>(s_.stores(), s_.inProcess(), projectsTab_->allProjects(),
                                                 projectsTab_->abstractProjects());
    display_ = std::make_unique<RecordDisplay>(s_.stores(), s_.inProcess(), e_, layout, *grid_, *this);
    // Seams joined before this point were merely stored, and this is where the display receives
    // them. Those joined later reach it through the setters.
    display_->setProjects(projects_.get());
    display_->setNavigation(nav_);
    display_->setTextLists(text_);
    display_->setPrompter(prompt_);
    sections_ = std::make_unique<RecordSections>(e_, *grid_, *display_);
    entry_ = std::make_unique<ValueEntry>(s_.stores(), s_.inProcess(), e_, layout, *grid_, *valuePanel_,
                                          *errorListTab_);
    entry_->setServices(entryServices_);
    textFields_ = std::make_unique<TextFields>(s_.stores(), s_.inProcess(), layout, *textTab_);
    textFields_->FillTextLists();
    keyboard_ = std::make_unique<KeyboardCommands>(s_.gCurrentRecord, e_, layout, *grid_, *display_, *valuePanel_);
    keyboard_->setServices(entryServices_);
    // With no text list seam joined, the window's own TextFields serves. It has to wait until here
    // because that object is made after the display; a later setTextLists replaces it.
    if (!text_)
        display_->setTextLists(textFields_.get());
}

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    // The grid control makes its header row current whenever it is resized
    // (the window laid out, the user resizing it): once the resize is done,
    // the selected field's row is current and in view again.
    // The shown columns follow the grid's width (the window resized, a
    // scroll bar come or gone).
    if (grid_ && e->type() == QEvent::Resize && watched == grid_->innerGrid()->viewport()) {
        // The inner viewport is watched because its width is what remains beside a scroll bar,
        // which can change while the grid itself keeps its size.
        FitFieldColumns(*grid_);
        return QWidget::eventFilter(watched, e);
    }
    if (watched == grid_ && e->type() == QEvent::Resize && display_) {
        // A filter runs before the widget handles the event. Queuing the call lets the grid finish
        // its resize, and move its current row, before the selection is put back.
        QMetaObject::invokeMethod(this, [this] { keepSelectedRowInView(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, e);
    }
    if (e->type() != QEvent::KeyPress || !display_)
        return QWidget::eventFilter(watched, e);
    auto* focus = QApplication::focusWidget();
    // Seen once, at the control that has the focus, and only in this window.
    if (watched != focus || !isAncestorOf(focus))
        return QWidget::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    int32_t code = 0;
    // Three keys are previewed; any other goes straight on to the control that has the focus.
    switch (key->key()) {
    case Qt::Key_F5: code = KeyboardCommands::kKeyF5; break;
    case Qt::Key_Up: code = KeyboardCommands::kKeyUp; break;
    case Qt::Key_Down: code = KeyboardCommands::kKeyDown; break;
    default: return QWidget::eventFilter(watched, e);
    }
    // The modifiers are combined as bits, so Ctrl+Shift+F5 arrives as F5 with kShift and kCtrl
    // both set.
    int32_t shift = 0;
    if (key->modifiers() & Qt::ShiftModifier)
        shift |= KeyboardCommands::kShift;
    if (key->modifiers() & Qt::ControlModifier)
        shift |= KeyboardCommands::kCtrl;
    if (key->modifiers() & Qt::AltModifier)
        shift |= KeyboardCommands::kAlt;
    // A control without a name of its own is known by its named parent
    // (the grid's inner table, the combo's line edit).
    QObject* named = focus;
    // The climb ends at the first ancestor with an object name. If there is none, the command gets
    // "?" as the control's name.
    while (named && named->objectName().isEmpty())
        named = named->parent();
    // The key is swallowed when the command moved the row and the focus is in the grid. Anywhere
    // else the control still receives it, even after a move.
    const bool moved = keyboard().Form_KeyDown(code, shift, named ? named->objectName().toStdString() : "?");
    // The grid would move its row a second time.
    return moved && (focus == grid_ || grid_->isAncestorOf(focus));
}

void frmMain::keepSelectedRowInView()
{
    // The call arrives queued, so the abstract may have gone or the field changed since the
    // resize; everything is tested anew. Field numbers run from 1 to gFieldsCount.
    const int32_t f = e_.gCurrentField;
    if (!display_ || !abstractShown() || f < 1 || f > e_.gFieldsCount)
        return;
    const int32_t row = s_.gNAACCRLayout->FieldRow(static_cast<int16_t>(f));
    // Row 0 is the header, so with 40 rows the usable ones are 1 to 39. A field whose row lies
    // outside them leaves the grid as it is.
    if (row >= 1 && row < grid_->Rows()) {
        display_->ScrollToField();
        grid_->setCol(kColValue);
    }
}

void frmMain::setSortPictures()
{
    // An empty gBitmapsDir means the Bitmaps folder under the application path.
    const std::string folder = s_.gBitmapsDir.empty() ? s_.gAppPath + "/Bitmaps" : s_.gBitmapsDir;
    grid_->setSortAscBMP(folder + "/up.bmp");
    grid_->setSortDscBMP(folder + "/dn.bmp");
}

bool frmMain::event(QEvent* e)
{
    // Done at each show and activation, so a folder entered in the session after the window was
    // built is still picked up.
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        setSortPictures();
    return QWidget::event(e);
}

// --- The decision classes, made once the layout is loaded ---

RecordDisplay& frmMain::display()
{
    // The accessors here share one contract: the first call may create all the decision objects,
    // and each call throws ComError 91 while the session has no layout.
    ensureLogic();
    return *display_;
}

RecordSections& frmMain::sections()
{
    ensureLogic();
    return *sections_;
}

RecordProjects& frmMain::projects()
{
    ensureLogic();
    return *projects_;
}

DisplayTypes& frmMain::displayTypes()
{
    ensureLogic();
    return *displayTypes_;
}

ValueEntry& frmMain::valueEntry()
{
    ensureLogic();
    return *entry_;
}

TextFields& frmMain::textFields()
{
    ensureLogic();
    return *textFields_;
}

KeyboardCommands& frmMain::keyboard()
{
    ensureLogic();
    return *keyboard_;
}

// --- Seams ---

void frmMain::setNavigation(NavigationSeam* s)
{
    nav_ = s;
    // The error list tab exists from the constructor on and takes the seam at once; the display
    // may have to wait for ensureLogic.
    errorListTab_->setNavigation(s);
    if (display_)
        display_->setNavigation(s);
}

void frmMain::setTextLists(TextListSeam* s)
{
    text_ = s;
    if (display_)
        display_->setTextLists(s);
}

void frmMain::setPrompter(PromptSeam* s)
{
    prompt_ = s;
    valuePanel_->setPrompter(s);
    if (display_)
        display_->setPrompter(s);
}

void frmMain::setInvolvedFields(InvolvedFieldSeam* s) { errorListTab_->setInvolvedFields(s); }

void frmMain::setErrorList(ErrorListSeam* s) { errorListTab_->setErrorList(s); }

void frmMain::requireSeams() const
{
    // The text lists default to the window's own TextFields.
    joinedSeam(nav_, "navigation");
    joinedSeam(prompt_, "prompter");
    errorListTab_->requireSeams();
}

void frmMain::setValueEntryServices(ValueEntryServices* s)
{
    entryServices_ = s;
    if (entry_)
        entry_->setServices(s);
    if (keyboard_)
        keyboard_->setServices(s);
}

// --- The start of editing and the controls' handlers ---

void frmMain::LoadDisplayTypes()
{
    displayTypes().LoadDisplay(*displayItems_, true);
}

void frmMain::FillSectionCombo()
{
    sections().FillSectionCombo(*sectionItems_);
    // Filling leaves no section chosen; SelectFirstSection or showSection sets one afterwards.
    cmbSection_->setCurrentIndex(-1);
}

void frmMain::SelectFirstSection()
{
    if (cmbSection_->count() > 0)
        cmbSection_->setCurrentIndex(0);
}

void frmMain::SelectDisplayType(const std::string& name)
{
    const int32_t at = displayItems_->findText(name);
    if (displayItems_->ListCount() == 0)
        return;
    // An unknown name gives -1 and falls back to entry 0. The handler is called by hand because
    // setting the index in code raises no activated signal.
    displayItems_->setListIndex(at >= 0 ? at : 0);
    cmbDisplay_Click();
}

void frmMain::PopulateRecord(const std::string& record, bool show)
{
    display().PopulateRecord(record, show);
}

void frmMain::ClearMainForm()
{
    display().ClearMainForm();
    // The commands on the abstract on screen, and on all of them from it,
    // wait for the next abstract to be shown.
    dispositionTab_->setAbstractCommandsEnabled(false);
}

bool frmMain::abstractShown() const
{
    // isHidden tells whether the panel itself was hidden, so the answer does not change while the
    // whole window is minimized or not yet on screen.
    return grid_->Rows() > 1 && !txtRecordNum_->text().trimmed().isEmpty() && !valuePanel_->isHidden();
}

void frmMain::cmbDisplay_Click()
{
    const int32_t selected = displayItems_->ListIndex();
    if (selected < 0)
        return;
    try {
        // The entry's item data is passed on, not its position in the list.
        display().cmbDisplay_Click(displayItems_->ItemData(selected), displayTypes());
    } catch (const FatalReport&) {
        // Caught ahead of the general handler so that a fatal report travels on to the caller.
        // Other exceptions are reported and end here, so callers such as SelectDisplayType carry
        // on.
        throw;
    } catch (const std::exception&) {
        shell::ReportError("frmMain", "cmbDisplay_Click", "Error in applying the display type", false);
    }
}

void frmMain::restoreFieldGrid()
{
    if (grid_->Rows() <= 1)
        cmbDisplay_Click();
}

void frmMain::cmbSection_Click()
{
    // Unlike the display types, a section is passed by its position in the list.
    sections().cmbSection_Click(sectionItems_->ListIndex());
}

void frmMain::grdFieldValue_Click()
{
    display().grdFieldValue_Click();
}

// --- RecordDisplayView ---

void frmMain::setRecordNumber(const std::string& text) { txtRecordNum_->setText(fromLatin1(text)); }

void frmMain::clearValueEntry() { valuePanel_->clear(); }

void frmMain::clearErrorList() { errorListTab_->clear(); }

void frmMain::clearErrorPane()
{
    errorListTab_->clear();
    editInfoTab_->clear();
}

void frmMain::setPanelCaption(const std::string& caption) { valuePanel_->setCaption(caption); }

// A position outside the list clears the choice: with 12 entries, 11 selects the last and 12 gives
// -1.
void frmMain::showSection(int32_t position)
{
    // A choice made in code raises no jump: the handler listens to the user's.
    cmbSection_->setCurrentIndex(position >= 0 && position < cmbSection_->count() ? position : -1);
}

void frmMain::setValueAreaEnabled(bool enabled) { valuePanel_->setValueAreaEnabled(enabled); }

bool frmMain::valueBoxEnabled() const { return valuePanel_->valueBoxEnabled(); }

bool frmMain::valueBoxVisible() const { return valuePanel_->valueBoxVisible(); }

void frmMain::enableValueBox() { valuePanel_->enableValueBox(); }

void frmMain::focusValueBox() { valuePanel_->focusValueBox(); }

void frmMain::focusOk() { valuePanel_->focusOk(); }

void frmMain::showMainPanel(bool shown)
{
    // The two are switched together because abstractShown reads the panel and abstractOpen reads
    // the navigation frame; setting one alone would make them disagree. The grid's own visibility
    // is not touched.
    valuePanel_->setVisible(shown);
    frameNavigation_->setVisible(shown);
}

void frmMain::setDefaultPointer() { widgets::SetDefaultPointer(); }

// --- NavigationBarView ---

void frmMain::setNavigationButtonEnabled(NavigationButton button, bool enabled)
{
    // Prev and Next sit on the top bar; the other navigation buttons belong to the error list tab.
    if (button == NavigationButton::cmdBkd)
        cmdBkd_->setEnabled(enabled);
    else if (button == NavigationButton::cmdFwd)
        cmdFwd_->setEnabled(enabled);
    else
        errorListTab_->setErringButtonEnabled(button, enabled);
}

void frmMain::setFailureRecRemaining(const std::string& t) { errorListTab_->setFailureRecRemaining(t); }

void frmMain::setFailureMsgRemaining(const std::string& t) { errorListTab_->setFailureMsgRemaining(t); }

void frmMain::showErrorTabs()
{
    // Changing the index raises currentChanged, so lowerTabChanged runs as it does for a user's
    // click, for instance hiding the user list when disposition was open.
    tabAbstrEdits_->setCurrentIndex(kErrorListTab);
    textTab_->openList(1);
}

std::string frmMain::recordNumber() const { return toLatin1(txtRecordNum_->text()); }

// --- EditorFrameView ---

bool frmMain::abstractOpen() const { return !frameNavigation_->isHidden(); }

bool frmMain::sectionListShown() const { return !cmbSection_->isHidden(); }

} // namespace quarnel::editor
