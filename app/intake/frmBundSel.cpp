/*
 * Builds the dialog in which a raw bundle is picked and described, and the small box that lists
 * why a bundle was rejected. The dialog decides little itself: user events go to `logic_` or
 * `intake_`, and both were given this same object as their view, so they read the entries and
 * change the widgets through its methods. File names are kept as bytes beside their screen form,
 * and the bytes are what is handed back. Changes the window makes to the source box run under
 * `settingSource_`, so that they are not taken for typing.
 */
#include "frmBundSel.h"

#include "WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace quarnel::intake {

namespace {

// Each byte becomes one character and `l1` turns it back, so Latin-1 text survives the round trip;
// a character outside Latin-1 typed by the user does not. File names go through the `widgets`
// conversions instead.
QString q(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<qsizetype>(s.size())); }
std::string l1(const QString& s) { return s.toLatin1().toStdString(); }

// Returns the pointer it was given, with its own type, so a widget can be created, named and
// stored or laid out in one expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

// `logic_` receives `*this` before any widget exists. Nothing may call the view methods until the
// body below has created the widgets they use.
frmBundSel::frmBundSel(shell::SessionStores& stores, shell::SessionFolders& folders,
                       shell::InProcessState& inProcess, shell::EditSettings& settings,
                       shell::SessionObjects& objects, IntakeHooks hooks, QWidget* parent)
    : QDialog(parent), logic_(stores, folders, settings, objects, *this)
{
    setObjectName("frmBundSel");
    setWindowTitle("Select Raw Bundle");
    setModal(true);
    auto* grid = new QGridLayout(this);

    auto* left = new QVBoxLayout;
    left->addWidget(named(new QLabel("Select Bundle", this), "Label1"));
    File1_ = named(new QListWidget(this), "File1");
    left->addWidget(File1_);
    left->addWidget(named(new QLabel("Selected Bundle", this), "Label2"));
    // A name from a folder other accounts write, shown as it stands.
    lblSelFileName_ = named(new QLabel(this), "lblSelFileName");
    // A QLabel left to guess the format would render a name holding markup, such as
    // "<b>X</b>.DAT", instead of showing its characters.
    lblSelFileName_->setTextFormat(Qt::PlainText);
    lblSelFileName_->setFrameShape(QFrame::Panel);
    left->addWidget(lblSelFileName_);
    grid->addLayout(left, 0, 0, 3, 1);

    auto* drive = named(new QGroupBox("Select Source Drive", this), "Frame2");
    auto* dl = new QVBoxLayout(drive);
    optDefault_ = named(new QRadioButton("Raw Bundle Folder", drive), "optDefault");
    optDriveA_ = named(new QRadioButton("Use A: Drive", drive), "optDriveA");
    Label3_ = named(new QLabel(drive), "Label3");
    Label3_->setTextFormat(Qt::PlainText);
    Label3_->setWordWrap(true);
    DirA_ = named(new QLineEdit(drive), "DirA");
    // Stays closed until `chooseSourceOption(true)` opens it.
    DirA_->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(optDefault_), static_cast<QWidget*>(optDriveA_),
                       static_cast<QWidget*>(Label3_), static_cast<QWidget*>(DirA_)})
        dl->addWidget(w);
    auto* right = new QVBoxLayout;
    right->addWidget(drive);

    auto* entries = new QGridLayout;
    entries->addWidget(named(new QLabel("Date Bundle Received ", this), "Label4"), 0, 0);
    mskDate_ = named(new QLineEdit(this), "mskDate");
    // The mask enforces digits and their places, not a real date: 99/99/9999 can be typed. An
    // untouched field reads as "//", not as empty, so `dateText` never gives an empty string to
    // test for.
    mskDate_->setInputMask("99/99/9999");
    entries->addWidget(mskDate_, 0, 1);
    entries->addWidget(named(new QLabel("mm/dd/yyyy", this), "Label5"), 0, 2);
    entries->addWidget(named(new QLabel("Source of Bundle", this), "lblSource"), 1, 0);
    cmbSource_ = named(new QComboBox(this), "cmbSource");
    cmbSource_->setEditable(true);
    // Enter in the box must not add the typed text to the list; entries come only through
    // `setSources` and `insertSource`.
    cmbSource_->setInsertPolicy(QComboBox::NoInsert);
    entries->addWidget(cmbSource_, 1, 1, 1, 2);
    entries->addWidget(named(new QLabel("Comments", this), "lblComments"), 2, 0);
    txtComments_ = named(new QLineEdit(this), "txtComments");
    entries->addWidget(txtComments_, 2, 1, 1, 2);
    right->addLayout(entries);

    auto* flags = named(new QGroupBox("Do-Not-Release Flags", this), "Frame1");
    auto* fl = new QHBoxLayout(flags);
    chkOutOfState_ = named(new QCheckBox("Interstate Data Exchange", flags), "chkOutOfState");
    chkVA_ = named(new QCheckBox("VA", flags), "chkVA");
    fl->addWidget(chkOutOfState_);
    fl->addWidget(chkVA_);
    right->addWidget(flags);
    right->addStretch(1);
    grid->addLayout(right, 0, 1, 3, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = named(new QPushButton("&Ok", this), "cmdOk");
    auto* refresh = named(new QPushButton("Refresh", this), "cmdRefresh");
    auto* cancel = named(new QPushButton("Cancel", this), "cmdCancel");
    // Buttons in a QDialog are auto-default unless told otherwise. Enter in `txtComments_` already
    // starts Ok through `returnPressed`, and the same key would then click a default button as
    // well.
    ok->setAutoDefault(false);
    refresh->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(refresh);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Copied before `hooks` is moved into `intake_` on the next line; `cmdCancel_Click` needs it
    // later.
    setEditorEnabled_ = hooks.setEditorEnabled;
    intake_ = std::make_unique<BundleIntake>(stores, folders, inProcess, objects, *this, std::move(hooks));

    connect(ok, &QPushButton::clicked, this, [this] { intake_->cmdOk_Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(optDefault_, &QRadioButton::clicked, this, [this] { optDefault_Click(); });
    connect(optDriveA_, &QRadioButton::clicked, this, [this] { optDriveA_Click(); });
    // `editingFinished` comes on Enter and also when the field loses focus, hence the check that
    // drive A is still the chosen source.
    connect(DirA_, &QLineEdit::editingFinished, this, [this] {
        if (optDriveA_->isChecked())
            logic_.ShowSourceFolder();
    });
    // Only a click on an item arrives here. `selectFile` moves the current row from code and does
    // not set off `File1_Click`.
    connect(File1_, &QListWidget::itemClicked, this, [this] { File1_Click(); });
    connect(txtComments_, &QLineEdit::returnPressed, this, [this] { intake_->cmdOk_Click(); });
    // Typing marks the source as changed; the window's own settings do not.
    connect(cmbSource_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (settingSource_)
            return;
        // A returned text replaces what was typed. `setSourceText` raises `settingSource_` first,
        // so the change signal it causes ends at the test above instead of calling
        // `cmbSource_Change` again.
        if (const std::optional<std::string> instead = logic_.cmbSource_Change(l1(text)))
            setSourceText(*instead);
    });
    // The signal covers the whole application, so the widget losing focus is compared with the
    // combo box and with its children, the inner line edit being one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && (old == cmbSource_ || old->parent() == cmbSource_))
            cmbSource_LostFocus();
    });

    // Must follow the creation of the widgets, because `logic_` fills the window through view
    // methods that use those pointers unchecked.
    logic_.Form_Load();
    resize(720, 420);
    widgets::CenterForm(*this);
    widgets::SetFormFont(*this);
}

frmBundSel::~frmBundSel() = default;

void frmBundSel::optDefault_Click() { logic_.optDefault_Click(); }
void frmBundSel::optDriveA_Click() { logic_.optDriveA_Click(); }
void frmBundSel::File1_Click() { logic_.File1_Click(); }
void frmBundSel::cmdRefresh_Click() { logic_.cmdRefresh_Click(); }
void frmBundSel::cmbSource_LostFocus() { logic_.cmbSource_LostFocus(); }

void frmBundSel::cmdCancel_Click()
{
    // The hook may be unset, and calling an empty one would throw.
    if (setEditorEnabled_)
        setEditorEnabled_(true);
    reject();
}

// ---------------------------------------------------------------- BundSelView

bool frmBundSel::rawFolderChosen() const { return optDefault_->isChecked(); }

// `setChecked` does not emit `clicked`, so the option handlers are not run again from here.
void frmBundSel::chooseSourceOption(bool driveA)
{
    optDriveA_->setChecked(driveA);
    // Needed when going back to the raw folder: Qt does not let the checked button of an exclusive
    // group be unchecked directly, so checking this one is what clears `optDriveA_`.
    optDefault_->setChecked(!driveA);
    DirA_->setEnabled(driveA);
}

// The folder last set is passed along with the text, giving the conversion the bytes behind what
// the field was made to show.
std::string frmBundSel::driveFolder() const { return widgets::fileNameFromScreen(DirA_->text(), driveFolder_); }
void frmBundSel::setDriveFolder(const std::string& folder)
{
    driveFolder_ = folder;
    DirA_->setText(widgets::fileNameOnScreen(folder));
}

void frmBundSel::setFiles(const std::vector<std::string>& names)
{
    File1_->clear();
    for (const std::string& n : names) {
        auto* item = new QListWidgetItem(widgets::fileNameOnScreen(n), File1_);
        // The screen text may differ from the name on disk, so the exact bytes travel with the
        // item and `selectedFile` reads them, not the text.
        item->setData(Qt::UserRole, QByteArray(n.data(), static_cast<qsizetype>(n.size())));
    }
}

void frmBundSel::selectFile(int32_t row) { File1_->setCurrentRow(row); }

std::string frmBundSel::selectedFile() const
{
    const QListWidgetItem* item = File1_->currentItem();
    // With no current row the result is an empty string, which callers must take as no selection.
    return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

void frmBundSel::setFolderText(const std::string& folder) { Label3_->setText(widgets::fileNameOnScreen(folder)); }

void frmBundSel::showChosenName(const std::string& name)
{
    chosenName_ = name;
    lblSelFileName_->setText(widgets::fileNameOnScreen(name));
    // Paints at once instead of waiting for the event loop, so the name is visible even if the
    // caller goes on working.
    lblSelFileName_->repaint();
}

void frmBundSel::setSourceText(const std::string& text)
{
    // The flag is a plain bool that each setter ends by clearing. A setter called inside another
    // would drop the guard too early.
    settingSource_ = true;
    cmbSource_->setEditText(q(text));
    settingSource_ = false;
}

void frmBundSel::setSources(const std::vector<std::string>& sources)
{
    settingSource_ = true;
    cmbSource_->clear();
    for (const std::string& src : sources)
        cmbSource_->addItem(q(src));
    if (!sources.empty())
        cmbSource_->setCurrentIndex(0);
    settingSource_ = false;
}

void frmBundSel::insertSource(int32_t at, const std::string& source)
{
    // Inserting into an empty combo box can make the new item current and so change the edit text,
    // which is why this is guarded too.
    settingSource_ = true;
    cmbSource_->insertItem(at, q(source));
    settingSource_ = false;
}

// ---------------------------------------------------------------- BundleSelectionView

std::string frmBundSel::dateText() const { return l1(mskDate_->text()); }
// For an editable box this is the text in the field, whether or not it is in the list.
std::string frmBundSel::sourceText() const { return l1(cmbSource_->currentText()); }
std::string frmBundSel::comments() const { return l1(txtComments_->text()); }
bool frmBundSel::outOfState() const { return chkOutOfState_->isChecked(); }
bool frmBundSel::va() const { return chkVA_->isChecked(); }
bool frmBundSel::driveA() const { return optDriveA_->isChecked(); }
std::string frmBundSel::listFolder() const { return logic_.listFolder(); }
void frmBundSel::setListFolder(const std::string& folder) { logic_.setListFolder(folder); }

std::string frmBundSel::chosenName() const { return chosenName_; }

// Takes the same two steps as a user who clicks the raw folder option and then Refresh, in that
// order, so the refresh works on the folder just chosen.
void frmBundSel::showRawFolder()
{
    logic_.optDefault_Click();
    logic_.cmdRefresh_Click();
}

void frmBundSel::hideWindow() { hide(); }
// Ends with Accepted, where `cmdCancel_Click` ends with Rejected.
void frmBundSel::unloadWindow() { done(QDialog::Accepted); }

// ---------------------------------------------------------------- frmBundReject

frmBundReject::frmBundReject(const RejectReasons& r, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmBundReject");
    setWindowTitle("Rejected Bundle");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox("Reason", this);
    auto* g = new QGridLayout(frame);
    // One grid column per check: heading, value found, and a box ticked when that check is a
    // reason. Several can be ticked together.
    struct Column {
        const char* heading;
        const char* valueName;
        std::string value;
        const char* boxName;
        bool ticked;
    };
    const Column columns[] = {
        {"NAACCR Version", "lblVersionVal", r.versionText, "optVersion", r.version},
        {"File Size", "lblNoAbstarctsVal", r.abstractsText, "optSize", r.size},
        {"Record Type", "lblRecTypeVal", r.recordTypeText, "optRecord", r.recordtype},
        {"Column 536", "lblResPosVal", "", "optReserve", r.reservepos},
    };
    int col = 0;
    for (const Column& c : columns) {
        g->addWidget(new QLabel(c.heading, frame), 0, col);
        auto* value = named(new QLabel(q(c.value), frame), c.valueName);
        value->setTextFormat(Qt::PlainText);
        g->addWidget(value, 1, col);
        auto* box = named(new QCheckBox(frame), c.boxName);
        box->setChecked(c.ticked);
        // The box reports a result and is not for the user to change.
        box->setEnabled(false);
        g->addWidget(box, 2, col);
        ++col;
    }
    layout->addWidget(frame);
    // This reason has no column of its own, so it appears as a line below the frame, whatever the
    // boxes show.
    if (r.registered) {
        auto* note = named(new QLabel("The abstracts of this file are already registered: it was taken in before.", this),
                           "lblRegistered");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* ok = named(new QPushButton("Ok", this), "cmdOk");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    widgets::CenterForm(*this);
    widgets::SetFormFont(*this);
}

} // namespace quarnel::intake
