#include "frmMain.h"

#include "AppSession.h"
#include "ComError.h"
#include "ContextHelp.h"
#include "DisplayTypes.h"
#include "ErrorReporter.h"
#include "FieldHelp.h"
#include "FieldGrid.h"
#include "frmEditInfo.h"
#include "MessageBox.h"
#include "RecordDisplay.h"
#include "RecordProjects.h"
#include "RecordSections.h"
#include "VbHelpers.h"
#include "VexFlexGrid.h"
#include "WindowUtils.h"
#include "frmTavUserID.h"
#include "NAACCRLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>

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

// The text box of the "Text" tab: every key, paste and drop goes through the
// text fields' rules before the box takes it; leaving the box writes back.
class AbstractTextBox : public QTextEdit {
public:
    AbstractTextBox(std::function<TextFields&()> fields, QWidget* parent)
        : QTextEdit(parent), fields_(std::move(fields))
    {
        setAcceptRichText(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->matches(QKeySequence::Paste)) {
            QTextEdit::keyPressEvent(e);
            return;
        }
        int32_t code = e->key();
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            code = TextFields::kKeyEnter;
        else if (e->key() == Qt::Key_Backspace)
            code = TextFields::kKeyBackspace;
        else if (e->key() == Qt::Key_Delete)
            code = TextFields::kKeyDelete;
        fields_().txtAllText_KeyDown(code);
        if (code == 0)
            return;
        if (!e->text().isEmpty()) {
            int32_t ascii = e->text().at(0).unicode();
            fields_().txtAllText_KeyPress(ascii);
            if (ascii == 0)
                return;
        }
        QTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source->hasText())
            return;
        const std::string taken = fields_().txtAllText_Paste(source->text().toLatin1().toStdString());
        textCursor().insertText(QString::fromLatin1(taken.data(), static_cast<qsizetype>(taken.size())));
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QTextEdit::focusOutEvent(e);
        fields_().txtAllText_LostFocus();
    }

private:
    std::function<TextFields&()> fields_;
};

QLabel* label(QWidget* parent, const char* caption, const char* name = nullptr)
{
    auto* l = new QLabel(caption, parent);
    if (name)
        l->setObjectName(name);
    return l;
}

// Runs `keyPress` on each key pressed in the control it watches, before the
// control sees it; the control does not see the keys it answers true to.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QWidget* watched, std::function<bool(const QKeyEvent&)> keyPress)
        : QObject(watched), keyPress_(std::move(keyPress))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && keyPress_(*static_cast<const QKeyEvent*>(e)))
            return true;
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<bool(const QKeyEvent&)> keyPress_;
};

// The engine pads its texts with blanks to the widths of the old tables;
// the window shows them without the padding.
QString shown(const std::string& s) { return q(vb::RTrim(s)); }

// A label without a buddy shows "&" as it is: the caption's doubled
// ampersands are shown once.
QString labelText(const std::string& caption) { return shown(caption).replace("&&", "&"); }

using shell::DispositionButton;

// The disposition commands that act from the abstract on screen.
const DispositionButton kAbstractCommands[] = {DispositionButton::cmdHeldAbs0, DispositionButton::cmdHeldAbs1,
                                               DispositionButton::cmdHeldAbs2, DispositionButton::cmdAllRecs0,
                                               DispositionButton::cmdAllRecs1, DispositionButton::cmdAllRecs2};

// Every button of the disposition tab with its control name and caption.
struct DispositionControl {
    DispositionButton button;
    const char* name;
    const char* caption;
};
constexpr DispositionControl kDispositionControls[] = {
    {DispositionButton::cmdHeldAbs0, "cmdHeldAbs(0)", "Hold"},
    {DispositionButton::cmdHeldAbs1, "cmdHeldAbs(1)", "Mark for Release"},
    {DispositionButton::cmdHeldAbs2, "cmdHeldAbs(2)", "Reject"},
    {DispositionButton::cmdAllRecs0, "cmdAllRecs(0)", "Hold All"},
    {DispositionButton::cmdAllRecs1, "cmdAllRecs(1)", "Mark All"},
    {DispositionButton::cmdAllRecs2, "cmdAllRecs(2)", "Reject All"},
    {DispositionButton::Command3, "Command3", "Un-hold"},
    {DispositionButton::Command4, "Command4", "Un-reject"},
    {DispositionButton::Command5, "Command5", "Unmark"},
    {DispositionButton::Release, "Release", "Release"},
    {DispositionButton::cmdAbort, "cmdAbort", "Abort Bundle"},
    {DispositionButton::CmdlstOk, "CmdlstOk", "Ok"},
    {DispositionButton::CmdlstCancel, "CmdlstCancel", "Cancel"},
};
// The table is read by the button's value.
constexpr bool inButtonOrder()
{
    for (std::size_t i = 0; i < std::size(kDispositionControls); ++i)
        if (static_cast<std::size_t>(kDispositionControls[i].button) != i)
            return false;
    return std::size(kDispositionControls) == shell::kDispositionButtons;
}
static_assert(inButtonOrder());

int slot(DispositionButton b) { return static_cast<int>(b); }
int slot(NavigationButton b) { return static_cast<int>(b); }

const char* const kNoDescription = "No description available for this edit.";
const char* const kNoCorrection = "No error correction help available for this edit.";

} // namespace

frmMain::frmMain(shell::AppSession& session, EditorSession& editor, QWidget* parent)
    : QWidget(parent), s_(session), e_(editor)
{
    setObjectName("frmMain");
    setWindowTitle("Quarnel");
    qApp->installEventFilter(this);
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
    grid_->installEventFilter(this);
}

frmMain::~frmMain()
{
    delete editInfo_;
}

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
        if (!nav_)
            return false;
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
        return ascii == 0;
    });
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
    navButtons_[slot(NavigationButton::cmdBkd)] = prev;
    navButtons_[slot(NavigationButton::cmdFwd)] = next;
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
    // Only the person's typing moves the pick list, not text set by the program.
    connect(txtValidationVal_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (prompt_)
            prompt_->ValueTyped(text.toLatin1().toStdString());
    });
    // Enter in the value box is the editor's OK.
    connect(txtValidationVal_, &QLineEdit::returnPressed, this, [this] {
        if (prompt_)
            prompt_->ValueEntered();
    });
    new KeyPressFilter(txtValidationVal_, [this](const QKeyEvent& key) {
        if (key.key() != Qt::Key_F4 || !prompt_ || !fieldGridVisible())
            return false;
        prompt_->F4Lookup();
        return true;
    });
    pv->addWidget(txtValidationVal_);
    v->addWidget(picitems_);
    v->addWidget(label(pnlFldUpdate_, "Select New Value"));
    ValidationList_ = named(new QListWidget(pnlFldUpdate_), "ValidationList");
    connect(ValidationList_, &QListWidget::itemClicked, this, [this] {
        if (prompt_)
            prompt_->ValidationList_Click();
    });
    connect(ValidationList_, &QListWidget::itemDoubleClicked, this, [this] {
        if (prompt_)
            prompt_->ValidationList_DblClick();
    });
    v->addWidget(ValidationList_, 1);
    // OK and Tables come first, at the panel's left: a look-up window along
    // the right edge of the screen leaves them in view while a code is picked.
    auto* buttons = new QHBoxLayout;
    QPushButton* erase = button(pnlFldUpdate_, "cmdFldErase", "&Erase Value");
    QPushButton* cancel = cmdFldCancel_ = button(pnlFldUpdate_, "cmdFldCancel", "&Cancel");
    cmdOk_ = button(pnlFldUpdate_, "cmdOk", "&Ok");
    connect(cmdOk_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Enter in the value box and the pick list's double click reach OK
    // through the look-ups, which own the box's typing.
    connect(erase, &QPushButton::clicked, this, [this] { valueEntry().cmdFldErase_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { valueEntry().cmdFldCancel_Click(); });
    buttons->addWidget(cmdOk_);
    QPushButton* tables = button(pnlFldUpdate_, "cmdTables", "&Tables");
    connect(tables, &QPushButton::clicked, this, [this] {
        if (prompt_)
            prompt_->cmdTables_Click();
    });
    buttons->addWidget(tables);
    buttons->addWidget(erase);
    buttons->addWidget(cancel);
    QPushButton* help = button(pnlFldUpdate_, "cmdFldHelp", "?");
    help->setToolTip("Field help");
    connect(help, &QPushButton::clicked, this, [this] { cmdFldHelp_Click(e_.gCurrentItemNo); });
    buttons->addWidget(help);
    buttons->addStretch(1);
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
    // Each button runs its command through the disposition seam.
    const auto command = [this](QWidget* parent, DispositionButton b, bool enabled) {
        const DispositionControl& c = kDispositionControls[slot(b)];
        QPushButton* made = button(parent, c.name, c.caption, enabled);
        dispositionButtons_[slot(b)] = made;
        connect(made, &QPushButton::clicked, this, [this, b] {
            if (disposition_)
                disposition_->DispositionButton_Click(b);
        });
        return made;
    };
    const DispositionButton currentButtons[3] = {DispositionButton::cmdHeldAbs0, DispositionButton::cmdHeldAbs1,
                                                 DispositionButton::cmdHeldAbs2};
    const DispositionButton allButtons[3] = {DispositionButton::cmdAllRecs0, DispositionButton::cmdAllRecs1,
                                             DispositionButton::cmdAllRecs2};
    const DispositionButton undoButtons[3] = {DispositionButton::Command3, DispositionButton::Command5,
                                              DispositionButton::Command4};
    const char* countNames[3] = {"txtCount(0)", "txtCount(1)", "txtCount(2)"};
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(command(current, currentButtons[i], false));
        al->addWidget(command(all, allButtons[i], false));
        ul->addWidget(command(undo, undoButtons[i], false));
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
    side->addWidget(command(disposition, DispositionButton::Release, false));
    side->addWidget(command(disposition, DispositionButton::cmdAbort, false));
    side->addStretch(1);
    dg->addLayout(side, 0, 4);
    dg->setRowStretch(1, 1);
    auto* users = named(new QGroupBox(disposition), "pnlUsers");
    users->setAutoFillBackground(true);   // it stands over the tab's buttons
    auto* ug = new QVBoxLayout(users);
    ug->addWidget(label(users, "Select the user for whom you want to hold the abstract and click on Ok."));
    lstUsers_ = named(new QListWidget(users), "lstUsers");
    ug->addWidget(lstUsers_);
    ug->addWidget(command(users, DispositionButton::CmdlstOk, true));
    ug->addWidget(command(users, DispositionButton::CmdlstCancel, true));
    users->hide();
    tabs->addTab(disposition, "&Disposition");

    // KETREL: the messages of the abstract and the fields of each, with the
    // erring-abstract buttons and counters (driven by the edit runs).
    auto* ketrel = new QWidget(tabs);
    auto* kg = new QGridLayout(ketrel);
    QLabel* header = SSEdRsltHdr_ = label(ketrel, "Edit Results", "SSEdRsltHdr");
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    kg->addWidget(header, 0, 0, 1, 2);
    cmbErrors_ = named(new QComboBox(ketrel), "cmbErrors");
    // The person's choice of a message, also of the one chosen already (it
    // moves to its field again); and the choice the error list makes itself.
    connect(cmbErrors_, &QComboBox::activated, this, [this](int index) {
        if (errorList_)
            errorList_->cmbErrors_Click(index);
    });
    connect(cmbErrors_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (selectingError_ && errorList_)
            errorList_->cmbErrors_Click(index);
    });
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
    lblFailureRecRemaining_ = label(errNav, "", "lblFailureRecRemaining");
    en->addWidget(lblFailureRecRemaining_, 1, 0);
    en->addWidget(label(errNav, "Error Msgs"), 0, 1);
    lblFailureMsgRemaining_ = label(errNav, "", "lblFailureMsgRemaining");
    en->addWidget(lblFailureMsgRemaining_, 1, 1);
    QPushButton* errPrev = button(errNav, "cmdErrRecBwd", "Prev", false);
    errPrev->setToolTip("Prev Erring Record");
    QPushButton* errNext = button(errNav, "cmdErrRecFwd", "Next", false);
    errNext->setToolTip("Next Erring Record");
    en->addWidget(errPrev, 0, 2, 2, 1);
    en->addWidget(errNext, 0, 3, 2, 1);
    navButtons_[slot(NavigationButton::cmdErrRecBwd)] = errPrev;
    navButtons_[slot(NavigationButton::cmdErrRecFwd)] = errNext;
    // The navigation joins once the edit runs begin; the buttons run nothing before.
    const std::pair<NavigationButton, void (NavigationSeam::*)()> moves[] = {
        {NavigationButton::cmdBkd, &NavigationSeam::cmdBkd_Click},
        {NavigationButton::cmdFwd, &NavigationSeam::cmdFwd_Click},
        {NavigationButton::cmdErrRecBwd, &NavigationSeam::cmdErrRecBwd_Click},
        {NavigationButton::cmdErrRecFwd, &NavigationSeam::cmdErrRecFwd_Click}};
    for (const auto& [b, move] : moves)
        connect(navButtons_[slot(b)], &QPushButton::clicked, this, [this, move = move] {
            if (nav_)
                (nav_->*move)();
        });
    kg->addWidget(errNav, 3, 0, 1, 2);
    kg->setColumnStretch(1, 1);
    kg->setRowStretch(2, 1);
    tabs->addTab(ketrel, "&KETREL");

    auto* info = new QWidget(tabs);
    auto* ig = new QVBoxLayout(info);
    lblEditName_ = label(info, "", "lblEditName");
    ig->addWidget(lblEditName_);
    lbEditName_ = label(info, "", "lbEditName");
    ig->addWidget(lbEditName_);
    SSTab1_ = named(new QTabWidget(info), "SSTab1");
    txtCorrect_ = named(new QTextEdit(SSTab1_), "txtCorrect");
    txtDescript_ = named(new QTextEdit(SSTab1_), "txtDescript");
    SSTab1_->addTab(txtCorrect_, "Edit &Help");
    SSTab1_->addTab(txtDescript_, "Descr.");
    for (QTextEdit* t : {txtDescript_, txtCorrect_})
        t->setReadOnly(true);
    ig->addWidget(SSTab1_, 1);
    QPushButton* expand = button(info, "cmdExpand", "&Open");
    connect(expand, &QPushButton::clicked, this, [this] { cmdExpand_Click(); });
    ig->addWidget(expand, 0, Qt::AlignRight);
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
    tabMainText_ = named(new QTabWidget(text), "tabMainText");
    const char* listNames[3] = {"lstDx", "lstRx", "lstMisc"};
    const char* listCaptions[3] = {" Text  &Dx.", " Text  &Rx.", "&Misc."};
    for (int i = 0; i < 3; ++i) {
        textLists_[i] = named(new QListWidget(tabMainText_), listNames[i]);
        tabMainText_->addTab(textLists_[i], listCaptions[i]);
        connect(textLists_[i], &QListWidget::itemClicked, this, [this, i] { textFields().list_Click(i); });
    }
    connect(tabMainText_, &QTabWidget::currentChanged, this, [this] { textFields().tabMainText_Change(); });
    tg->addWidget(tabMainText_, 0, 0, 2, 1);
    tg->addWidget(label(text, "ABSTRACT TEXT"), 0, 1);
    txtAllText_ = named(new AbstractTextBox([this]() -> TextFields& { return textFields(); }, text), "txtAllText");
    tg->addWidget(txtAllText_, 1, 1);
    pnlTextStatus_ = named(new QProgressBar(text), "pnlTextStatus");
    tg->addWidget(pnlTextStatus_, 2, 1);
    tabs->addTab(text, "Text");
    tabAbstrEdits_ = tabs;
    pnlUsers_ = users;
    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        const int previous = lastLowerTab_;
        lastLowerTab_ = tab;
        if (display_)
            textFields().tabAbstrEdits_Change(previous, tab);
    });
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
    entry_ = std::make_unique<ValueEntry>(s_, e_, layout, *grid_, *this);
    entry_->setServices(entryServices_);
    textFields_ = std::make_unique<TextFields>(s_, layout, *this);
    textFields_->FillTextLists();
    keyboard_ = std::make_unique<KeyboardCommands>(s_, e_, layout, *grid_, *display_, *this);
    keyboard_->setServices(entryServices_);
    if (!text_)
        display_->setTextLists(textFields_.get());
}

void frmMain::cmdExpand_Click()
{
    // One window for every "&Open": a later one replaces its caption and text.
    if (!editInfo_)
        editInfo_ = new frmEditInfo();
    const std::string name = lblEditName_->text().toLatin1().toStdString();
    if (SSTab1_->currentIndex() == 0)
        editInfo_->ShowEditHelp(name, txtCorrect_->toPlainText().toLatin1().toStdString());
    else
        editInfo_->ShowEditDescription(name, txtDescript_->toPlainText().toLatin1().toStdString());
}

KeyboardCommands& frmMain::keyboard()
{
    ensureLogic();
    return *keyboard_;
}

void frmMain::selectPick(int32_t position)
{
    ValidationList_->setCurrentRow(position);
}

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    // The grid control makes its header row current whenever it is resized
    // (the window laid out, the user resizing it): once the resize is done,
    // the selected field's row is current and in view again.
    // The shown columns follow the grid's width (the window resized, a
    // scroll bar come or gone).
    if (grid_ && e->type() == QEvent::Resize && watched == grid_->innerGrid()->viewport()) {
        FitFieldColumns(*grid_);
        return QWidget::eventFilter(watched, e);
    }
    if (watched == grid_ && e->type() == QEvent::Resize && display_) {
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
    switch (key->key()) {
    case Qt::Key_F5: code = KeyboardCommands::kKeyF5; break;
    case Qt::Key_Up: code = KeyboardCommands::kKeyUp; break;
    case Qt::Key_Down: code = KeyboardCommands::kKeyDown; break;
    default: return QWidget::eventFilter(watched, e);
    }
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
    while (named && named->objectName().isEmpty())
        named = named->parent();
    const bool moved = keyboard().Form_KeyDown(code, shift, named ? named->objectName().toStdString() : "?");
    // The grid would move its row a second time.
    return moved && (focus == grid_ || grid_->isAncestorOf(focus));
}

void frmMain::keepSelectedRowInView()
{
    const int32_t f = e_.gCurrentField;
    if (!display_ || !abstractShown() || f < 1 || f > e_.gFieldsCount)
        return;
    const int32_t row = s_.gNAACCRLayout->FieldRow(static_cast<int16_t>(f));
    if (row >= 1 && row < grid_->Rows()) {
        display_->ScrollToField();
        grid_->setCol(kColValue);
    }
}

TextFields& frmMain::textFields()
{
    ensureLogic();
    return *textFields_;
}

ValueEntry& frmMain::valueEntry()
{
    ensureLogic();
    return *entry_;
}

void frmMain::setValueEntryServices(ValueEntryServices* s)
{
    entryServices_ = s;
    if (entry_)
        entry_->setServices(s);
    if (keyboard_)
        keyboard_->setServices(s);
}

void frmMain::cmdOK_Click()
{
    valueEntry().cmdOK_Click();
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

void frmMain::requireSeams() const
{
    // The text lists default to the window's own TextFields.
    joinedSeam(nav_, "navigation");
    joinedSeam(prompt_, "prompter");
    joinedSeam(involved_, "involved-field list");
    joinedSeam(errorList_, "error list");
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
    for (DispositionButton b : kAbstractCommands)
        setButtonEnabled(b, false);
}

bool frmMain::abstractShown() const
{
    return grid_->Rows() > 1 && !txtRecordNum_->text().trimmed().isEmpty() && !pannelMain_->isHidden();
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
    InvolvedFieldSeam& involved = joinedSeam(involved_, "involved-field list");
    const int32_t itemNo = involved.InvolvedItemNo(cmbErrors_->currentIndex(), lstFields_->currentRow());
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

void frmMain::showSection(int32_t position)
{
    // A choice made in code raises no jump: the handler listens to the user's.
    cmbSection_->setCurrentIndex(position >= 0 && position < cmbSection_->count() ? position : -1);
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

std::string frmMain::valueText() const
{
    return txtValidationVal_->text().toLatin1().toStdString();
}

void frmMain::setValueText(const std::string& text)
{
    const QSignalBlocker quiet(txtValidationVal_);
    txtValidationVal_->setText(q(text));
}

int32_t frmMain::pickEntryCount() const
{
    return ValidationList_->count();
}

std::string frmMain::pickEntryText(int32_t position) const
{
    const QListWidgetItem* item = ValidationList_->item(position);
    return item ? item->text().toLatin1().toStdString() : std::string();
}

int32_t frmMain::pickSelected() const
{
    return ValidationList_->currentRow();
}

void frmMain::clearMainLists()
{
    clearErrorList();
    ValidationList_->clear();
}

void frmMain::processEvents()
{
    QApplication::processEvents();
}

void frmMain::addEntry(int list, const std::string& text, int32_t itemNo)
{
    auto* item = new QListWidgetItem(q(text), textLists_[list]);
    item->setData(Qt::UserRole, itemNo);
}

int32_t frmMain::entryCount(int list) const
{
    return textLists_[list]->count();
}

std::string frmMain::entryText(int list, int32_t position) const
{
    const QListWidgetItem* item = textLists_[list]->item(position);
    return item ? item->text().toLatin1().toStdString() : std::string();
}

void frmMain::setEntryText(int list, int32_t position, const std::string& text)
{
    if (QListWidgetItem* item = textLists_[list]->item(position))
        item->setText(q(text));
}

int32_t frmMain::entryItemNo(int list, int32_t position) const
{
    const QListWidgetItem* item = textLists_[list]->item(position);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

int32_t frmMain::selectedEntry(int list) const
{
    return textLists_[list]->currentRow();
}

void frmMain::selectEntry(int list, int32_t position)
{
    const QSignalBlocker quiet(textLists_[list]);
    textLists_[list]->setCurrentRow(position);
}

std::string frmMain::tabCaption(int tab) const
{
    return tabMainText_->tabText(tab).toLatin1().toStdString();
}

void frmMain::setTabCaption(int tab, const std::string& caption)
{
    tabMainText_->setTabText(tab, q(caption));
}

int frmMain::currentTextTab() const
{
    return tabMainText_->currentIndex();
}

void frmMain::setCurrentTextTab(int tab)
{
    const QSignalBlocker quiet(tabMainText_);
    tabMainText_->setCurrentIndex(tab);
}

std::string frmMain::text() const
{
    return txtAllText_->toPlainText().toLatin1().toStdString();
}

void frmMain::setText(const std::string& text)
{
    const QSignalBlocker quiet(txtAllText_);
    txtAllText_->setPlainText(q(text));
}

void frmMain::setLocked(bool locked)
{
    txtAllText_->setReadOnly(locked);
}

void frmMain::caretToEnd()
{
    txtAllText_->moveCursor(QTextCursor::End);
}

void frmMain::setPercentage(int32_t percent)
{
    static_cast<QProgressBar*>(pnlTextStatus_)->setValue(percent);
}

void frmMain::hideUsersPanel()
{
    pnlUsers_->hide();
}

void frmMain::refreshDispositionTab()
{
    shell::InProcessStore(s_).SetDisTabStatus(*this);
}

void frmMain::showMainPanel(bool shown)
{
    pannelMain_->setVisible(shown);
    frameNavigation_->setVisible(shown);
}

void frmMain::setDefaultPointer()
{
    widgets::SetDefaultPointer();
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

void frmMain::setButtonEnabled(DispositionButton button, bool enabled)
{
    dispositionButtons_[slot(button)]->setEnabled(enabled);
}

bool frmMain::abstractOpen() const { return !frameNavigation_->isHidden(); }

bool frmMain::sectionListShown() const { return !cmbSection_->isHidden(); }

// --- ErrorListView ---

void frmMain::clearErrors() { cmbErrors_->clear(); }

void frmMain::addError(const std::string& message)
{
    const QSignalBlocker quiet(cmbErrors_);
    cmbErrors_->addItem(shown(message));
    cmbErrors_->setCurrentIndex(-1);
}

int32_t frmMain::errorCount() const { return cmbErrors_->count(); }

void frmMain::selectError(int32_t index)
{
    const QScopedValueRollback<bool> selecting(selectingError_, true);
    cmbErrors_->setCurrentIndex(index);
}

void frmMain::clearFields() { lstFields_->clear(); }

void frmMain::addField(const std::string& field) { lstFields_->addItem(q(field)); }

int32_t frmMain::fieldCount() const { return lstFields_->count(); }

void frmMain::selectField(int32_t index) { lstFields_->setCurrentRow(index); }

void frmMain::setResultHeader(const std::string& caption) { SSEdRsltHdr_->setText(q(caption)); }

void frmMain::setMessageCaption(const std::string& caption)
{
    lbEditName_->setText(labelText(caption));
    lbErrMsg_->setText(labelText(caption));
}

void frmMain::setEditNameLabel(const std::string& caption) { lblEditName_->setText(shown(caption)); }

void frmMain::setDescription(const std::string& t) { txtDescript_->setPlainText(q(t).replace("\r\n", "\n")); }

void frmMain::setCorrection(const std::string& t) { txtCorrect_->setPlainText(q(t).replace("\r\n", "\n")); }

// --- NavigationBarView ---

void frmMain::setNavigationButtonEnabled(NavigationButton button, bool enabled)
{
    navButtons_[slot(button)]->setEnabled(enabled);
}

void frmMain::setFailureRecRemaining(const std::string& t) { lblFailureRecRemaining_->setText(q(t)); }

void frmMain::setFailureMsgRemaining(const std::string& t) { lblFailureMsgRemaining_->setText(q(t)); }

void frmMain::showErrorTabs()
{
    tabAbstrEdits_->setCurrentIndex(1);
    tabMainText_->setCurrentIndex(1);
}

std::string frmMain::recordNumber() const { return txtRecordNum_->text().toLatin1().toStdString(); }

// --- ValuePanelView ---

void frmMain::showFieldValue(const std::string& value, int32_t maxLength)
{
    txtValidationVal_->setMaxLength(std::max(1, maxLength));
    txtValidationVal_->setText(q(value));
    txtValidationVal_->end(false);
}

void frmMain::showPickList(const std::vector<std::string>& entries, int32_t selected)
{
    const QSignalBlocker quiet(ValidationList_);
    ValidationList_->clear();
    for (const std::string& entry : entries)
        ValidationList_->addItem(q(entry));
    ValidationList_->setCurrentRow(selected);
    if (selected >= 0)
        ValidationList_->scrollToItem(ValidationList_->item(selected));
}

void frmMain::showPickSelection(int32_t selected)
{
    const QSignalBlocker quiet(ValidationList_);
    ValidationList_->setCurrentRow(selected);
    if (selected < 0)
        ValidationList_->clearSelection();
    else
        ValidationList_->scrollToItem(ValidationList_->item(selected));
}

void frmMain::clickOk() { cmdOk_->click(); }

void frmMain::focusOkIfShown()
{
    if (cmdOk_->isEnabled() && cmdOk_->isVisible())
        cmdOk_->setFocus();
}

bool frmMain::fieldGridVisible() const { return grid_->isVisible(); }

void frmMain::setFieldHelpContext(int32_t itemNo)
{
    // The value panel's own controls: other panels of the window have an OK
    // and a Cancel too.
    for (QWidget* control : std::initializer_list<QWidget*>{txtValidationVal_, ValidationList_, cmdOk_, cmdFldCancel_})
        shell::SetHelpContext(control, itemNo);
}

// --- UserListView ---

void frmMain::fillUserList() { shell::FillUserList(s_, *lstUsers_); }

void frmMain::showUsersPanel(bool visible)
{
    if (visible) {
        // A frame over the tab, not in its layout: placed near the tab's
        // top left at the size its list and buttons ask for.
        // The list gives up height where the tab is lower than it.
        QSize size = pnlUsers_->sizeHint();
        if (const QWidget* tab = pnlUsers_->parentWidget())
            size.setHeight(std::max(pnlUsers_->minimumSizeHint().height(), std::min(size.height(), tab->height() - 34)));
        pnlUsers_->move(16, 30);
        pnlUsers_->resize(size);
        pnlUsers_->raise();
    }
    pnlUsers_->setVisible(visible);
}

std::string frmMain::selectedUser() const
{
    const QListWidgetItem* item = lstUsers_->currentItem();
    if (!item || !item->isSelected())
        return {};
    return item->text().toLatin1().toStdString();
}

} // namespace quarnel::editor
