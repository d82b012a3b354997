#include "EditorEditRuns.h"

#include "AppSession.h"
#include "EditorServices.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "StagingWindows.h"
#include "VexFlexGrid.h"
#include "VbHelpers.h"
#include "WindowUtils.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"
#include "frmMain.h"
#include "frmMainMDI.h"
#include "frmRunEdits.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

namespace quarnel::editruns {

namespace {

QString q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

std::string text(const QString& s) { return s.toLatin1().toStdString(); }

// The engine pads its texts with blanks to the widths of the old tables;
// the window shows them without the padding.
QString shown(const std::string& s) { return q(vb::RTrim(s)); }

// A label without a buddy shows "&" as it is: the caption's doubled
// ampersands are shown once.
QString labelText(const std::string& caption) { return shown(caption).replace("&&", "&"); }

} // namespace

EditorEditRuns::EditorEditRuns(shell::AppSession& s, editor::EditorServices& services)
    : s_(s), services_(services), runs_(s, run_), texts_(std::make_unique<EngineEditTexts>())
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
    if (pane_ && s_.gNAACCRLayout)
        pane_ = std::make_unique<ErrorPane>(run_, runs_.lists(), *s_.gNAACCRLayout, *this, *texts_);
}

void EditorEditRuns::installStartSteps()
{
    editor::EditingStartSteps& steps = services_.startSteps();
    steps.InitEditsEngine = [this](shell::AppSession&) {
        if (editor::frmMain* w = services_.editorWindow())
            attach(*w);
        runs_.InitEditsEngine();
    };
    steps.RunEditsScr = [this](shell::AppSession&) { RunEditsScr(false); };
    steps.firstAbstract = [this](shell::AppSession&) {
        // An empty store is the caller's to announce, not the end of a bundle.
        return run_.lists.allEntries() > 0 ? runs_.lists().erringOrNormalAbstract() : std::string();
    };
    steps.afterFirstAbstract = [this](shell::AppSession&) {
        std::string record = s_.gCurrentRecord;
        runs_.RunEdits_Batch(record, false);
        if (nav_) {
            nav_->UpdateErringNavButtons();
            nav_->UpdateAllNavButtons();
        }
        setFailureRecRemaining(std::to_string(run_.lists.erringEntries()));
        setFailureMsgRemaining(std::to_string(runs_.lists().ErringMsgRemaining()));
        showErrorTabs();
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
    pane_ = std::make_unique<ErrorPane>(run_, runs_.lists(), *s_.gNAACCRLayout, *this, *texts_);
    nav_ = std::make_unique<Navigation>(runs_, *this, *this);
    window.setNavigation(nav_.get());
    window.setInvolvedFields(this);
    entry_ = std::make_unique<EditorValueEntry>(s_, runs_, *nav_, *pane_);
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

    // The user's choice of a message, also of the one chosen already (it
    // moves to its field again); and the choice the error list makes itself.
    auto* errors = control<QComboBox>("cmbErrors");
    connect(errors, &QComboBox::activated, this, [this](int index) { pane_->cmbErrors_Click(index); });
    connect(errors, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (selectingError_)
            pane_->cmbErrors_Click(index);
    });
    connect(control<QPushButton>("cmdFwd"), &QPushButton::clicked, this, [this] { nav_->cmdFwd_Click(); });
    connect(control<QPushButton>("cmdBkd"), &QPushButton::clicked, this, [this] { nav_->cmdBkd_Click(); });
    connect(control<QPushButton>("cmdErrRecFwd"), &QPushButton::clicked, this,
            [this] { nav_->cmdErrRecFwd_Click(); });
    connect(control<QPushButton>("cmdErrRecBwd"), &QPushButton::clicked, this,
            [this] { nav_->cmdErrRecBwd_Click(); });
    control<QLineEdit>("txtRecordNum")->installEventFilter(this);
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

void EditorEditRuns::SetValueText(const std::string& text)
{
    control<QLineEdit>("txtValidationVal")->setText(q(text));
}

void EditorEditRuns::ClickOk()
{
    control<QPushButton>("cmdOk")->click();
}

template <typename W>
W* EditorEditRuns::control(const char* name) const
{
    W* w = window_ ? window_->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    if (!w)
        throw ComError(424, "Quarnel", std::string("Object required: ") + name);
    return w;
}

bool EditorEditRuns::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !nav_)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    int32_t ascii = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        ascii = 13;
    else if (key->key() == Qt::Key_Backspace)
        ascii = 8;
    else if (key->text().size() == 1 && key->text()[0].unicode() >= 32)
        ascii = key->text()[0].unicode();
    else
        return QObject::eventFilter(watched, event);   // no character: moves and deletes pass
    nav_->txtRecordNum_KeyPress(ascii);
    return ascii == 0;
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

// --- EditRunHost ---

void EditorEditRuns::PopulateRecord(const std::string& record, bool show)
{
    if (window_)
        window_->display().PopulateRecord(record, show);
}

void EditorEditRuns::ShowEditResults()
{
    if (pane_)
        pane_->ShowEditResults();
}

// --- ErrorPaneView ---

void EditorEditRuns::clearErrors() { control<QComboBox>("cmbErrors")->clear(); }

void EditorEditRuns::addError(const std::string& message)
{
    // Adding lists the text without choosing it: the choice comes after.
    auto* list = control<QComboBox>("cmbErrors");
    const QSignalBlocker quiet(list);
    list->addItem(shown(message));
    list->setCurrentIndex(-1);
}

int32_t EditorEditRuns::errorCount() const { return control<QComboBox>("cmbErrors")->count(); }

void EditorEditRuns::selectError(int32_t index)
{
    const QScopedValueRollback<bool> selecting(selectingError_, true);
    control<QComboBox>("cmbErrors")->setCurrentIndex(index);
}

void EditorEditRuns::clearFields() { control<QListWidget>("lstFields")->clear(); }

void EditorEditRuns::addField(const std::string& field) { control<QListWidget>("lstFields")->addItem(q(field)); }

int32_t EditorEditRuns::fieldCount() const { return control<QListWidget>("lstFields")->count(); }

void EditorEditRuns::selectField(int32_t index) { control<QListWidget>("lstFields")->setCurrentRow(index); }

void EditorEditRuns::setResultHeader(const std::string& caption)
{
    control<QLabel>("SSEdRsltHdr")->setText(q(caption));
}

void EditorEditRuns::setMessageCaption(const std::string& caption)
{
    control<QLabel>("lbEditName")->setText(labelText(caption));
    control<QLabel>("lbErrMsg")->setText(labelText(caption));
}

void EditorEditRuns::setEditNameLabel(const std::string& caption)
{
    control<QLabel>("lblEditName")->setText(shown(caption));
}

void EditorEditRuns::setDescription(const std::string& t)
{
    control<QTextEdit>("txtDescript")->setPlainText(q(t).replace("\r\n", "\n"));
}

void EditorEditRuns::setCorrection(const std::string& t)
{
    control<QTextEdit>("txtCorrect")->setPlainText(q(t).replace("\r\n", "\n"));
}

std::string EditorEditRuns::recordNumber() const
{
    return window_ ? text(control<QLineEdit>("txtRecordNum")->text()) : std::string();
}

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

void EditorEditRuns::setButtonEnabled(const std::string& controlName, bool enabled)
{
    control<QPushButton>(controlName.c_str())->setEnabled(enabled);
}

void EditorEditRuns::setFailureRecRemaining(const std::string& t)
{
    control<QLabel>("lblFailureRecRemaining")->setText(q(t));
}

void EditorEditRuns::setFailureMsgRemaining(const std::string& t)
{
    control<QLabel>("lblFailureMsgRemaining")->setText(q(t));
}

void EditorEditRuns::showErrorTabs()
{
    control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(1);
    control<QTabWidget>("tabMainText")->setCurrentIndex(1);
}

void EditorEditRuns::setDefaultPointer() { widgets::SetDefaultPointer(); }

void EditorEditRuns::setRecordNumber(const std::string& t) { control<QLineEdit>("txtRecordNum")->setText(q(t)); }

int32_t EditorEditRuns::currentAbsRefId() const { return services_.editorSession().gCurrentAbsRefID; }

void EditorEditRuns::showEditingPanel()
{
    window_->showMainPanel(true);
    window_->show();
    // The section box already names the section of the selected field.
    if (fieldCount() > 0)
        selectField(0);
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
