#include "frmMain.h"

#include "AppSession.h"
#include "ComError.h"
#include "DisplayTypes.h"
#include "ErrorReporter.h"
#include "FieldGrid.h"
#include "MessageBox.h"
#include "RecordDisplay.h"
#include "RecordProjects.h"
#include "RecordSections.h"
#include "VexFlexGrid.h"
#include "WindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quarnel::editor {

namespace {

QString q(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, bool enabled = true)
{
    auto* b = named(new QPushButton(caption, parent), name);
    b->setEnabled(enabled);
    return b;
}

QLabel* label(QWidget* parent, const char* caption, const char* name = nullptr)
{
    auto* l = new QLabel(caption, parent);
    if (name)
        l->setObjectName(name);
    return l;
}

const char* const kNoDescription = "No description available for this edit.";
const char* const kNoCorrection = "No error correction help available for this edit.";

} // namespace

frmMain::frmMain(shell::AppSession& session, EditorSession& editor, QWidget* parent)
    : QWidget(parent), s_(session), e_(editor)
{
    setObjectName("frmMain");
    setWindowTitle("Quarnel");
    auto* layout = new QVBoxLayout(this);
    buildTopBar(layout);

    auto* rows = new QSplitter(Qt::Vertical, this);
    auto* split = new QSplitter(Qt::Horizontal, rows);
    grid_ = named(new grid::VexFlexGrid(split), "grdFieldValue");
    grid_->setMinimumWidth(420);
    split->addWidget(grid_);
    split->addWidget(buildValuePanel());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    rows->addWidget(split);
    rows->addWidget(buildTabs());
    rows->setStretchFactor(0, 1);
    rows->setStretchFactor(1, 0);
    rows->setCollapsible(0, false);
    rows->setCollapsible(1, false);
    rows->setSizes({640, 240});
    layout->addWidget(rows, 1);

    InitAbstractGrid();
    grid_->setRows(1);
    grid_->setGridVisible(false);
    grid_->hide();
    frameNavigation_->hide();
    pannelMain_->hide();

    displayItems_ = std::make_unique<ComboBoxItems>(*cmbDisplay_);
    sectionItems_ = std::make_unique<ComboBoxItems>(*cmbSection_);
    totProjectItems_ = std::make_unique<ListWidgetItems>(*lstTotProject_);
    existProjectItems_ = std::make_unique<ListWidgetItems>(*lstExistProject_);

    connect(cmbDisplay_, &QComboBox::activated, this, [this] { cmbDisplay_Click(); });
    connect(cmbSection_, &QComboBox::activated, this, [this] { cmbSection_Click(); });
    connect(grid_, &grid::VexFlexGrid::Click, this, [this] { grdFieldValue_Click(); });
}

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
    bar->addWidget(txtRecordNum_);
    frameNavigation_ = named(new QFrame(this), "frameNavigation");
    auto* nav = new QHBoxLayout(frameNavigation_);
    nav->setContentsMargins(0, 0, 0, 0);
    QPushButton* prev = button(frameNavigation_, "cmdBkd", "Prev");
    prev->setToolTip("Prev Absolute Record");
    QPushButton* next = button(frameNavigation_, "cmdFwd", "Next");
    next->setToolTip("Next Absolute Record");
    nav->addWidget(prev);
    nav->addWidget(next);
    bar->addWidget(frameNavigation_);
    bar->addStretch(1);
    layout->addLayout(bar);
}

QWidget* frmMain::buildValuePanel()
{
    pannelMain_ = named(new QFrame(this), "pannelMain");
    auto* outer = new QVBoxLayout(pannelMain_);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlFldUpdate_ = named(new QGroupBox(pannelMain_), "pnlFldUpdate");
    outer->addWidget(pnlFldUpdate_);
    auto* v = new QVBoxLayout(pnlFldUpdate_);
    v->addWidget(label(pnlFldUpdate_, "Current Value"));
    picitems_ = named(new QFrame(pnlFldUpdate_), "picitems");
    auto* pv = new QHBoxLayout(picitems_);
    pv->setContentsMargins(0, 0, 0, 0);
    txtValidationVal_ = named(new QLineEdit(picitems_), "txtValidationVal");
    pv->addWidget(txtValidationVal_);
    v->addWidget(picitems_);
    v->addWidget(label(pnlFldUpdate_, "Select New Value"));
    ValidationList_ = named(new QListWidget(pnlFldUpdate_), "ValidationList");
    v->addWidget(ValidationList_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(pnlFldUpdate_, "cmdErase", "&Erase Value"));
    buttons->addWidget(button(pnlFldUpdate_, "cmdCancel", "&Cancel"));
    cmdOk_ = button(pnlFldUpdate_, "cmdOk", "&Ok");
    buttons->addWidget(cmdOk_);
    buttons->addWidget(button(pnlFldUpdate_, "cmdTables", "&Tables"));
    QPushButton* help = button(pnlFldUpdate_, "cmdFieldHelp", "?");
    help->setToolTip("Field help");
    buttons->addWidget(help);
    v->addLayout(buttons);
    return pannelMain_;
}

QWidget* frmMain::buildTabs()
{
    auto* tabs = named(new QTabWidget(this), "tabAbstrEdits");
    tabs->setMinimumHeight(180);

    // Disposition: the commands come with the disposition part; the counts
    // and undo buttons are filled by SetDisTabStatus.
    auto* disposition = new QWidget(tabs);
    auto* dg = new QGridLayout(disposition);
    auto* current = new QGroupBox("Current Record", disposition);
    auto* all = new QGroupBox("All Records", disposition);
    auto* undo = new QGroupBox("All Records", disposition);
    auto* counts = new QGroupBox("Counts", disposition);
    auto* cl = new QVBoxLayout(current);
    auto* al = new QVBoxLayout(all);
    auto* ul = new QVBoxLayout(undo);
    auto* nl = new QVBoxLayout(counts);
    const char* currentNames[3] = {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)"};
    const char* currentCaptions[3] = {"Hold", "Mark for Release", "Reject"};
    const char* allNames[3] = {"cmdAllRecs(0)", "cmdAllRecs(1)", "cmdAllRecs(2)"};
    const char* allCaptions[3] = {"Hold All", "Mark All", "Reject All"};
    const char* undoNames[3] = {"Command3", "Command5", "Command4"};
    const char* undoCaptions[3] = {"Un-hold", "Unmark", "Un-reject"};
    const char* countNames[3] = {"txtCount(0)", "txtCount(1)", "txtCount(2)"};
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(button(current, currentNames[i], currentCaptions[i], false));
        al->addWidget(button(all, allNames[i], allCaptions[i], false));
        ul->addWidget(button(undo, undoNames[i], undoCaptions[i], false));
        txtCount_[i] = named(new QLineEdit(counts), countNames[i]);
        txtCount_[i]->setReadOnly(true);
        nl->addWidget(txtCount_[i]);
    }
    for (QVBoxLayout* l : {cl, al, ul, nl})
        l->addStretch(1);
    dg->addWidget(current, 0, 0);
    dg->addWidget(all, 0, 1);
    dg->addWidget(undo, 0, 2);
    dg->addWidget(counts, 0, 3);
    auto* side = new QVBoxLayout;
    side->addWidget(label(disposition, "In Process"));
    txtInpro_ = named(new QLineEdit(disposition), "txtInpro");
    txtInpro_->setReadOnly(true);
    side->addWidget(txtInpro_);
    side->addWidget(button(disposition, "Release", "Release", false));
    side->addWidget(button(disposition, "cmdAbort", "Abort Bundle", false));
    side->addStretch(1);
    dg->addLayout(side, 0, 4);
    dg->setRowStretch(1, 1);
    auto* users = named(new QGroupBox(disposition), "pnlUsers");
    users->setAutoFillBackground(true);   // it stands over the tab's buttons
    auto* ug = new QVBoxLayout(users);
    ug->addWidget(label(users, "Select the user for whom you want to hold the abstract and click on Ok."));
    ug->addWidget(named(new QListWidget(users), "lstUsers"));
    ug->addWidget(button(users, "CmdlstOk", "Ok"));
    ug->addWidget(button(users, "CmdlstCancel", "Cancel"));
    users->hide();
    tabs->addTab(disposition, "&Disposition");

    // KETREL: the messages of the abstract and the fields of each, with the
    // erring-abstract buttons and counters (driven by the edit runs).
    auto* ketrel = new QWidget(tabs);
    auto* kg = new QGridLayout(ketrel);
    QLabel* header = label(ketrel, "Edit Results", "SSEdRsltHdr");
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    kg->addWidget(header, 0, 0, 1, 2);
    cmbErrors_ = named(new QComboBox(ketrel), "cmbErrors");
    kg->addWidget(cmbErrors_, 1, 0, 1, 2);
    lbErrMsg_ = label(ketrel, "", "lbErrMsg");
    lbErrMsg_->setWordWrap(true);
    lbErrMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbErrMsg_->setMinimumWidth(240);
    kg->addWidget(lbErrMsg_, 2, 0);
    auto* involved = new QVBoxLayout;
    involved->addWidget(label(ketrel, "Fields Involved"));
    lstFields_ = named(new QListWidget(ketrel), "lstFields");
    connect(lstFields_, &QListWidget::itemClicked, this, [this] { lstFields_Click(); });
    involved->addWidget(lstFields_);
    kg->addLayout(involved, 2, 1);
    auto* errNav = new QGroupBox("Errors Navigation", ketrel);
    auto* en = new QGridLayout(errNav);
    en->addWidget(label(errNav, "Records"), 0, 0);
    en->addWidget(label(errNav, "", "lblFailureRecRemaining"), 1, 0);
    en->addWidget(label(errNav, "Error Msgs"), 0, 1);
    en->addWidget(label(errNav, "", "lblFailureMsgRemaining"), 1, 1);
    QPushButton* errPrev = button(errNav, "cmdErrRecBwd", "Prev", false);
    errPrev->setToolTip("Prev Erring Record");
    QPushButton* errNext = button(errNav, "cmdErrRecFwd", "Next", false);
    errNext->setToolTip("Next Erring Record");
    en->addWidget(errPrev, 0, 2, 2, 1);
    en->addWidget(errNext, 0, 3, 2, 1);
    kg->addWidget(errNav, 3, 0, 1, 2);
    kg->setColumnStretch(1, 1);
    kg->setRowStretch(2, 1);
    tabs->addTab(ketrel, "&KETREL");

    auto* info = new QWidget(tabs);
    auto* ig = new QVBoxLayout(info);
    lblEditName_ = label(info, "", "lblEditName");
    ig->addWidget(lblEditName_);
    ig->addWidget(label(info, "", "lbEditName"));
    txtDescript_ = named(new QTextEdit(info), "txtDescript");
    txtCorrect_ = named(new QTextEdit(info), "txtCorrect");
    for (QTextEdit* t : {txtDescript_, txtCorrect_}) {
        t->setReadOnly(true);
        ig->addWidget(t);
    }
    txtDescript_->setPlainText(kNoDescription);
    txtCorrect_->setPlainText(kNoCorrection);
    tabs->addTab(info, "Edit I&nfo");

    auto* projects = new QWidget(tabs);
    auto* pg = new QGridLayout(projects);
    pg->addWidget(label(projects, "List Of Project IDs"), 0, 0);
    pg->addWidget(label(projects, "Existing Project ID on Abstract"), 0, 2);
    lstTotProject_ = named(new QListWidget(projects), "lstTotProject");
    lstExistProject_ = named(new QListWidget(projects), "lstExistProject");
    pg->addWidget(lstTotProject_, 1, 0, 3, 1);
    pg->addWidget(lstExistProject_, 1, 2, 3, 1);
    QPushButton* move = button(projects, "cmdMove", ">");
    move->setToolTip("Add the selected project");
    QPushButton* remove = button(projects, "cmdRemove", "<");
    remove->setToolTip("Remove the selected project");
    pg->addWidget(move, 1, 1);
    pg->addWidget(remove, 2, 1);
    QPushButton* apply = button(projects, "Command1", "Apply ");
    pg->addWidget(apply, 4, 2);
    connect(move, &QPushButton::clicked, this, [this] { this->projects().cmdMove_Click(); });
    connect(remove, &QPushButton::clicked, this, [this] { this->projects().cmdRemove_Click(); });
    connect(apply, &QPushButton::clicked, this, [this] { this->projects().Command1_Click(); });
    tabs->addTab(projects, "&Projects");

    auto* text = new QWidget(tabs);
    auto* tg = new QGridLayout(text);
    auto* textTabs = named(new QTabWidget(text), "tabMainText");
    textTabs->addTab(named(new QListWidget(textTabs), "lstDx"), " Text  &Dx.");
    textTabs->addTab(named(new QListWidget(textTabs), "lstRx"), " Text  &Rx.");
    textTabs->addTab(named(new QListWidget(textTabs), "lstMisc"), "&Misc.");
    tg->addWidget(textTabs, 0, 0, 2, 1);
    tg->addWidget(label(text, "ABSTRACT TEXT"), 0, 1);
    tg->addWidget(named(new QTextEdit(text), "txtAllText"), 1, 1);
    tg->addWidget(named(new QProgressBar(text), "pnlTextStatus"), 2, 1);
    tabs->addTab(text, "Text");
    return tabs;
}

void frmMain::ensureLogic()
{
    if (display_)
        return;
    if (!s_.gNAACCRLayout)
        throw ComError(91, "Quarnel", "Object variable or With block variable not set");
    NAACCRLayout& layout = *s_.gNAACCRLayout;
    displayTypes_ = std::make_unique<DisplayTypes>(s_.gEditDB, layout);
    projects_ = std::make_unique<RecordProjects>(s_, *totProjectItems_, *existProjectItems_);
    display_ = std::make_unique<RecordDisplay>(s_, e_, layout, *grid_, *this);
    display_->setProjects(projects_.get());
    display_->setNavigation(nav_);
    display_->setTextLists(text_);
    display_->setPrompter(prompt_);
    sections_ = std::make_unique<RecordSections>(e_, *grid_, *display_);
}

RecordDisplay& frmMain::display()
{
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

void frmMain::setNavigation(NavigationSeam* s)
{
    nav_ = s;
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
    if (display_)
        display_->setPrompter(s);
}

void frmMain::LoadDisplayTypes()
{
    displayTypes().LoadDisplay(*displayItems_, true);
}

void frmMain::FillSectionCombo()
{
    sections().FillSectionCombo(*sectionItems_);
    cmbSection_->setCurrentIndex(-1);
}

void frmMain::SelectDisplayType(const std::string& name)
{
    const int32_t at = displayItems_->findText(name);
    if (displayItems_->ListCount() == 0)
        return;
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
}

void frmMain::InitAbstractGrid()
{
    editor::InitAbstractGrid(*grid_);
}

void frmMain::cmbDisplay_Click()
{
    const int32_t selected = displayItems_->ListIndex();
    if (selected < 0)
        return;
    try {
        display().cmbDisplay_Click(displayItems_->ItemData(selected), displayTypes());
    } catch (const FatalReport&) {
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
    sections().cmbSection_Click(sectionItems_->ListIndex());
}

void frmMain::grdFieldValue_Click()
{
    display().grdFieldValue_Click();
}

void frmMain::lstFields_Click()
{
    const int32_t itemNo = involved_->InvolvedItemNo(cmbErrors_->currentIndex(), lstFields_->currentRow());
    display().lstFields_Click(itemNo);
}

void frmMain::setSortPictures()
{
    const std::string folder = s_.gBitmapsDir.empty() ? s_.gAppPath + "/Bitmaps" : s_.gBitmapsDir;
    grid_->setSortAscBMP(folder + "/up.bmp");
    grid_->setSortDscBMP(folder + "/dn.bmp");
}

bool frmMain::event(QEvent* e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
        setSortPictures();
    return QWidget::event(e);
}

void frmMain::setRecordNumber(const std::string& text)
{
    txtRecordNum_->setText(q(text));
}

void frmMain::clearValueEntry()
{
    txtValidationVal_->clear();
    ValidationList_->clear();
}

void frmMain::clearErrorList()
{
    cmbErrors_->clear();
    lstFields_->clear();
    lbErrMsg_->clear();
}

void frmMain::clearErrorPane()
{
    clearErrorList();
    lblEditName_->clear();
    txtDescript_->setPlainText(kNoDescription);
    txtCorrect_->setPlainText(kNoCorrection);
}

void frmMain::setPanelCaption(const std::string& caption)
{
    pnlFldUpdate_->setTitle(q(caption));
}

void frmMain::setValueAreaEnabled(bool enabled)
{
    picitems_->setEnabled(enabled);
}

bool frmMain::valueBoxEnabled() const
{
    return txtValidationVal_->isEnabled();
}

bool frmMain::valueBoxVisible() const
{
    return txtValidationVal_->isVisible();
}

void frmMain::enableValueBox()
{
    txtValidationVal_->setEnabled(true);
}

void frmMain::focusValueBox()
{
    txtValidationVal_->setFocus();
}

void frmMain::focusOk()
{
    cmdOk_->setFocus();
}

void frmMain::showMainPanel(bool shown)
{
    pannelMain_->setVisible(shown);
    frameNavigation_->setVisible(shown);
}

void frmMain::setDefaultPointer()
{
    shell::SetDefaultPointer();
}

void frmMain::setTxtCount(int index, const std::string& text)
{
    if (index >= 0 && index < 3)
        txtCount_[index]->setText(q(text));
}

std::string frmMain::txtCount(int index) const
{
    return index >= 0 && index < 3 ? txtCount_[index]->text().toLatin1().toStdString() : std::string();
}

void frmMain::setTxtInpro(const std::string& text)
{
    txtInpro_->setText(q(text));
}

void frmMain::setButtonEnabled(const std::string& controlName, bool enabled)
{
    if (auto* w = findChild<QWidget*>(q(controlName)))
        w->setEnabled(enabled);
}

} // namespace quarnel::editor
