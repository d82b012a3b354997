#include "frmBundSel.h"

#include "AppSession.h"
#include "MessageBox.h"
#include "VbHelpers.h"
#include "WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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

#include <filesystem>

namespace quarnel::intake {

namespace {

QString q(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<qsizetype>(s.size())); }
std::string l1(const QString& s) { return s.toLatin1().toStdString(); }

template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

frmBundSel::frmBundSel(shell::AppSession& s, IntakeHooks hooks, QWidget* parent)
    : QDialog(parent), s_(s), selection_(s)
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
    lblSelFileName_ = named(new QLabel(this), "lblSelFileName");
    lblSelFileName_->setFrameShape(QFrame::Panel);
    left->addWidget(lblSelFileName_);
    grid->addLayout(left, 0, 0, 3, 1);

    auto* drive = named(new QGroupBox("Select Source Drive", this), "Frame2");
    auto* dl = new QVBoxLayout(drive);
    optDefault_ = named(new QRadioButton("Raw Bundle Folder", drive), "optDefault");
    optDriveA_ = named(new QRadioButton("Use A: Drive", drive), "optDriveA");
    Label3_ = named(new QLabel(drive), "Label3");
    Label3_->setWordWrap(true);
    DirA_ = named(new QLineEdit(drive), "DirA");
    DirA_->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(optDefault_), static_cast<QWidget*>(optDriveA_),
                       static_cast<QWidget*>(Label3_), static_cast<QWidget*>(DirA_)})
        dl->addWidget(w);
    auto* right = new QVBoxLayout;
    right->addWidget(drive);

    auto* entries = new QGridLayout;
    entries->addWidget(named(new QLabel("Date Bundle Received ", this), "Label4"), 0, 0);
    mskDate_ = named(new QLineEdit(this), "mskDate");
    mskDate_->setInputMask("99/99/9999");
    entries->addWidget(mskDate_, 0, 1);
    entries->addWidget(named(new QLabel("mm/dd/yyyy", this), "Label5"), 0, 2);
    entries->addWidget(named(new QLabel("Source of Bundle", this), "lblSource"), 1, 0);
    cmbSource_ = named(new QComboBox(this), "cmbSource");
    cmbSource_->setEditable(true);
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
    ok->setAutoDefault(false);
    refresh->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(refresh);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    intake_ = std::make_unique<BundleIntake>(s_, *this, std::move(hooks));

    connect(ok, &QPushButton::clicked, this, [this] { intake_->cmdOk_Click(); });
    connect(refresh, &QPushButton::clicked, this, [this] { cmdRefresh_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(optDefault_, &QRadioButton::clicked, this, [this] { optDefault_Click(); });
    connect(optDriveA_, &QRadioButton::clicked, this, [this] { optDriveA_Click(); });
    connect(DirA_, &QLineEdit::editingFinished, this, [this] {
        if (optDriveA_->isChecked())
            ShowSourceFolder();
    });
    connect(File1_, &QListWidget::itemClicked, this, [this] { File1_Click(); });
    connect(txtComments_, &QLineEdit::returnPressed, this, [this] { intake_->cmdOk_Click(); });
    // Typing marks the source as changed; the window's own settings do not.
    connect(cmbSource_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (settingSource_)
            return;
        sourceTyped_ = true;
        if (text.isEmpty()) {
            settingSource_ = true;
            cmbSource_->setEditText("<<<Reporting Hospital>>>");
            settingSource_ = false;
        }
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && (old == cmbSource_ || old->parent() == cmbSource_))
            cmbSource_LostFocus();
    });

    // Form_Load.
    optDefault_->setChecked(true);
    sources_ = selection_.PopulateHospitalSourceCombo();
    settingSource_ = true;
    for (const std::string& src : sources_)
        cmbSource_->addItem(q(src));
    if (!sources_.empty())
        cmbSource_->setCurrentIndex(0);
    else
        cmbSource_->setEditText("(Reporting Hospital)");
    settingSource_ = false;
    ShowSourceFolder();
    resize(720, 420);
    shell::CenterForm(*this);
    shell::SetFormFont(*this);
}

frmBundSel::~frmBundSel() = default;

std::string frmBundSel::rawFolder() const
{
    if (s_.gCurrentUser && !s_.gCurrentUser->RawAbsDir().empty())
        return s_.gCurrentUser->RawAbsDir();
    return s_.gRawAbstractsDir;
}

void frmBundSel::fillFileList()
{
    File1_->clear();
    QDir dir(q(listFolder_));
    for (const QString& f : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        File1_->addItem(f);
}

void frmBundSel::ShowSourceFolder()
{
    listFolder_ = optDefault_->isChecked() ? rawFolder() : l1(DirA_->text());
    fillFileList();
    if (optDefault_->isChecked() || File1_->count() > 0)
        Label3_->setText(q(listFolder_));
    if (File1_->count() > 0) {
        File1_->setCurrentRow(0);
        File1_Click();
    }
}

void frmBundSel::optDefault_Click()
{
    optDriveA_->setChecked(false);
    optDefault_->setChecked(true);
    DirA_->setEnabled(false);
    ShowSourceFolder();
}

void frmBundSel::optDriveA_Click()
{
    optDriveA_->setChecked(true);
    optDefault_->setChecked(false);
    DirA_->setEnabled(true);
    // The removable medium stands where the desktop mounts it.
    if (DirA_->text().isEmpty())
        DirA_->setText("/media");
    std::error_code ec;
    if (!std::filesystem::is_directory(l1(DirA_->text()), ec)) {
        showMessageBox("Please make sure that diskette is inserted in the A: drive properly.",
                       std::string("Bundle Selection"), MsgButtons::OK, MsgIcon::Stop);
        optDefault_Click();
        return;
    }
    ShowSourceFolder();
}

void frmBundSel::File1_Click()
{
    QListWidgetItem* item = File1_->currentItem();
    settingSource_ = true;
    cmbSource_->setEditText(QString(15, ' '));
    settingSource_ = false;
    if (!item)
        return;
    lblSelFileName_->setText(item->text());
    lblSelFileName_->repaint();
    const std::string source = selection_.suggestedSource(std::filesystem::path(listFolder_) / l1(item->text()));
    settingSource_ = true;
    cmbSource_->setEditText(q(source));
    settingSource_ = false;
    if (source.empty()) {
        settingSource_ = true;
        cmbSource_->setEditText("<<<Reporting Hospital>>>");
        settingSource_ = false;
    }
}

void frmBundSel::cmdRefresh_Click()
{
    fillFileList();
    if (File1_->count() > 0) {
        File1_->setCurrentRow(0);
        File1_Click();
    }
}

void frmBundSel::cmdCancel_Click()
{
    if (QWidget* editor = parentWidget() ? parentWidget()->findChild<QWidget*>("frmMain") : nullptr)
        editor->setEnabled(true);
    reject();
}

void frmBundSel::cmbSource_LostFocus()
{
    if (!sourceTyped_)
        return;
    sourceTyped_ = false;
    const std::string typed = vb::Trim(sourceText());
    if (selection_.UpdatePopulateHospitalSourceCombo(typed, sources_, lastAddedSource_)) {
        settingSource_ = true;
        cmbSource_->insertItem(lastAddedSource_, q(typed));
        cmbSource_->setEditText(q(typed));
        settingSource_ = false;
    }
}

std::string frmBundSel::dateText() const { return l1(mskDate_->text()); }
std::string frmBundSel::sourceText() const { return l1(cmbSource_->currentText()); }
std::string frmBundSel::comments() const { return l1(txtComments_->text()); }
bool frmBundSel::outOfState() const { return chkOutOfState_->isChecked(); }
bool frmBundSel::va() const { return chkVA_->isChecked(); }
bool frmBundSel::driveA() const { return optDriveA_->isChecked(); }
std::string frmBundSel::listFolder() const { return listFolder_; }

void frmBundSel::setListFolder(const std::string& folder)
{
    listFolder_ = folder;
    fillFileList();
}

std::string frmBundSel::chosenName() const { return l1(lblSelFileName_->text()); }

void frmBundSel::showRawFolder()
{
    optDefault_Click();
    cmdRefresh_Click();
}

void frmBundSel::hideWindow() { hide(); }
void frmBundSel::unloadWindow() { done(QDialog::Accepted); }

// ---------------------------------------------------------------- frmBundReject

frmBundReject::frmBundReject(const RejectReasons& r, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmBundReject");
    setWindowTitle("Rejected Bundle");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox("Reason", this);
    auto* g = new QGridLayout(frame);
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
        g->addWidget(named(new QLabel(q(c.value), frame), c.valueName), 1, col);
        auto* box = named(new QCheckBox(frame), c.boxName);
        box->setChecked(c.ticked);
        box->setEnabled(false);
        g->addWidget(box, 2, col);
        ++col;
    }
    layout->addWidget(frame);
    if (r.registered) {
        auto* note = named(new QLabel("The abstracts of this file are already registered: it was taken in before.", this),
                           "lblRegistered");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* ok = named(new QPushButton("Ok", this), "cmdOk");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    shell::CenterForm(*this);
    shell::SetFormFont(*this);
}

} // namespace quarnel::intake
