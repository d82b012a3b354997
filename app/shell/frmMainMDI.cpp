/*
 * Builds the main window and turns its menu and button clicks into commands. Entries and buttons
 * are registered by name in actions_ and buttons_, where SetMnuStatus finds them again to apply
 * the plan that logic_ draws up. Commands of the editor and intake modules run through s_.services
 * once provided() has agreed, and guarded clicks first ask logic_ for a refusal. The session s_ is
 * shared with the dialogs and the editor, so the window puts its abstractOpen callback there and
 * takes it out when destroyed. Closing offers to release an open abstract before the connections
 * are closed.
 */
#include "frmMainMDI.h"

#include "BundleArchiving.h"
#include "Clock.h"
#include "ContextHelp.h"
#include "ProgramPrinter.h"
#include "MessageBox.h"
#include "PlaceholderEditor.h"
#include "ErrorReporter.h"
#include "ShellServices.h"
#include "AppSession.h"
#include "WindowUtils.h"
#include "frmAdmin.h"
#include "frmCompany.h"
#include "frmCredits.h"
#include "clsUser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <ctime>

namespace quarnel::shell {

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Today's date in local time, read from the program's own clock. Two-digit month and day, a
// four-digit year and two slashes make 10 characters, which fit the 16-byte buffer with their
// terminator.
std::string todayText()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(quarnel::clock().now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
    return buf;
}

} // namespace

// The order matters: the tool bar exists before its buttons, the editor before the abstractOpen
// callback that looks at it, and all entries, buttons and status panels before SetMnuStatus.
frmMainMDI::frmMainMDI(AppSession& session, QWidget* parent) : QMainWindow(parent), s_(session), logic_(session)
{
    setObjectName("frmMainMDI");
    setWindowTitle("Quarnel");
    resize(1024, 740);

    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    connect(addEntry(file, "mnuNewBundle", "&Open New Bundle ...", QKeySequence("Ctrl+O")), &QAction::triggered, this,
            [this] {
                guardedClick(MainWindowLogic::Guarded::NewBundleMenu, [this] { runCommand(ShellCommand::NewBundle); });
            });
    connect(addEntry(file, "mnuResumeInProcess", "Resume &In-Process", QKeySequence("Ctrl+I")), &QAction::triggered,
            this, [this] { mnuResumeInProcess_Click(); });
    // The archive command: defined, never made available.
    QAction* archive = addEntry(file, "mnuCloseBundle", "&Archive Bundles", QKeySequence("Ctrl+C"));
    archive->setEnabled(false);
    connect(archive, &QAction::triggered, this, [this] { ArchiveBundles(s_.gAppPath); });
    QAction* release = addEntry(file, "mnuRelease", "&Release");
    // SetMnuStatus still sets its enabled state, so the entry has to stay registered although it
    // is hidden.
    release->setVisible(false);   // never shown; it carries no command
    file->addSeparator();
    connect(addEntry(file, "mnuHeldAbs", "&Select Held Abstracts ...", QKeySequence("Ctrl+S")), &QAction::triggered,
            this, [this] { mnuHeldAbs_Click(); });
    file->addSeparator();
    connect(addEntry(file, "mnuPrintCurrent", "Print &Current Abstract"), &QAction::triggered, this, [this] {
        // The choice is stored in logic_ first because cmdPrintAbs_Click takes no argument and
        // reads it back through logic_.printAll(). The tool bar button stores no choice and prints
        // with whatever printAll() gives at that moment.
        logic_.choosePrintAll(false);
        cmdPrintAbs_Click();
    });
    connect(addEntry(file, "mnuPrintAll", "Print &All Abstracts"), &QAction::triggered, this, [this] {
        logic_.choosePrintAll(true);
        cmdPrintAbs_Click();
    });
    connect(addEntry(file, "mnuPrintSetup", "Printer &Setup ..."), &QAction::triggered, this,
            [this] { PrinterSetup(this); });
    file->addSeparator();
    connect(addEntry(file, "mnuExit", "E&xit", QKeySequence("Ctrl+X")), &QAction::triggered, this,
            [this] { mnuExit_Click(); });

    QMenu* configure = menuBar()->addMenu("&Configure");
    configure->setObjectName("mnuConfigure");
    QMenu* directories = configure->addMenu("&Directories ...");
    directories->setObjectName("mnuDirectoriesMenu");
    // addEntry creates plain entries only, so the action that opens this submenu is registered by
    // hand. SetMnuStatus looks it up as mnuDirectories to enable or disable the whole submenu; the
    // menu object has a name of its own to keep the two apart.
    actions_["mnuDirectories"] = directories->menuAction();
    directories->menuAction()->setObjectName("mnuDirectories");
    addEntry(directories, "mnuChgRawDir", "Raw Abstracts")->setEnabled(false);
    connect(addEntry(configure, "mnuOptions", "&Options ..."), &QAction::triggered, this, [this] { showAdmin(false); });
    connect(addEntry(configure, "mnuUsers", "&Users ..."), &QAction::triggered, this, [this] { showAdmin(true); });
    addEntry(configure, "mnuGeneralOptions", "&General Options")->setEnabled(false);
    connect(addEntry(configure, "mnuDisplayTypes", "&Display Types ..."), &QAction::triggered, this,
            [this] { runCommand(ShellCommand::DisplayTypes); });
    connect(addEntry(configure, "mnuDisplayFields", "Display &Fields ..."), &QAction::triggered, this,
            [this] { runCommand(ShellCommand::DisplayFields); });

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    connect(addEntry(help, "mnuContents", "&Contents"), &QAction::triggered, this, [] { ShowHelpContents(); });
    connect(addEntry(help, "mnuSrchHlpOn", "&Search for help on"), &QAction::triggered, this,
            [] { ShowHelpSearch(); });
    help->addSeparator();
    connect(addEntry(help, "mnuAbout", "&About"), &QAction::triggered, this, [this] { mnuAbout_Click(); });
    connect(addEntry(help, "mnuCredits", "C&redits"), &QAction::triggered, this, [this] { mnuCredits_Click(); });
    addEntry(help, "mnuTestReport", "Test Report")->setEnabled(false);

    // Commands of the editor and intake modules: available once provided.
    for (auto [name, command] : {std::pair{"mnuPrintCurrent", ShellCommand::PrintAbstracts},
                                 std::pair{"mnuPrintAll", ShellCommand::PrintAbstracts},
                                 std::pair{"mnuDisplayTypes", ShellCommand::DisplayTypes},
                                 std::pair{"mnuDisplayFields", ShellCommand::DisplayFields}})
        action(name)->setEnabled(provided(command));

    // toolBar_ must be set before the first addButton, which adds its button to it.
    auto* bar = toolBar_ = new QToolBar(this);
    bar->setObjectName("pnlAbsToolBar");
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(addButton("cmdNewBund", "Open New Bundle"), &QToolButton::clicked, this, [this] {
        guardedClick(MainWindowLogic::Guarded::NewBundleButton, [this] { runCommand(ShellCommand::NewBundle); });
    });
    connect(addButton("cmdResumeInPro", "Resume Inprocess bundle"), &QToolButton::clicked, this, [this] {
        guardedClick(MainWindowLogic::Guarded::ResumeInProcess, [this] { mnuResumeInProcess_Click(); });
    });
    connect(addButton("cmdOpenHeldAbs", "Select held abstracts"), &QToolButton::clicked, this, [this] {
        guardedClick(MainWindowLogic::Guarded::HeldAbstracts, [this] {
            // The editor's section box names the section of the field it selects.
            runCommand(ShellCommand::HeldAbstracts);
            if (s_.gCurrentUser)
                s_.gCurrentUser->setStatus("System set for visual editing.");
        });
    });
    // Its picture and enabled state still come from SetMnuStatus, which looks it up by name.
    addButton("cmdRelease", "Release bundle");   // no action
    connect(addButton("cmdPrintAbs", "Print current abstract"), &QToolButton::clicked, this,
            [this] { cmdPrintAbs_Click(); });
    // Decided once, here: SetMnuStatus does not touch this button, so its state depends on the
    // module being provided and not on the permission plan.
    button("cmdPrintAbs")->setEnabled(provided(ShellCommand::PrintAbstracts));
    connect(addButton("cmdEditsConfig", "Configure edits"), &QToolButton::clicked, this, [this] {
        guardedClick(MainWindowLogic::Guarded::EditsConfiguration, [this] { showAdmin(false); });
    });
    connect(addButton("cmdConfigUsers", "Configure users"), &QToolButton::clicked, this, [this] { showAdmin(true); });
    // The Help button sends F1 for the control that has the focus.
    connect(addButton("cmdAbsHelp", "Help"), &QToolButton::clicked, this,
            [] { ShowContextHelp(QApplication::focusWidget()); });
    // Buttons whose picture no permission changes.
    button("cmdPrintAbs")->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    button("cmdConfigUsers")->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    button("cmdAbsHelp")->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("mdiArea");
    setCentralWidget(mdi_);
    // Without services, or when they supply no editor, a placeholder takes its place, so editor_
    // is never null from here on. It is made without a parent because addSubWindow wraps it in a
    // subwindow that takes it over.
    editor_ = s_.services ? s_.services->createEditorWindow(s_, nullptr) : nullptr;
    if (!editor_)
        editor_ = new PlaceholderEditor;
    // The editor fills the main window's client area, without a frame of its own.
    QMdiSubWindow* sub = mdi_->addSubWindow(editor_, Qt::FramelessWindowHint);
    sub->setWindowTitle("Quarnel");
    sub->showMaximized();
    // The user's permissions ask this window whether an abstract is open.
    s_.abstractOpen = [this] { return editorAbstractOpen(editor_); };

    // The status bar: logo, status text, user id and the day the window
    // opened, each shown as it stands (a status may name a file of a folder
    // other accounts write).
    auto panel = [this](const char* name, const QString& text, int stretch) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setMargin(2);
        // Permanent widgets are not covered by the status bar's temporary messages. Only pnlStatus
        // gets a stretch of 1, so it takes the spare width while the other panels keep their own
        // size.
        statusBar()->addPermanentWidget(l, stretch);
        return l;
    };
    pnlLogo_ = panel("pnlLogo", " Vexalon ", 0);
    pnlStatus_ = panel("pnlStatus", "", 1);
    pnlUserID_ = panel("pnlUserID", "", 0);
    pnlDate_ = panel("pnlDate", "", 0);
    statusBar()->setSizeGripEnabled(false);

    // MDIForm_Load
    if (s_.gCurrentUser)
        pnlUserID_->setText(qs(s_.gCurrentUser->User()));
    // Comes after all addEntry and addButton calls, since it uses the looked-up pointers without a
    // null test.
    SetMnuStatus();
    pnlDate_->setText(qs(todayText()));
}

frmMainMDI::~frmMainMDI()
{
    // The callback captures this window, and the session is only held by reference and can outlive
    // it. Left in place, it would be called on a destroyed window.
    s_.abstractOpen = nullptr;
}

// Creates an entry and registers it under its object name, which must be unique: a second entry of
// the same name would replace the first in actions_. An empty key leaves the entry without a
// shortcut.
QAction* frmMainMDI::addEntry(QMenu* menu, const char* name, const char* caption, const QKeySequence& key)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    actions_[name] = a;
    return a;
}

QToolButton* frmMainMDI::addButton(const char* name, const char* tip)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(false);
    toolBar_->addWidget(b);
    buttons_[name] = b;
    return b;
}

// Null for a name that was never registered. The calls in this class dereference the result at
// once, so a renamed entry must be renamed in SetMnuStatus and in the constructor's lookups too.
QAction* frmMainMDI::action(const std::string& name) const
{
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QToolButton* frmMainMDI::button(const std::string& name) const
{
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

// Does nothing when no module provides the command, and drops the result of run. Handlers that
// need the result call the services themselves after their own provided() test.
void frmMainMDI::runCommand(ShellCommand c, bool printAll)
{
    if (provided(c))
        s_.services->run(c, s_, this, printAll);
}

void frmMainMDI::setStatusText(const std::string& text)
{
    pnlStatus_->setText(qs(text));
}

void frmMainMDI::showStatusNow(const std::string& text)
{
    setStatusText(text);
    // setText only schedules a paint for the event loop; repaint draws the label before returning.
    pnlStatus_->repaint();
}

// No plan means no change: entries and buttons keep the state they had. Otherwise the menu entry
// and the tool button of a command are set from separate fields of the plan.
void frmMainMDI::SetMnuStatus()
{
    const std::optional<MnuStatusPlan> plan = logic_.SetMnuStatus();
    if (!plan)
        return;
    const MnuStatusPlan& p = *plan;
    auto apply = [this](const char* name, const ButtonState& state) {
        QToolButton* b = button(name);
        const QString file = qs(s_.gBitmapsDir) + "/" + qs(state.picture);
        QPixmap picture;
        // A missing file and one that Qt cannot read as a picture end in the same report. Pictures
        // are loaded one by one, so buttons earlier in the list already have their new state by
        // then.
        if (!QFileInfo::exists(file) || !picture.load(file))
            ReportFatalError(kSystemModule, "SetMnuStatus", "Error in SetMnuStatus");
        b->setIcon(QIcon(picture));
        b->setEnabled(state.enabled);
    };
    action("mnuNewBundle")->setEnabled(p.mnuNewBundle);
    apply("cmdNewBund", p.cmdNewBund);
    action("mnuResumeInProcess")->setEnabled(p.mnuResumeInProcess);
    apply("cmdResumeInPro", p.cmdResumeInPro);
    action("mnuRelease")->setEnabled(p.mnuRelease);
    apply("cmdRelease", p.cmdRelease);
    action("mnuHeldAbs")->setEnabled(p.mnuHeldAbs);
    apply("cmdOpenHeldAbs", p.cmdOpenHeldAbs);
    action("mnuDirectories")->setEnabled(p.mnuDirectories);
    action("mnuOptions")->setEnabled(p.mnuOptions);
    apply("cmdEditsConfig", p.cmdEditsConfig);
}

// Runs act only when logic_ has no refusal for the command; otherwise the user gets the refusal's
// text and title, and act is not called.
void frmMainMDI::guardedClick(MainWindowLogic::Guarded command, const std::function<void()>& act)
{
    if (const std::optional<Refusal> refused = logic_.refusal(command)) {
        showMessageBox(refused->text, refused->title, MsgButtons::OK, MsgIcon::Information);
        return;
    }
    act();
}

void frmMainMDI::mnuResumeInProcess_Click()
{
    if (!provided(ShellCommand::ResumeInProcess))
        return;
    setStatusText("Loading lookup tables ...");
    {
        // The block limits the busy pointer to the run itself: it is gone before editingStarted,
        // and also on the early return. When run answers false, the caption and the permissions
        // stay as they were.
        widgets::BusyPointer busy;
        if (!s_.services->run(ShellCommand::ResumeInProcess, s_, this))
            return;
    }
    editingStarted(true);
}

// Both ways into editing end here, with true for a resumed bundle and false for held abstracts.
// The permissions are applied again first, then the caption that logic_ returns is set.
void frmMainMDI::editingStarted(bool resumed)
{
    SetMnuStatus();
    setWindowTitle(qs(logic_.editingStarted(resumed)));
}

void frmMainMDI::mnuHeldAbs_Click()
{
    if (!provided(ShellCommand::HeldAbstracts))
        return;
    s_.services->run(ShellCommand::HeldAbstracts, s_, this);
    // Whether editing began is read from the editor and not from the result of run: it counts as
    // started only if the editor implements EditorFrameView and shows its section list. Otherwise
    // caption and permissions stay unchanged.
    const auto* frame = dynamic_cast<const EditorFrameView*>(editor_);
    if (!frame || !frame->sectionListShown())
        return;
    editingStarted(false);
}

// Prints only if logic_ agrees, given whether an abstract is open, and a module provides printing.
// The result of run goes back to logic_ through printFinished.
void frmMainMDI::cmdPrintAbs_Click()
{
    if (logic_.mayPrint(editorAbstractOpen(editor_)) && provided(ShellCommand::PrintAbstracts))
        logic_.printFinished(s_.services->run(ShellCommand::PrintAbstracts, s_, this, logic_.printAll()));
}

void frmMainMDI::showAdmin(bool userAdminMode)
{
    // Keeps a second administration dialog from opening on top of one that is already the active
    // modal window.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget()->objectName() == "frmAdmin")
        return;
    // Set before the dialog is built, because frmAdmin receives the session in its constructor.
    s_.gUserAdminMode = userAdminMode;
    frmAdmin admin(s_, this);
    admin.exec();
}

void frmMainMDI::mnuAbout_Click()
{
    frmCompany about(*s_.services, this);
    // The time shown is the executable file's last modification, so anything that rewrites or
    // touches that file changes it.
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    about.showBuild(built.toString("MM/dd/yyyy h:mm:ss AP"));
    about.exec();
}

void frmMainMDI::mnuCredits_Click()
{
    frmCredits credits(this);
    widgets::CenterForm(credits);
    credits.exec();
}

void frmMainMDI::mnuExit_Click()
{
    // Goes through closeEvent, so the menu entry and the window's close button share the same
    // unloading.
    close();
}

void frmMainMDI::closeEvent(QCloseEvent* event)
{
    // Set before unloading, so that whatever runs during the release or the closing of connections
    // can already see that the program is ending.
    s_.gClosing = true;   // the request is never refused
    unloadMainWindow();
    event->accept();
    // Qt by default ends the application when its last visible window closes, so modeless windows
    // such as the help viewer would keep it running. This window is left out, as it is already
    // closing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
}

void frmMainMDI::unloadMainWindow()
{
    if (unloaded_)
        return;
    // Set before the question is asked: the message box runs its own event loop, and a second
    // close arriving there must not ask again or close the connections twice.
    unloaded_ = true;
    // The question appears only while an abstract is open. Answering No skips the release but does
    // not stop the closing. The release comes before closeConnections, while the session still has
    // its connections.
    if (editorAbstractOpen(editor_) &&
        showMessageBox("Do you want to release the abstract(s)?", "Quarnel", MsgButtons::YesNo) == MsgResult::Yes)
        runCommand(ShellCommand::ReleaseOnExit);
    s_.closeConnections();
}

} // namespace quarnel::shell
