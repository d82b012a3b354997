/*
 * Builds the system configuration dialog in code and keeps its widgets in step with an options
 * form held by logic_. A command runs through act(), which reads the widgets into the form, lets
 * logic_ decide and then shows the form again, so decisions work on the form and not on the
 * widgets. The constructor creates the widgets first, because push() writes to them. Menu exit,
 * Close button, Escape and close box all end in tryClose(), where logic_ says whether the window
 * may go. The ConfigWindows methods at the end open the child dialogs on the same edit set, stores
 * and folders.
 */
#include "frmEdSetOptions.h"

#include "ConfigWidgets.h"
#include "EditRuns.h"
#include "SessionStores.h"
#include "WindowUtils.h"
#include "frmDelConfig.h"
#include "frmEdSetCnfg.h"
#include "frmEdSetRslt.h"
#include "frmFolderSelect.h"
#include "frmSaveConfig.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quarnel::editruns {

namespace {

// Object names and labels of the date boxes, both in the order of dates_. The same index selects
// the form's dates and dateEnabled entries and is cast to BoundDate in eventFilter(), so a new
// order here has to be carried through there as well.
constexpr std::array<const char*, 3> kDateNames{"LowerBDt", "UpperDXDt", "UpperFUDt"};
constexpr std::array<const char*, 3> kDateLabels{"Lower Bound Date:", "Upper Bound DX Date:", "Upper Bound FU Date:"};

QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Adding the first item to an empty combo box selects it, so the wanted selection is set last; -1
// leaves the box with nothing selected.
void fillCombo(QComboBox& box, const std::vector<std::string>& items, int32_t selected)
{
    box.clear();
    for (const std::string& item : items)
        box.addItem(qtext(item));
    box.setCurrentIndex(selected);
}

} // namespace

frmEdSetOptions::frmEdSetOptions(shell::SessionStores& stores, shell::SessionFolders& folders,
                                 shell::InProcessState& inProcess, shell::EditSettings& settings,
                                 shell::SessionObjects& objects, EditRuns& runs, QWidget* parent)
    : QDialog(parent), stores_(stores), folders_(folders), objects_(objects), runs_(runs),
      logic_(stores, folders, inProcess, settings, objects, runs, *this)
{
    setObjectName("frmEdSetOptions");
    build();
    logic_.Open();
    OptionsForm& f = logic_.form();
    // push() refills the display list only when its length changes and does not fill the edit set
    // list at all, so both are loaded here, once the logic has opened.
    fillCombo(*cmbDisplay_, f.displayTypes, f.display);
    fillCombo(*cmbEditSets_, f.editSets, f.editSet);
    push();
    widgets::CenterForm(*this);
}

void frmEdSetOptions::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    QMenu* file = menu->addMenu("&File");
    file->setObjectName("mnuFile");
    // Adds one menu command whose handler runs inside act(). The handler keeps its own copy of f,
    // since it lives on after build() returns. The action is handed back for callers that adjust
    // it further.
    auto entry = [this](QMenu* m, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = m->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, f] { act(f); });
        return a;
    };
    entry(file, "mnuNew", "&New", [this] { logic_.mnuNew(); });
    entry(file, "mnuOpen", "&Open...", [this] { logic_.mnuOpen(); });
    file->addSeparator();
    entry(file, "mnuSave", "&Save", [this] { logic_.mnuSave(); });
    entry(file, "mnuSaveAs", "Save &As...", [this] { logic_.mnuSaveAs(); });
    file->addSeparator();
    mnuSetDefault_ = entry(file, "mnuSetDefault", "Set as Default", [this] { logic_.mnuSetDefault(); });
    mnuSetDefault_->setCheckable(true);
    // The check mark follows the configuration only; the command leaves it.
    connect(mnuSetDefault_, &QAction::toggled, this, [this] {
        // A click on a checkable action flips its mark and emits toggled before triggered. With
        // the form at false, the click sets the mark to true, this handler puts it back to false,
        // and the pull() started by triggered reads false again. The blocker keeps the correction
        // from calling this handler a second time.
        const QSignalBlocker block(mnuSetDefault_);
        mnuSetDefault_->setChecked(logic_.form().setDefaultChecked);
    });
    file->addSeparator();
    entry(file, "mnuRemove", "Remove...", [this] { logic_.mnuRemove(); });
    file->addSeparator();
    QAction* exit = file->addAction("E&xit");
    exit->setObjectName("mnuExit");
    // Not wrapped in act() here, because tryClose() makes its own act() call and has to set
    // closing_ around it.
    connect(exit, &QAction::triggered, this, [this] { tryClose(); });
    // "&Help" is a command of the menu bar itself, not a menu.
    QAction* help = menu->addAction("&Help");
    help->setObjectName("mnuHelp");
    connect(help, &QAction::triggered, this, [this] { act([this] { logic_.mnuHelp(); }); });

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("SSTab1");
    layout->addWidget(tabs);

    // --- KETREL Configuration ---
    auto* ketrel = new QWidget;
    auto* k = new QVBoxLayout(ketrel);
    auto* lists = new QFormLayout;
    cmbEditSets_ = new QComboBox(ketrel);
    cmbEditSets_->setObjectName("cmbEditSets");
    cmbDisplay_ = new QComboBox(ketrel);
    cmbDisplay_->setObjectName("cmbDisplay");
    lists->addRow("Active Edit Set", cmbEditSets_);
    lists->addRow("Active Display Type", cmbDisplay_);
    k->addLayout(lists);

    auto* execution = new QGroupBox("Edit Execution Options", ketrel);
    auto* e = new QHBoxLayout(execution);
    cbSkipEmpty_ = checkBox("cbSkipEmpty", "Skip &Empty", execution);
    cbSkipFail_ = checkBox("cbSkipFail", "Skip &Failed", execution);
    cbSuppressWarn_ = checkBox("cbSuppressWarn", "Suppress &Warnings", execution);
    QPushButton* individual = namedButton("cmdIndividualEdits", "Configure Individual Edits", execution);
    for (QWidget* w : std::initializer_list<QWidget*>{cbSkipEmpty_, cbSkipFail_, cbSuppressWarn_, individual})
        e->addWidget(w);
    k->addWidget(execution);

    auto* points = new QGroupBox("Edit Execution Points", ketrel);
    auto* p = new QVBoxLayout(points);
    cbRunOnSave_ = checkBox("cbRunOnSave", "Run Record Edits When Abstract Saved", points);
    cbRunOnOpen_ = checkBox("cbRunOnOpen", "Run Record Edits When Abstract Opened", points);
    cbRunOnMove_ = checkBox("cbRunOnMove", "Run Multi-Field Edit on Movement to New Field", points);
    cbRunMulti_ = checkBox("cbRunMulti", "Run Multi-Field Edits if Single-Field Passed on Change", points);
    cbRunSingle_ = checkBox("cbRunSingle", "Run Single-Field Edit on Change of Field Value", points);
    for (QWidget* w : std::initializer_list<QWidget*>{cbRunOnSave_, cbRunOnOpen_, cbRunOnMove_, cbRunMulti_, cbRunSingle_})
        p->addWidget(w);
    k->addWidget(points);

    auto* bounds = new QGroupBox("Date Boundaries  (enter all dates in mmddccyy format, no slashes)", ketrel);
    auto* b = new QFormLayout(bounds);
    // Printable characters other than digits are discarded as they are typed.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), this);
    for (size_t i = 0; i < dates_.size(); ++i) {
        dates_[i] = new QLineEdit(bounds);
        dates_[i]->setObjectName(kDateNames[i]);
        dates_[i]->setMaxLength(8);
        dates_[i]->setValidator(digits);
        // Focus events of the box pass through eventFilter(), which checks the date when the user
        // leaves it.
        dates_[i]->installEventFilter(this);
        b->addRow(kDateLabels[i], dates_[i]);
        // textEdited reports typing but not setText(), so showing a date is not mistaken for
        // input.
        connect(dates_[i], &QLineEdit::textEdited, this, [this] { act([this] { logic_.dateTyped(); }); });
    }
    k->addWidget(bounds);

    auto* errors = new QGroupBox("Error Message Display", ketrel);
    auto* er = new QVBoxLayout(errors);
    chkErrors_ = checkBox("chkErrors", "Do not display error message on fields that are not in the current Display Type",
                          errors);
    er->addWidget(chkErrors_);
    k->addWidget(errors);
    QPushButton* results = namedButton("cmdResults", "Review Edit Activity", ketrel);
    k->addWidget(results, 0, Qt::AlignLeft);
    tabs->addTab(ketrel, "&KETREL Configuration");

    // --- Default Folders ---
    auto* folders = new QWidget;
    auto* fl = new QFormLayout(folders);
    // Makes one folder row and stores the new box in the member passed as text. The click handler
    // outlives build(), so it captures tag by value, unlike the lambda around it, which captures
    // by reference. Typing in the box has no handler of its own; pull() picks the text up at the
    // next decision.
    auto folderRow = [&](const char* label, const char* textName, const char* buttonName, QLineEdit*& text,
                         const char* tag) {
        text = new QLineEdit(folders);
        text->setObjectName(textName);
        QPushButton* select = namedButton(buttonName, "Select ...", folders);
        auto* row = new QHBoxLayout;
        row->addWidget(text, 1);
        row->addWidget(select);
        fl->addRow(label, row);
        connect(select, &QPushButton::clicked, this, [this, tag] { act([this, tag] { logic_.selectFolder(tag); }); });
    };
    folderRow("Raw Abstracts Folder", "txtRawAbstracts", "cmdRawAbstracts", txtRawAbstracts_,
              FolderSelectLogic::kRawAbstractsTag);
    folderRow("Reports Folder", "txtReports", "cmdReports", txtReports_, FolderSelectLogic::kReportsTag);
    tabs->addTab(folders, "Default Folders");

    // --- Misc ---
    auto* misc = new QWidget;
    auto* m = new QVBoxLayout(misc);
    auto* textEditing = new QGroupBox("Text Field Editing Options", misc);
    auto* te = new QVBoxLayout(textEditing);
    const std::array<const char*, 3> modes{"Unrestricted modification", "No modification", "Append only"};
    for (size_t i = 0; i < optTextMod_.size(); ++i) {
        optTextMod_[i] = new QRadioButton(modes[i], textEditing);
        optTextMod_[i]->setObjectName(QString("optTextMod_%1").arg(i));
        te->addWidget(optTextMod_[i]);
        // Text modes count from 1 while the buttons count from 0: the third button has i = 2 and
        // sets mode 3, and push() subtracts 1 again to find the button.
        connect(optTextMod_[i], &QRadioButton::clicked, this,
                [this, i] { act([this, i] { logic_.setTextMode(static_cast<int16_t>(i + 1)); }); });
    }
    m->addWidget(textEditing);
    auto* cr = new QGroupBox("Export Abstracts With CR", misc);
    auto* c = new QHBoxLayout(cr);
    // Index 0 must stay the Yes button: the click handler passes i == 0 as the choice, pull()
    // reads optCR_[0], and push() picks 0 for yes. Sharing the group box as parent makes the two
    // exclusive, separately from the text mode buttons.
    optCR_[0] = new QRadioButton("&Yes", cr);
    optCR_[1] = new QRadioButton("&No", cr);
    for (size_t i = 0; i < optCR_.size(); ++i) {
        optCR_[i]->setObjectName(QString("optCR_%1").arg(i));
        c->addWidget(optCR_[i]);
        connect(optCR_[i], &QRadioButton::clicked, this, [this, i] { act([this, i] { logic_.setCR(i == 0); }); });
    }
    m->addWidget(cr);
    auto* system = new QGroupBox("System Options", misc);
    auto* so = new QVBoxLayout(system);
    cbStore_ = checkBox("cbStore", "Store uncompressed original bundle to accepted bundle folder.", system);
    so->addWidget(cbStore_);
    so->addWidget(new QLabel("(A compressed version is always saved)", system));
    m->addWidget(system);
    m->addStretch();
    tabs->addTab(misc, "Misc");

    QPushButton* close = namedButton("cmdClose", "Close", this);
    layout->addWidget(close, 0, Qt::AlignRight);

    // Marks made only by the user's own clicks (clicked is never emitted
    // for a change made by the program).
    for (QCheckBox* box : {cbRunOnSave_, cbRunOnOpen_, cbRunOnMove_, cbRunMulti_, cbRunSingle_, cbSkipEmpty_,
                           cbSkipFail_, cbSuppressWarn_})
        connect(box, &QCheckBox::clicked, this, [this] { act([this] { logic_.optionClicked(); }); });
    // One click on this box runs two decisions, because toggled is emitted before clicked: first
    // runSingleChanged(), then optionClicked(), each with its own pull() and push(). Unlike
    // clicked, toggled also fires for setChecked(), so it relies on the signal blocking in push().
    connect(cbRunSingle_, &QCheckBox::toggled, this, [this] { act([this] { logic_.runSingleChanged(); }); });
    // activated is emitted for a choice made by the user and not for setCurrentIndex(), so filling
    // or showing the lists starts no decision.
    connect(cmbDisplay_, &QComboBox::activated, this, [this](int i) { act([this, i] { logic_.chooseDisplay(i); }); });
    connect(cmbEditSets_, &QComboBox::activated, this, [this](int i) { act([this, i] { logic_.chooseEditSet(i); }); });
    connect(individual, &QPushButton::clicked, this, [this] { act([this] { logic_.individualEdits(); }); });
    connect(close, &QPushButton::clicked, this, [this] { tryClose(); });
    connect(results, &QPushButton::clicked, this, [this] { act([this] { logic_.reviewEditActivity(); }); });
}

// The order matters: the decision must find the values now on screen in the form, and push() then
// overwrites the widgets with whatever the decision left there. A decision that opens a modal
// window holds push() back until that window has closed.
void frmEdSetOptions::act(const std::function<void()>& decision)
{
    pull();
    decision();
    push();
}

// The caption, the list contents and the enabled states travel only from the form to the widgets.
// The text mode is not read here either, because its buttons hand the choice to
// logic_.setTextMode().
void frmEdSetOptions::pull()
{
    OptionsForm& f = logic_.form();
    // Both indexes are -1 while nothing is selected, and the form takes over that value.
    f.display = cmbDisplay_->currentIndex();
    f.editSet = cmbEditSets_->currentIndex();
    f.skipEmpty = cbSkipEmpty_->isChecked();
    f.skipFail = cbSkipFail_->isChecked();
    f.suppressWarn = cbSuppressWarn_->isChecked();
    f.runOnSave = cbRunOnSave_->isChecked();
    f.runOnOpen = cbRunOnOpen_->isChecked();
    f.runOnMove = cbRunOnMove_->isChecked();
    f.runMulti = cbRunMulti_->isChecked();
    f.runSingle = cbRunSingle_->isChecked();
    for (size_t i = 0; i < dates_.size(); ++i)
        f.dates[i] = latin1(dates_[i]->text());
    f.chkErrors = chkErrors_->isChecked();
    f.crYes = optCR_[0]->isChecked();
    f.rawAbstracts = widgets::fileNameFromScreen(txtRawAbstracts_->text(), f.rawAbstracts);
    f.reports = widgets::fileNameFromScreen(txtReports_->text(), f.reports);
    f.setDefaultChecked = mnuSetDefault_->isChecked();
}

void frmEdSetOptions::push()
{
    const OptionsForm& f = logic_.form();
    // Showing values must not fire the handlers meant for the user's changes.
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    // The blockers are kept in a vector so that they last until the function returns.
    // findChildren() searches the whole widget tree below the dialog, but the default mark is a
    // QAction and not a widget, so it needs a blocker of its own.
    for (QObject* o : findChildren<QWidget*>())
        blocks.push_back(std::make_unique<QSignalBlocker>(o));
    blocks.push_back(std::make_unique<QSignalBlocker>(mnuSetDefault_));
    setWindowTitle(qtext(f.caption));
    if (cmbDisplay_->count() != static_cast<int>(f.displayTypes.size()))
        fillCombo(*cmbDisplay_, f.displayTypes, f.display);
    // A negative display index leaves the selection of this box as it is, and the next pull()
    // reads that selection back into the form. For the edit set a negative index clears the box.
    if (f.display >= 0)
        cmbDisplay_->setCurrentIndex(f.display);
    cmbEditSets_->setCurrentIndex(f.editSet);
    cbSkipEmpty_->setChecked(f.skipEmpty);
    cbSkipFail_->setChecked(f.skipFail);
    cbSuppressWarn_->setChecked(f.suppressWarn);
    cbRunOnSave_->setChecked(f.runOnSave);
    cbRunOnOpen_->setChecked(f.runOnOpen);
    cbRunOnMove_->setChecked(f.runOnMove);
    cbRunMulti_->setChecked(f.runMulti);
    cbRunMulti_->setEnabled(f.runMultiEnabled);
    cbRunSingle_->setChecked(f.runSingle);
    for (size_t i = 0; i < dates_.size(); ++i) {
        // setText() moves the cursor to the end, and push() runs after each typed character. If a
        // digit is inserted in the middle of 0112000, pull() has already copied the new text, both
        // sides are equal, and the cursor stays where the user is typing.
        if (latin1(dates_[i]->text()) != f.dates[i])
            dates_[i]->setText(qtext(f.dates[i]));
        dates_[i]->setEnabled(f.dateEnabled[i]);
    }
    chkErrors_->setChecked(f.chkErrors);
    optCR_[f.crYes ? 0 : 1]->setChecked(true);
    // The clamp keeps the index within 0 to 2 whatever mode the form holds: 0 becomes 1 and
    // selects button 0, 7 becomes 3 and selects button 2. The form's own value is not altered.
    optTextMod_[static_cast<size_t>(std::clamp<int16_t>(f.textMode, 1, 3) - 1)]->setChecked(true);
    txtRawAbstracts_->setText(widgets::fileNameOnScreen(f.rawAbstracts));
    txtReports_->setText(widgets::fileNameOnScreen(f.reports));
    cbStore_->setChecked(f.store);
    mnuSetDefault_->setChecked(f.setDefaultChecked);
}

bool frmEdSetOptions::eventFilter(QObject* watched, QEvent* e)
{
    // Leaving a box for another control checks it; a box, menu or other
    // window taking the focus for a moment does not.
    const auto leaving = [e] {
        if (e->type() != QEvent::FocusOut)
            return false;
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        return why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason;
    };
    // While tryClose() is asking logic_, focus changes must not start a date check of their own.
    if (leaving() && !closing_) {
        for (size_t i = 0; i < dates_.size(); ++i) {
            // Only the box that lost the focus is checked, and a disabled one is passed over.
            if (watched != dates_[i] || !dates_[i]->isEnabled())
                continue;
            bool valid = true;
            // The index doubles as the BoundDate value. act() returns nothing, so the verdict
            // comes back through the captured reference.
            act([this, i, &valid] { valid = logic_.leaveDate(static_cast<BoundDate>(i)); });
            if (!valid)
                dates_[i]->setFocus();
        }
    }
    // The event is passed on even after a refusal, so the line edit still does its own focus
    // handling.
    return QDialog::eventFilter(watched, e);
}

void frmEdSetOptions::tryClose()
{
    // Set before the decision, because anything logic_.Close() shows may take the focus from a
    // date box and bring eventFilter() into play.
    closing_ = true;
    bool close = false;
    act([this, &close] { close = logic_.Close(); });
    closing_ = false;
    if (close) {
        logic_.Unload();
        // The base class is named on purpose: a plain done() would reach the override below, which
        // calls tryClose() again without end. The dialog result is Accepted whichever way the user
        // left.
        QDialog::done(QDialog::Accepted);
        return;
    }
    // A date the window refused keeps the focus.
    for (QLineEdit* d : dates_) {
        // Goes through the boxes in the order of dates_ and stops at the first one refused. If no
        // date is at fault, the focus stays where it was.
        if (const auto refusal = EdSetOptionsLogic::ValidateBoundDate(latin1(d->text())); refusal.has_value()) {
            d->setFocus();
            break;
        }
    }
}

void frmEdSetOptions::done(int result)
{
    // Escape and the window's close box go the way of "Close".
    (void)result;
    // QDialog's accept() and reject() both arrive in done(), so overriding this one method catches
    // them; the result they pass has no effect.
    tryClose();
}

void frmEdSetOptions::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open when logic_ refuses. When it agrees,
    // QDialog::done() inside tryClose() hides the window instead.
    e->ignore();
    tryClose();
}

void frmEdSetOptions::showIndividualEdits()
{
    // The grid works on the active edit set itself. exec() returns only after the child has
    // closed, so a decision that opened it goes on with the edits as the user left them.
    frmEdSetCnfg grid(logic_.editSet(), this);
    grid.exec();
}

void frmEdSetOptions::showSaveConfig()
{
    // Shares the edit database and the active edit set with the logic, as the remove dialog below
    // does.
    frmSaveConfig dialog(stores_.gEditDB, logic_.editSet(), this);
    dialog.exec();
}

void frmEdSetOptions::showDelConfig()
{
    frmDelConfig dialog(stores_.gEditDB, logic_.editSet(), this);
    dialog.exec();
}

void frmEdSetOptions::showEditActivity()
{
    // Takes the run session, not the edit set, because the choice made there is for the following
    // runs.
    frmEdSetRslt activity(runs_.runSession(), this);
    activity.exec();
}

void frmEdSetOptions::showFolderSelect(const std::string& tag)
{
    // The tag tells the picker which of the two working folders is being chosen; build() supplies
    // it with each Select button.
    frmFolderSelect picker(folders_, objects_, tag, this);
    picker.exec();
}

} // namespace quarnel::editruns
